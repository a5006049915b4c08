// The capture command: where the picture goes and what the notice says, per case and
// language; the PNG holds the grabbed pixels, in a folder whose name is not UTF-8 too;
// refusals, unwritable folders and too-long paths write nothing and say so.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/capture_tool.h"
#include "platform/ui_language.h"
#include "tests/archive/scratch_mount.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

// tm counts years from 1900 and months from 0, so 122 and 10 mean November 2022. The files
// captured at this time are therefore named 20221130_142501.png.
std::tm At142501() {
    std::tm t{};
    t.tm_year = 2022 - 1900;
    t.tm_mon = 10;
    t.tm_mday = 30;
    t.tm_hour = 14;
    t.tm_min = 25;
    t.tm_sec = 1;
    return t;
}

// The root is used as it stands, so callers include the slash at its end. The PC fields keep their
// defaults.
CaptureState CardState(const std::string& root) {
    CaptureState state;
    state.activeList = 0;
    state.driveRoot = root;
    return state;
}

// The browse path is given without a closing slash, which the plan adds. The card root is filled
// in as well, to show that it plays no part while the PC list is active.
CaptureState PcState(const std::string& browsePath, bool listingComplete) {
    CaptureState state;
    state.activeList = 1;
    state.driveRoot = "/media/card/";
    state.browsePath = browsePath;
    state.listingComplete = listingComplete;
    return state;
}

// The plan of a capture at 14:25:01 on 30 November 2022, with the texts of `language`.
CapturePlan PlanIn(UiLanguage language, const CaptureState& state) {
    // The translators need to live only while the plan is made, because the plan carries finished
    // texts.
    const InterfaceTranslators texts(language);
    return PlanCapture(state, At142501());
}

TEST(CapturePlan, LocationNoticeAndFileOfEachCaseAndLanguage) {
    // An empty file with a notice is a refusal; both empty means that nothing happens and nothing
    // is said. The PC path has one slash added and is not tidied: "/media/card//clips" keeps its
    // double slash, "/" is shown as "//" and an empty path as "/". Japanese and other languages
    // get the English texts, and so does the refusal at the root in Korean.
    const struct {
        const char* what;
        UiLanguage language;
        CaptureState state;
        const char* notice;
        const char* file;
    } cases[] = {
        {"card, Korean", kLanguageKorean, CardState("/media/card/"),
         "\n화면이 캡처되었습니다 \n캡처 위치: /media/card/", "/media/card/20221130_142501.png"},
        {"card, English", kLanguageEnglish, CardState("/media/card/"),
         "\nThe screen has been captured \nCapture location: /media/card/",
         "/media/card/20221130_142501.png"},
        {"card, Japanese", kLanguageJapanese, CardState("/media/card/"),
         "\nThe screen has been captured \nCapture location: /media/card/",
         "/media/card/20221130_142501.png"},
        {"card, other", kLanguageOther, CardState("/media/card/"),
         "\nThe screen has been captured \nCapture location: /media/card/",
         "/media/card/20221130_142501.png"},
        {"PC folder, Korean", kLanguageKorean, PcState("/media/card//clips", true),
         "\n화면이 캡처되었습니다.\n캡처 위치 :\n/media/card//clips/",
         "/media/card//clips/20221130_142501.png"},
        {"PC folder, English", kLanguageEnglish, PcState("/home/me/Videos", true),
         "\nThe screen has been captured.\nCapture location:\n/home/me/Videos/",
         "/home/me/Videos/20221130_142501.png"},
        {"PC folder, Japanese", kLanguageJapanese, PcState("/home/me/Videos", true),
         "\nThe screen has been captured.\nCapture location:\n/home/me/Videos/",
         "/home/me/Videos/20221130_142501.png"},
        {"PC list not listed yet", kLanguageEnglish, PcState("/home/me/Videos", false), "", ""},
        {"no card root yet", kLanguageEnglish, CardState(""), "", ""},
        {"card at the root", kLanguageKorean, CardState("/"),
         "The capture function is not available on the \n/ path", ""},
        {"PC folder at the root", kLanguageKorean, PcState("/", true),
         "\nThe capture function is not available on the \n// path", ""},
        {"PC list at its drive list", kLanguageEnglish, PcState("", true),
         "\nThe capture function is not available on the \n/ path", ""},
    };
    for (const auto& c : cases) {
        const CapturePlan plan = PlanIn(c.language, c.state);
        EXPECT_EQ(plan.notice, QString::fromUtf8(c.notice)) << c.what;
        EXPECT_EQ(plan.filePath, c.file) << c.what;
    }
    // This text is planned along with the success notice, ready for the case that the picture
    // cannot be written.
    EXPECT_EQ(PlanIn(kLanguageKorean, CardState("/media/card/")).failedNotice,
              QStringLiteral("\n화면을 캡처하지 못했습니다.\n저장할 수 없는 위치:\n/media/card/"));
    EXPECT_EQ(PlanIn(kLanguageJapanese, PcState("/home/me", true)).failedNotice,
              QStringLiteral("\nThe screen could not be captured.\nCannot write to:\n/home/me/"));
}

TEST(CapturePlan, APathOverTheSystemLimitIsRefused) {
    // sizeof counts the closing zero too, so one is taken off: 20 - 1 = 19 bytes.
    const int nameBytes = static_cast<int>(sizeof("20221130_142501.png")) - 1;
    const int budget = CapturePathBudgetBytes();
    // The folder is 1 + (budget - 19 - 2 + extra) bytes long. With the added slash and the 19
    // bytes of the name, the full path comes to budget + extra. So 0 fits exactly, and 1 is the
    // smallest length that has to be refused.
    const struct {
        int extraBytes;
        bool accepted;
    } cases[] = {{0, true}, {1, false}, {5000, false}};
    for (const auto& c : cases) {
        // "/aaa...a" plus the "/" the PC list adds.
        const std::string folder = "/" + std::string(budget - nameBytes - 2 + c.extraBytes, 'a');
        for (const UiLanguage language : {kLanguageEnglish, kLanguageKorean}) {
            const CapturePlan plan = PlanIn(language, PcState(folder, true));
            EXPECT_EQ(!plan.filePath.empty(), c.accepted) << c.extraBytes;
            if (!c.accepted) {
                EXPECT_EQ(plan.notice, language == kLanguageKorean
                                           ? QStringLiteral("\n캡처 위치의 경로가 너무 깁니다.\n"
                                                            "캡처하지 않았습니다.")
                                           : QStringLiteral("\nThe capture location's path is "
                                                            "too long.\nNothing was captured."));
            } else {
                // The accepted path uses the whole budget, which shows that the limit itself is
                // still allowed.
                EXPECT_EQ(static_cast<int>(plan.filePath.size()), budget);
            }
        }
    }
}

TEST(CapturePlan, CardSetUpWarningOnlyForACardAtTheRoot) {
    // A warning needs both a known card and the root as its location. An empty root means that
    // there is no location yet, and gives none.
    const struct {
        bool cardKnown;
        const char* root;
        const char* warning;  // null: none
    } cases[] = {
        {true, "/", "The capture function is not available on the \n/ path"},
        {false, "/", nullptr},
        {true, "/media/card/", nullptr},
        {true, "", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> warning = CardSetupWarning(c.cardKnown, c.root);
        EXPECT_EQ(warning.has_value(), c.warning != nullptr) << c.root;
        // The check above lets the test go on after a mismatch, so both sides are tested before
        // they are used.
        if (warning && c.warning) {
            EXPECT_EQ(*warning, QString::fromUtf8(c.warning));
        }
    }
    // "//" counts as the root because the PC list makes it out of "/" by adding its slash.
    EXPECT_TRUE(IsRootLocation("/"));
    EXPECT_TRUE(IsRootLocation("//"));
    EXPECT_FALSE(IsRootLocation("///"));
    EXPECT_FALSE(IsRootLocation("/home/"));
}

// A picture with distinct pixels everywhere.
QImage Picture(int width, int height, unsigned seed) {
    // A format without alpha. Pictures read back from PNG are converted to it before they are
    // compared.
    QImage image(width, height, QImage::Format_RGB32);
    // The same seed gives the same picture on every run, while another seed changes the blue
    // values.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red grows to the right and green downwards, so a shifted or flipped picture would
            // not match. Blue is noise, which PNG can hardly compress, so a large picture also
            // makes a large file.
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, random() & 0xFF));
        }
    }
    return image;
}

QStringList FolderEntries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The capture tool over a state, a picture and a clock of the test's choosing.
struct Capturer : CaptureHost {
    CaptureState state;
    QImage picture;
    // Counted, so that a refusal can be shown to happen before the video area is read.
    int grabs = 0;
    QStringList notices;
    // The tool is bound to this very object and asks it for state, picture and time at each
    // capture. Tests can therefore fill in the fields after construction, but a Capturer should
    // not be copied.
    CaptureTool tool{*this};

    CaptureState State() override { return state; }
    QImage GrabVideoArea() override {
        ++grabs;
        return picture;
    }
    void GiveNotice(const QString& text) override { notices << text; }
    std::tm LocalTime() override { return At142501(); }
};

TEST(CaptureTool, WritesTheGrabbedPixelsAndASecondCaptureInTheSameSecondReplacesIt) {
    test::TempDir card;
    Capturer capturer;
    capturer.state = CardState(card.path() + "/");
    const std::string file = card.file("20221130_142501.png");
    // The clock stands still, so both rounds arrive at the same file name, and the second seed
    // shows that the new picture took the old one's place.
    for (const unsigned seed : {1u, 2u}) {
        capturer.picture = Picture(160, 90, seed);
        capturer.notices.clear();
        EXPECT_EQ(capturer.tool.OnCapture(), 1);
        EXPECT_EQ(capturer.notices,
                  QStringList{QString::fromStdString(
                      "\nThe screen has been captured \nCapture location: " + card.path() + "/")});
        const QImage written(QString::fromStdString(file));
        ASSERT_FALSE(written.isNull()) << seed;
        // The loader may choose another pixel format, and the comparison is meant for the pixels,
        // so the picture is converted first.
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), capturer.picture) << seed;
        // Hidden files are listed too, so this also rules out a temporary file left behind.
        EXPECT_EQ(FolderEntries(card.path()), QStringList{"20221130_142501.png"}) << seed;
    }
}

// A PC folder whose name is not UTF-8: the picture goes into that very folder (its bytes),
// and nothing is left beside it.
TEST(CaptureTool, APcFolderWhoseNameIsNotUtf8GetsThePicture) {
    test::TempDir scratch;
    // The bytes FF and FE never occur in UTF-8. The space after them also ends the escape, which
    // would otherwise take in the "c" as one more hex digit.
    const std::string folder = scratch.file("\xff\xfe clips");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    Capturer capturer;
    capturer.state = PcState(folder, true);
    capturer.picture = Picture(64, 36, 3);
    const CaptureTool::Result result = capturer.tool.Capture();
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.filePath, folder + "/20221130_142501.png");
    // Opened through the raw bytes, because turning this path into a QString would replace the
    // invalid ones and name a different folder.
    std::ifstream written(result.filePath, std::ios::binary);
    ASSERT_TRUE(written) << "no picture in the folder itself";
    const std::string bytes((std::istreambuf_iterator<char>(written)),
                            std::istreambuf_iterator<char>());
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(bytes), "PNG"));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), capturer.picture);
    // The only entries: the folder and its picture.
    std::vector<std::string> names;
    // Searches the whole scratch folder, so a second folder under a converted name would be found
    // as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
        names.push_back(entry.path().string().substr(scratch.path().size()));
    }
    // The directory iterator promises no order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"/\xff\xfe clips", "/\xff\xfe clips/20221130_142501.png"}));
}

TEST(CaptureTool, RefusalsAndMissingLocationsNeitherGrabNorWrite) {
    // The PC list that is not complete yet is the one silent case; the refusals at the root and of
    // the 5001-byte path each give one notice.
    const struct {
        CaptureState state;
        int notices;
    } cases[] = {
        {CardState("/"), 1},
        {PcState("/", true), 1},
        {PcState("", true), 1},
        {PcState("/tmp", false), 0},
        {PcState("/" + std::string(5000, 'a'), true), 1},
    };
    for (const auto& c : cases) {
        Capturer capturer;
        capturer.state = c.state;
        capturer.picture = Picture(8, 8, 1);
        const CaptureTool::Result result = capturer.tool.Capture();
        EXPECT_FALSE(result.written);
        EXPECT_EQ(capturer.grabs, 0);
        // The path is cut to 20 characters so that the overlong one does not flood the message.
        EXPECT_EQ(capturer.notices.size(), c.notices) << c.state.browsePath.substr(0, 20);
    }
}

TEST(CaptureTool, AFolderThatCannotBeWrittenIsReportedAndKeepsNoPartFile) {
    test::TempDir scratch;
    // This folder is never created, so the case works without any mount.
    const std::string missing = scratch.file("no such folder") + "/";
    // A real small disk (where this process may mount one) with an older capture on it: a
    // picture too big for the space left fails part-way.
    const std::string disk = scratch.file("small disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    test::ScratchMount mount(disk, 64 * 1024);
    const std::string readOnly = scratch.file("read-only");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    test::ScratchMount readOnlyMount(readOnly, 64 * 1024, /*readOnly=*/true);

    struct Case {
        std::string location;
        QImage picture;
    };
    std::vector<Case> cases = {{missing, Picture(16, 16, 1)}};
    QImage older = Picture(16, 16, 5);
    if (mount.Mounted()) {
        // Saved under the name the capture will use, so a capture written directly to its final
        // file would destroy it.
        ASSERT_TRUE(older.save(QString::fromStdString(disk + "/20221130_142501.png")));
        // 1200 x 900 pixels hold over a million noise bytes, far beyond the 65536 of the disk, so
        // the write starts and then runs out of space.
        cases.push_back({disk + "/", Picture(1200, 900, 7)});
    }
    if (readOnlyMount.Mounted()) {
        cases.push_back({readOnly + "/", Picture(16, 16, 1)});
    }
    for (const Case& c : cases) {
        Capturer capturer;
        // Drops the closing slash, which the plan for the PC list adds again; the notice then
        // shows the location as it stands in the case.
        capturer.state = PcState(c.location.substr(0, c.location.size() - 1), true);
        capturer.picture = c.picture;
        const CaptureTool::Result result = capturer.tool.Capture();
        EXPECT_FALSE(result.written) << c.location;
        EXPECT_EQ(capturer.notices,
                  QStringList{QString::fromStdString(
                      "\nThe screen could not be captured.\nCannot write to:\n" + c.location)});
    }
    // Only the older picture may be left, unchanged: neither a part file nor a half-written
    // replacement.
    if (mount.Mounted()) {
        EXPECT_EQ(FolderEntries(disk), QStringList{"20221130_142501.png"});
        EXPECT_EQ(QImage(QString::fromStdString(disk + "/20221130_142501.png"))
                      .convertToFormat(QImage::Format_RGB32),
                  older);
    }
    // Comes last, so the cases that could be run have been checked before the test is marked as
    // skipped.
    if (!mount.Mounted() || !readOnlyMount.Mounted()) {
        GTEST_SKIP() << "no private mounts here: only the missing folder was tried";
    }
}

}  // namespace
}  // namespace kestro
