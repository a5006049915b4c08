// The Export dialog and the export progress box as real widgets (offscreen): proposals (a
// name free in the folder), remembered choices, the request they hand back, the question
// before files are replaced, names that are not UTF-8, refusals, the translations and how the
// controls fit in each language, and a real export run, finished and cancelled, through the
// box, which never takes the keys of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern "C" {
#include <libavutil/log.h>
}

#include "export/ui/export_dialog.h"
#include "export/ui/export_progress_box.h"
#include "platform/ui_language.h"
#include "tests/export/export_fixture.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

namespace kestro {
namespace {

using test::TempDir;

// Exports run on the worker; a loaded machine may take a while.
constexpr int kExportWaitMs = 120000;

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

ExportSource Source(uint8_t channels = 0b0011, double from = 12.5, double to = 20.0) {
    ExportSource source;
    source.recordingPath = "/card/EVENT/20261130_120048_E.CDR";
    source.channelsPresent = channels;
    source.fromSec = from;
    source.toSec = to;
    return source;
}

// An empty file at `path`.
void Touch(const std::string& path) {
    std::ofstream(path).put('x');
}

// Answers the next question box that comes up (within `QuestionAnswerer`'s life) with `act`,
// noting its text.
class QuestionAnswerer {
  public:
    explicit QuestionAnswerer(std::function<void(QMessageBox*)> act) : m_act(std::move(act)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                m_asked = true;
                m_text = box->text();
                m_act(box);
            }
        });
        m_timer.start();
    }
    bool asked() const { return m_asked; }
    const QString& text() const { return m_text; }

  private:
    std::function<void(QMessageBox*)> m_act;
    QTimer m_timer;
    bool m_asked = false;
    QString m_text;
};

QAbstractButton* ButtonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

class ExportDialogs : public testing::Test {
  protected:
    TempDir m_dir;
    QSettings m_settings{QString::fromStdString(m_dir.file("profile.ini")), QSettings::IniFormat};
};

TEST_F(ExportDialogs, ProposalsAndTheRequestOfTheDefaults) {
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox/"));
    dialog.SetSource(Source(0b0101));
    EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/home/me/Blackbox"));
    EXPECT_FALSE(dialog.FolderEdit()->isEnabled() && !dialog.FolderEdit()->isReadOnly());
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip.mp4"));
    // Only the channels the recording holds, all of them ticked.
    for (int c = 0; c < 4; ++c) {
        const bool present = c == 0 || c == 2;
        EXPECT_EQ(dialog.ChannelBox(c)->isVisibleTo(&dialog), present) << c;
        EXPECT_EQ(dialog.ChannelBox(c)->isChecked(), present) << c;
    }
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("0:12.5")));
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("0:20.0")));
    // Copy mode first; the composite's controls wait for the composite.
    EXPECT_EQ(dialog.ModeBox()->currentIndex(), 0);
    EXPECT_FALSE(dialog.LayoutBox()->isEnabled());
    EXPECT_FALSE(dialog.SizeBox()->isEnabled());
    EXPECT_FALSE(dialog.OverlayBox(0)->isEnabled());
    EXPECT_FALSE(dialog.NameEdit()->isEnabled());
    EXPECT_TRUE(dialog.NameEdit()->text().contains(QStringLiteral("20261130_120048_E_ch0.mp4")));

    ExportRequest request = dialog.Request();
    EXPECT_EQ(request.sourcePath, "/card/EVENT/20261130_120048_E.CDR");
    EXPECT_EQ(request.target, "/home/me/Blackbox");
    EXPECT_EQ(request.mode, ExportMode::Copy);
    EXPECT_EQ(request.channelMask, 0b0101);
    EXPECT_DOUBLE_EQ(request.fromSec, 12.5);
    EXPECT_DOUBLE_EQ(request.toSec, 20.0);
    EXPECT_TRUE(request.sound);

    dialog.ModeBox()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.LayoutBox()->isEnabled());
    EXPECT_TRUE(dialog.NameEdit()->isEnabled());
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("20261130_120048_E_clip.mp4"));
    request = dialog.Request();
    EXPECT_EQ(request.mode, ExportMode::Composite);
    EXPECT_EQ(request.target, "/home/me/Blackbox/20261130_120048_E_clip.mp4");
    EXPECT_EQ(request.layout, ExportLayout::Grid);
    EXPECT_EQ(request.width, 1280);
    EXPECT_EQ(request.height, 720);
    EXPECT_EQ(request.overlay, (ExportOverlay{true, true, false, false}));
    // A name without its extension gets it; "Source" is 0 x 0.
    dialog.NameEdit()->setText(QStringLiteral("crash"));
    dialog.SizeBox()->setCurrentIndex(2);
    request = dialog.Request();
    EXPECT_EQ(request.target, "/home/me/Blackbox/crash.mp4");
    EXPECT_EQ(request.width, 0);
    EXPECT_EQ(request.height, 0);
    // Back to the copy and again to the composite: the typed name stays.
    dialog.ModeBox()->setCurrentIndex(0);
    dialog.ModeBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("crash"));

    // The picture is the dark dialog grey.
    const QImage picture = dialog.grab().toImage();
    EXPECT_EQ(picture.pixel(dialog.width() - 4, dialog.height() / 2), qRgb(0x31, 0x31, 0x31));
}

TEST_F(ExportDialogs, TheFolderAndTheChoicesAreRememberedForTheNextExport) {
    QStringList starts;
    {
        ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"),
                            [&](QWidget*, const QString& start) {
                                starts << start;
                                return QStringLiteral("/media/usb/clips/");
                            });
        dialog.SetSource(Source());
        Click(dialog.PickButton());
        EXPECT_EQ(dialog.FolderEdit()->text(), QStringLiteral("/media/usb/clips"));
        dialog.ModeBox()->setCurrentIndex(1);
        dialog.LayoutBox()->setCurrentIndex(1);
        dialog.SizeBox()->setCurrentIndex(1);
        dialog.OverlayBox(2)->setChecked(true);
        dialog.SoundBox()->setChecked(false);
        QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
        QTimer::singleShot(0, &dialog, [&] { Click(dialog.ExportButton()); });
        EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
        ASSERT_EQ(requested.count(), 1);
        const auto request = requested.at(0).at(0).value<ExportRequest>();
        EXPECT_EQ(request.target, "/media/usb/clips/20261130_120048_E_clip.mp4");
        EXPECT_EQ(request.layout, ExportLayout::Side);
        EXPECT_FALSE(request.sound);
    }
    EXPECT_EQ(starts, QStringList{QStringLiteral("/home/me/Blackbox/")});

    // A new dialog on the same profile proposes the same.
    ExportDialog next(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    next.SetSource(Source());
    EXPECT_EQ(next.FolderEdit()->text(), QStringLiteral("/media/usb/clips"));
    const ExportRequest request = next.Request();
    EXPECT_EQ(request.mode, ExportMode::Composite);
    EXPECT_EQ(request.layout, ExportLayout::Side);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.overlay, (ExportOverlay{true, true, true, false}));
    EXPECT_FALSE(request.sound);

    // Cancel remembers nothing.
    next.ModeBox()->setCurrentIndex(0);
    QTimer::singleShot(0, &next, [&] { Click(next.CancelButton()); });
    EXPECT_EQ(next.RunModal(), QDialog::Rejected);
    EXPECT_EQ(m_settings.value(QStringLiteral("Export/mode")).toInt(), 1);
}

TEST_F(ExportDialogs, AnImpossibleExportIsRefusedInTheDialog) {
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    dialog.SetSource(Source(0b0001, kRangeOpen, kRangeOpen));
    EXPECT_TRUE(dialog.RangeLabel()->text().contains(QStringLiteral("whole")));
    QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
    dialog.ChannelBox(0)->setChecked(false);
    dialog.show();
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 0);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_FALSE(dialog.ProblemLabel()->text().isEmpty());
    dialog.ChannelBox(0)->setChecked(true);
    dialog.ModeBox()->setCurrentIndex(1);
    dialog.NameEdit()->setText(QStringLiteral("../x.mp4"));
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 0);
    dialog.NameEdit()->setText(QStringLiteral("x.mp4"));
    Click(dialog.ExportButton());
    EXPECT_EQ(requested.count(), 1);
    EXPECT_FALSE(dialog.isVisible());

    // The recording itself as the clip's file (a PC file "....CDR.mp4" is listed as a
    // recording): refused before any question.
    TempDir folder;
    Touch(folder.file("20261130_120048_E.CDR.mp4"));
    ExportSource own = Source(0b0001);
    own.recordingPath = folder.file("20261130_120048_E.CDR.mp4");
    QSettings fresh(QString::fromStdString(folder.file("profile.ini")), QSettings::IniFormat);
    ExportDialog beside(nullptr, fresh, QString::fromStdString(folder.path()), {},
                        [](QWidget*, const QStringList&) {
                            ADD_FAILURE() << "asked to replace the recording";
                            return true;
                        });
    beside.SetSource(own);
    beside.ModeBox()->setCurrentIndex(1);
    beside.NameEdit()->setText(QStringLiteral("20261130_120048_E.CDR.mp4"));
    beside.show();
    QSignalSpy besideRequested(&beside, &ExportDialog::ExportRequested);
    Click(beside.ExportButton());
    EXPECT_EQ(besideRequested.count(), 0);
    EXPECT_TRUE(beside.isVisible());
    EXPECT_EQ(beside.ProblemLabel()->text(),
              QStringLiteral("The clip cannot replace the recording itself."));
}

// The proposal is the first free "NAME_clip.mp4", "NAME_clip-2.mp4", ... of the folder, made
// again when the folder changes, until the user types a name of his own.
TEST_F(ExportDialogs, TheProposedNameIsFreeInTheFolderAndFollowsIt) {
    TempDir full;
    TempDir empty;
    Touch(full.file("20261130_120048_E_clip.mp4"));
    ASSERT_EQ(::mkdir(full.file("20261130_120048_E_clip-2.mp4").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", full.file("20261130_120048_E_clip-3.mp4").c_str()), 0);
    std::string picked = empty.path();
    ExportDialog dialog(nullptr, m_settings, QString::fromStdString(full.path()),
                        [&](QWidget*, const QString&) { return QString::fromStdString(picked); });
    dialog.SetSource(Source());
    dialog.ModeBox()->setCurrentIndex(1);
    dialog.show();
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip-4.mp4"));
    EXPECT_EQ(dialog.Request().target, full.file("20261130_120048_E_clip-4.mp4"));
    Click(dialog.PickButton());
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip.mp4"));
    // Changed while the copy mode shows its files: the composite's name follows too.
    dialog.ModeBox()->setCurrentIndex(0);
    picked = full.path();
    Click(dialog.PickButton());
    dialog.ModeBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip-4.mp4"));
    // A name the user typed stays in any folder.
    dialog.NameEdit()->selectAll();
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("crash"));
    picked = empty.path();
    Click(dialog.PickButton());
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("crash"));
    EXPECT_EQ(dialog.Request().target, empty.file("crash.mp4"));
    // The next recording gets a proposal again.
    dialog.SetSource(Source());
    EXPECT_EQ(dialog.ClipName(), QStringLiteral("20261130_120048_E_clip-4.mp4"));
}

// Files the export would write that exist already: the user is asked, Cancel (the default,
// also Enter and Esc) keeps the dialog open, Replace lets the request replace them. Nothing
// is asked when every name is free, or about files this export does not write.
TEST_F(ExportDialogs, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo) {
    enum class Answer { Replace, CancelClick, Enter, Escape };
    const struct {
        const char* what;
        ExportMode mode;
        std::vector<std::string> files;  // made before the export; "DIR:" a folder, "LINK:" a link
        Answer answer;
        std::vector<std::string> asked;  // the names listed; empty: no question
        bool requested;
    } cases[] = {
        {"composite, free", ExportMode::Composite, {"other.mp4"}, Answer::Replace, {}, true},
        {"composite, replaced",
         ExportMode::Composite,
         {"clip.mp4"},
         Answer::Replace,
         {"clip.mp4"},
         true},
        {"composite, cancelled",
         ExportMode::Composite,
         {"clip.mp4"},
         Answer::CancelClick,
         {"clip.mp4"},
         false},
        {"composite, Enter is Cancel",
         ExportMode::Composite,
         {"clip.mp4"},
         Answer::Enter,
         {"clip.mp4"},
         false},
        {"composite, Esc is Cancel",
         ExportMode::Composite,
         {"clip.mp4"},
         Answer::Escape,
         {"clip.mp4"},
         false},
        {"composite, a dangling link",
         ExportMode::Composite,
         {"LINK:clip.mp4"},
         Answer::CancelClick,
         {"clip.mp4"},
         false},
        {"copy, a channel and a folder of a channel's name",
         ExportMode::Copy,
         {"20261130_120048_E_ch0.mp4", "DIR:20261130_120048_E_ch1.mp4"},
         Answer::CancelClick,
         {"20261130_120048_E_ch0.mp4", "20261130_120048_E_ch1.mp4"},
         false},
        {"copy, the track",
         ExportMode::Copy,
         {"20261130_120048_E.gpx"},
         Answer::Replace,
         {"20261130_120048_E.gpx"},
         true},
        {"copy, a channel not exported",
         ExportMode::Copy,
         {"20261130_120048_E_ch2.mp4", "20261130_120048_E_clip.mp4"},
         Answer::Replace,
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        TempDir profile;  // each case starts without a remembered folder
        QSettings settings(QString::fromStdString(profile.file("profile.ini")),
                           QSettings::IniFormat);
        for (const std::string& file : c.files) {
            if (file.starts_with("DIR:")) {
                ASSERT_EQ(::mkdir(out.file(file.substr(4)).c_str(), 0755), 0);
            } else if (file.starts_with("LINK:")) {
                ASSERT_EQ(::symlink("nowhere", out.file(file.substr(5)).c_str()), 0);
            } else {
                Touch(out.file(file));
            }
        }
        ExportDialog dialog(nullptr, settings, QString::fromStdString(out.path()));
        dialog.SetSource(Source(0b0011));
        dialog.ModeBox()->setCurrentIndex(c.mode == ExportMode::Composite ? 1 : 0);
        if (c.mode == ExportMode::Composite) {
            dialog.NameEdit()->setText(QStringLiteral("clip.mp4"));
        }
        dialog.show();
        QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
        QuestionAnswerer answerer([&](QMessageBox* box) {
            EXPECT_EQ(box->defaultButton(), ButtonOf(box, QStringLiteral("Cancel")));
            switch (c.answer) {
                case Answer::Replace:
                    Click(ButtonOf(box, QStringLiteral("Replace")));
                    break;
                case Answer::CancelClick:
                    Click(ButtonOf(box, QStringLiteral("Cancel")));
                    break;
                case Answer::Enter:
                    QTest::keyClick(box, Qt::Key_Return);
                    break;
                case Answer::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
            }
        });
        Click(dialog.ExportButton());
        EXPECT_EQ(answerer.asked(), !c.asked.empty());
        for (const std::string& name : c.asked) {
            EXPECT_TRUE(answerer.text().contains(QString::fromStdString(name))) << name;
        }
        ASSERT_EQ(requested.count(), c.requested ? 1 : 0);
        EXPECT_EQ(dialog.isVisible(), !c.requested);
        if (c.requested) {
            const auto request = requested.at(0).at(0).value<ExportRequest>();
            EXPECT_EQ(request.replaceExisting, !c.asked.empty());
        }
        // The dialog itself never touches what is there.
        EXPECT_EQ(test::FolderNames(out.path()).size(), c.files.size());
    }
}

// A recording whose name is not UTF-8 (a PC file): its path and the names made from it stay
// the file system's bytes in the request and in the look for existing files.
TEST_F(ExportDialogs, ARecordingNameThatIsNotUtf8StaysTheFileSystemsBytes) {
    TempDir out;
    const std::string base = "\xff\xfe_drive";
    ExportSource source = Source(0b0011, kRangeOpen, kRangeOpen);
    source.recordingPath = "/pc/\xc3(/" + base + ".CDR";
    Touch(out.file(base + "_clip.mp4"));
    Touch(out.file(base + "_ch1.mp4"));
    QStringList asked;
    ExportDialog dialog(nullptr, m_settings, QString::fromStdString(out.path()), {},
                        [&](QWidget*, const QStringList& names) {
                            asked = names;
                            return true;
                        });
    dialog.SetSource(source);
    QSignalSpy requested(&dialog, &ExportDialog::ExportRequested);
    ExportRequest request = dialog.Request();
    EXPECT_EQ(request.sourcePath, source.recordingPath);
    EXPECT_EQ(request.target, out.path());
    EXPECT_EQ(ExistingExportTargets(request, 0b0011), std::vector<std::string>{base + "_ch1.mp4"});
    Click(dialog.ExportButton());
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(requested.at(0).at(0).value<ExportRequest>().replaceExisting);

    // The composite's proposal: free by the bytes, handed on as those bytes.
    dialog.SetSource(source);
    dialog.ModeBox()->setCurrentIndex(1);
    request = dialog.Request();
    EXPECT_EQ(request.sourcePath, source.recordingPath);
    EXPECT_EQ(request.target, out.file(base + "_clip-2.mp4"));
}

// The dialog and the box take their texts from the interface's one catalogue of the
// language, the translator the viewer installs at start-up.
TEST_F(ExportDialogs, KoreanAndJapaneseTextsComeFromTheInterfaceCatalogue) {
    const struct {
        UiLanguage language;
        const char* title;
        const char* cancel;
    } cases[] = {{kLanguageKorean, "클립 내보내기", "취소"},
                 {kLanguageJapanese, "クリップの書き出し", "キャンセル"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TranslationCode(c.language).toStdString());
        const InterfaceTranslators translator(c.language);
        ASSERT_EQ(translator.Files(), QStringList{"kestro_" + TranslationCode(c.language) + ".qm"});
        ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
        dialog.SetSource(Source());
        EXPECT_EQ(dialog.windowTitle(), QString());
        EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_TRUE(dialog.grab().toImage().width() > 0);
        bool titled = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            titled |= label->text() == QString::fromUtf8(c.title);
        }
        EXPECT_TRUE(titled);
        ExportProgressBox box(nullptr);
        EXPECT_EQ(box.CancelButton()->text(), QString::fromUtf8(c.cancel));
        ExportResult cancelled;
        cancelled.status = ExportStatus::Cancelled;
        EXPECT_NE(ExportProgressBox::EndNotice(cancelled), QStringLiteral("Export cancelled"));
        EXPECT_FALSE(ExportProgressBox::FailureNotice(
                         ExportResult{ExportStatus::DiskFull, ENOSPC, {}, {}, 0, 0, 0, {}})
                         .startsWith(QStringLiteral("The disk")));
    }
    // Back in English.
    ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
}

// Every text of the dialog is whole in each language the window ships (the channels'
// "Channel 1" ... were cut), and every control lies inside the dialog.
TEST_F(ExportDialogs, EveryTextFitsInEachLanguage) {
    for (const UiLanguage language : {kLanguageEnglish, kLanguageKorean, kLanguageJapanese}) {
        SCOPED_TRACE(TranslationCode(language).toStdString());
        const InterfaceTranslators translator(language);
        ASSERT_EQ(translator.Files().size(), 1);
        ExportDialog dialog(nullptr, m_settings, QStringLiteral("/home/me/Blackbox"));
        dialog.SetSource(Source(0b1111));
        for (const int mode : {0, 1}) {
            dialog.ModeBox()->setCurrentIndex(mode);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QApplication::processEvents();
            for (QWidget* widget : dialog.findChildren<QWidget*>()) {
                const auto* label = qobject_cast<QLabel*>(widget);
                if (!widget->isVisible() || (label && label->wordWrap()) ||
                    !(label || qobject_cast<QAbstractButton*>(widget))) {
                    continue;
                }
                const QString text =
                    label ? label->text() : qobject_cast<QAbstractButton*>(widget)->text();
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << text.toStdString();
                EXPECT_TRUE(dialog.rect().contains(widget->geometry())) << text.toStdString();
            }
            for (int c = 0; c < 4; ++c) {
                EXPECT_TRUE(dialog.ChannelBox(c)->text().contains(QString::number(c + 1)));
            }
        }
    }
}

TEST_F(ExportDialogs, TheBoxRunsAnExportAndReportsItsEnd) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = test::FixturePath(test::Fixture::H264Four);
    request.target = out.file("clip.mp4");
    request.mode = ExportMode::Composite;
    request.toSec = 2;
    ExportProgressBox box(nullptr);
    QSignalSpy progress(&box, &ExportProgressBox::Progress);
    QSignalSpy finished(&box, &ExportProgressBox::Finished);
    ASSERT_TRUE(box.Start(request));
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.Start(request)) << "one export at a time";
    ASSERT_TRUE(test::SpinUntil([&] { return finished.count() == 1; }, kExportWaitMs));
    const auto result = finished.at(0).at(0).value<ExportResult>();
    EXPECT_EQ(result.status, ExportStatus::Ok) << ExportFailureReason(result);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.Running());
    EXPECT_EQ(box.Percent(), 100);
    EXPECT_GT(progress.count(), 0);
    EXPECT_TRUE(ExportProgressBox::FailureNotice(result).isEmpty());
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"clip.mp4"});
}

TEST_F(ExportDialogs, CancelInTheBoxLeavesNothing) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = test::FixturePath(test::Fixture::H264Four);
    request.target = out.file("clip.mp4");
    request.mode = ExportMode::Composite;
    request.width = 1920;
    request.height = 1080;
    ExportProgressBox box(nullptr);
    QSignalSpy finished(&box, &ExportProgressBox::Finished);
    ASSERT_TRUE(box.Start(request));
    Click(box.CancelButton());
    EXPECT_FALSE(box.CancelButton()->isEnabled());
    ASSERT_TRUE(test::SpinUntil([&] { return finished.count() == 1; }, kExportWaitMs));
    const auto result = finished.at(0).at(0).value<ExportResult>();
    EXPECT_EQ(result.status, ExportStatus::Cancelled);
    EXPECT_TRUE(ExportProgressBox::FailureNotice(result).isEmpty()) << "nothing to report";
    EXPECT_TRUE(test::FolderNames(out.path()).empty());
}

// The box shows over the area it is given, framed by the window system, without taking the
// keyboard; even when it has the keys, Space and Enter press nothing in it (Cancel takes no
// focus and is no default button), and only Esc in the box cancels.
TEST_F(ExportDialogs, TheBoxTakesNoKeysAndOnlyItsOwnEscCancels) {
    TempDir out;
    ExportRequest request;
    request.sourcePath = test::FixturePath(test::Fixture::H264Four);
    request.target = out.file("clip.mp4");
    request.mode = ExportMode::Composite;
    request.width = 1920;
    request.height = 1080;
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ExportProgressBox box(&window);
    const QRect column(860, 130, 240, 600);
    box.PlaceOver(column);
    QSignalSpy finished(&box, &ExportProgressBox::Finished);
    ASSERT_TRUE(box.Start(request));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(column.contains(box.frameGeometry().center()));
    EXPECT_LE(box.frameGeometry().width(), column.width());
    EXPECT_EQ(box.FileNameText(), QStringLiteral("clip.mp4"));
    // (That the box leaves the keyboard to the window when it shows is for a real window
    // system to say: the offscreen platform activates every window shown. The window test
    // export_keys_window_test.sh presses Space in the window during an export.)
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
        QTest::keyClick(receiver, key);
        QApplication::processEvents();
        EXPECT_TRUE(box.CancelButton()->isEnabled()) << key;
    }
    EXPECT_EQ(finished.count(), 0);
    QTest::keyClick(&box, Qt::Key_Escape);
    ASSERT_TRUE(test::SpinUntil([&] { return finished.count() == 1; }, kExportWaitMs));
    const auto result = finished.at(0).at(0).value<ExportResult>();
    EXPECT_EQ(result.status, ExportStatus::Cancelled);
    EXPECT_EQ(ExportProgressBox::EndNotice(result), QStringLiteral("Export cancelled"));
    EXPECT_TRUE(test::FolderNames(out.path()).empty());
}

TEST(ExportProgressTexts, WhatTheEndOfAnExportTells) {
    ExportResult ok;
    EXPECT_TRUE(ExportProgressBox::EndNotice(ok).isEmpty());
    ExportResult cut;
    cut.warning = "the recording breaks off at 0:06.0; exported 0:00.0 to 0:06.0";
    const QString warned = ExportProgressBox::EndNotice(cut);
    EXPECT_TRUE(warned.startsWith(QStringLiteral("The clip was exported, with a warning:")))
        << warned.toStdString();
    EXPECT_TRUE(warned.contains(QString::fromStdString(cut.warning)));
    ExportResult cancelled;
    cancelled.status = ExportStatus::Cancelled;
    EXPECT_EQ(ExportProgressBox::EndNotice(cancelled), QStringLiteral("Export cancelled"));
    const ExportResult full{ExportStatus::DiskFull, ENOSPC, {}, {}, 0, 0, 0, {}};
    EXPECT_EQ(ExportProgressBox::EndNotice(full), ExportProgressBox::FailureNotice(full));
}

TEST(ExportProgressTexts, TimeLeftAndFailures) {
    EXPECT_EQ(ExportProgressBox::TimeLeft(-1), QStringLiteral("Estimating the time left..."));
    EXPECT_EQ(ExportProgressBox::TimeLeft(8.2), QStringLiteral("About 9 s left"));
    EXPECT_EQ(ExportProgressBox::TimeLeft(65), QStringLiteral("About 1 min 5 s left"));
    const QString full = ExportProgressBox::FailureNotice(
        ExportResult{ExportStatus::DiskFull, ENOSPC, {}, {}, 0, 0, 0, {}});
    EXPECT_TRUE(full.startsWith(QStringLiteral("The disk is full.")));
    EXPECT_TRUE(full.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

}  // namespace
}  // namespace kestro

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    av_log_set_level(AV_LOG_ERROR);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
