// The card discovery, the catalogue and the card list panel in the main window, over a card
// written by cardgen and named with "--card", including the card taken away and brought back
// while the window runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/exit_box.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/view_messages.h"
#include "app/view_texts.h"
#include "archive/ui/backup_folder_dialog.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "catalogue/ui/pc_browser_panel.h"
#include "controls/bitmap_button_ex.h"
#include "controls/my_slider_ctrl.h"
#include "controls/report_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "media/engine_messages.h"
#include "platform/profile.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

// Distinct colours of a pane's picture (a grey pane has one).
int PaneColours(QWidget* pane) {
    const QImage image = pane->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// A named pipe among the card's files that holds a catalogue build. Its name has no
// recording mark, so the build's duration probe opens it through libavformat's own file
// access; a writer exists, so the open returns, and the probe waits in its first read until
// Release closes the writer, which it then sees as an empty file. Release also removes the
// pipe, so a build that has not reached it yet passes by; the destructor releases it in any
// case. (A pipe named as a recording would not hold anything: the repairing input takes its
// size, 0, as the end.)
class HeldRecording {
  public:
    explicit HeldRecording(std::string path) : m_path(std::move(path)) {
        m_made = mkfifo(m_path.c_str(), 0644) == 0;
    }
    ~HeldRecording() { Release(); }
    HeldRecording(const HeldRecording&) = delete;
    HeldRecording& operator=(const HeldRecording&) = delete;

    bool made() const { return m_made; }
    // True once a reader has opened the pipe: a writer's non-blocking open succeeds only
    // then. The writer is kept open without writing, so the reader waits in its first read.
    bool ReachedByAReader() {
        if (m_writer < 0) {
            m_writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        return m_writer >= 0;
    }
    void Release() {
        unlink(m_path.c_str());
        if (m_writer >= 0) {
            close(m_writer);
            m_writer = -1;
        }
    }

  private:
    std::string m_path;
    bool m_made = false;
    int m_writer = -1;
};

class CardWindow : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_card = m_dir.filePath(QStringLiteral("card"));
        ASSERT_TRUE(test::WriteCardgenCard(
            m_card, "--event 2 --drive 2 --park 1 --seconds 2 --size 160x90"));
        m_profile = std::make_unique<Profile>(m_dir.filePath(QStringLiteral("Kestro.conf")));
        m_frame = test::OpenCardWindow(m_card, *m_profile,
                                       [](CKestroUIView& view) { view.AttachCards(); });
        ASSERT_NE(view()->Cards(), nullptr);
        ASSERT_NE(view()->Playback(), nullptr);
    }
    void TearDown() override {
        m_frame.reset();
        m_profile.reset();
    }

    CKestroUIView* view() const { return m_frame->View(); }
    CardListPanel& panel() const { return view()->Cards()->CardPanel(); }

    // The drive-letter button shown last (the card's), if one is shown.
    std::optional<ControlId> ShownLetterButton() const {
        std::optional<ControlId> shown;
        for (int letter = 0; letter < kDriveLetterCount; ++letter) {
            const ControlId id = DriveLetterControl(letter);
            if (view()->Button(id)->isVisible()) {
                shown = id;
            }
        }
        return shown;
    }

    // The first scan (timer 1000) has listed the card.
    void WaitForListing() {
        ASSERT_TRUE(test::SpinUntil(
            [&] { return panel().RowCount() == 5 && panel().CardListReady(); }, 60000));
    }

    QTemporaryDir m_dir;
    QString m_card;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(CardWindow, TheFirstScanListsTheCardAndCategoryButtonsFilter) {
    WaitForListing();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().FirstSelectedRow(), 0);
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), 0);
    EXPECT_EQ(panel().geometry().topLeft(), QPoint(0, 39));
    EXPECT_EQ(panel().width(), view()->Tab()->width());
    // The card's letter button is shown.
    ASSERT_TRUE(test::SpinUntil([&] {
        for (int letter = 0; letter < kDriveLetterCount; ++letter) {
            const ControlId id = DriveLetterControl(letter);
            if (view()->Button(id)->isVisible()) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(view()->Cards()->CardKnown());

    // Each press lists its category and highlights its button (its pressed face also as
    // its normal one); the button highlighted before gets its own faces back.
    const struct {
        ControlId command;
        int rows;
        int highlight;
        Picture own, highlighted;
    } presses[] = {
        {ControlId::CategoryAll, 5, 0, Picture::CategoryAllNormal, Picture::CategoryAllHighlighted},
        {ControlId::CategoryEvent, 2, 2, Picture::CategoryEventNormal,
         Picture::CategoryEventHighlighted},
        {ControlId::CategoryParking, 1, 3, Picture::CategoryParkingNormal,
         Picture::CategoryParkingHighlighted},
        {ControlId::CategoryDriving, 2, 1, Picture::CategoryDrivingNormal,
         Picture::CategoryDrivingHighlighted},
        {ControlId::CategoryAll, 5, 0, Picture::CategoryAllNormal, Picture::CategoryAllHighlighted},
    };
    EXPECT_EQ(view()->Button(ControlId::CategoryAll)->NormalBitmap(), presses[0].highlighted);
    for (size_t i = 1; i < std::size(presses); ++i) {
        const auto& press = presses[i];
        const auto& before = presses[i - 1];
        view()->OnCommand(press.command);
        EXPECT_TRUE(test::SpinUntil([&] { return panel().RowCount() == press.rows; }))
            << press.command << " rows " << panel().RowCount();
        EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), press.highlight) << press.command;
        EXPECT_EQ(view()->Button(press.command)->NormalBitmap(), press.highlighted);
        EXPECT_EQ(view()->Button(press.command)->PressedBitmap(), press.highlighted);
        EXPECT_EQ(view()->Button(before.command)->NormalBitmap(), before.own);
        EXPECT_EQ(view()->Button(before.command)->PressedBitmap(), before.highlighted);
    }
}

// The "--card" folder is taken away and the volume notification arrives (what the mount
// watcher posts when the mount table changes): the rescan finds no card, the drive list no
// longer has the folder, the letter button is hidden and no category is highlighted; the
// rows of the last catalogue stay, as after a card pulled from its slot. Brought back with
// one recording less, the next notification lists it again from a new catalogue.
TEST_F(CardWindow, ACardTakenAwayAndBroughtBackIsScannedAgain) {
    namespace fs = std::filesystem;
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    const std::string root = m_card.toStdString() + "/";
    const auto cardIsADrive = [&] {
        for (const Drive& drive : view()->Cards()->Cards().LastDrives()) {
            if (drive.root == root) {
                return true;
            }
        }
        return false;
    };
    const auto shownLetterButtons = [&] {
        int shown = 0;
        for (int letter = 0; letter < kDriveLetterCount; ++letter) {
            const ControlId id = DriveLetterControl(letter);
            shown += view()->Button(id)->isVisible() ? 1 : 0;
        }
        return shown;
    };
    ASSERT_TRUE(cardIsADrive());
    ASSERT_TRUE(test::SpinUntil([&] { return shownLetterButtons() == 1; }));
    EXPECT_FALSE(view()->Cards()->Cards().NoCard());

    const fs::path away = m_card.toStdString() + "-away";
    fs::rename(m_card.toStdString(), away);
    PostWindowMessage(view(), CardMessage::UM_RESCAN_DRIVES);
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            return view()->Cards()->Cards().NoCard() && shownLetterButtons() == 0 &&
                   view()->Cards()->Catalogue().CategoryButton() == 4 &&
                   !view()->Boxes().AnyBoxShown();
        },
        60000));
    EXPECT_FALSE(cardIsADrive());
    EXPECT_EQ(view()->Cards()->Cards().LastScan().count, 0);
    EXPECT_EQ(panel().RowCount(), 5);
    EXPECT_EQ(view()->Cards()->Catalogue().EntryTotal(), 5);

    // Back with one event recording less.
    const fs::path event = away / "EVENT";
    fs::path removed;
    for (const auto& item : fs::directory_iterator(event)) {
        if (item.is_regular_file()) {
            removed = item.path();
        }
    }
    ASSERT_FALSE(removed.empty());
    fs::remove(removed);
    fs::rename(away, m_card.toStdString());
    PostWindowMessage(view(), CardMessage::UM_RESCAN_DRIVES);
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            return !view()->Cards()->Cards().NoCard() && shownLetterButtons() == 1 &&
                   view()->Cards()->Catalogue().CategoryButton() == 0 && panel().CardListReady() &&
                   !view()->Boxes().AnyBoxShown();
        },
        60000));
    EXPECT_TRUE(cardIsADrive());
    EXPECT_EQ(panel().RowCount(), 4);
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryBounds(), (std::array<int, 4>{0, 1, 3, 4}));
    EXPECT_TRUE(panel().isVisible());
}

// A rescan's catalogue build runs on the drive watcher: while it waits inside the probe of
// one recording, the window goes on handling its messages, timers, commands and resizes.
TEST_F(CardWindow, TheWindowKeepsWorkingWhileACatalogueBuildRuns) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    HeldRecording held(m_card.toStdString() + "/EVENT/20261130_115959_E.bin");
    ASSERT_TRUE(held.made());
    PostWindowMessage(view(), CardMessage::UM_RESCAN_DRIVES);
    // The scan's messages are handled: the loading box is up.
    ASSERT_TRUE(test::SpinUntil([&] { return view()->Boxes().AnyBoxShown(); }));
    // The build waits inside the held recording from here on.
    ASSERT_TRUE(test::SpinUntil([&] { return held.ReachedByAReader(); }, 60000));

    bool timerFired = false;
    QTimer::singleShot(0, view(), [&] { timerFired = true; });
    EXPECT_TRUE(test::SpinUntil([&] { return timerFired; }));
    // A category button filters the catalogue that is still published.
    view()->OnCommand(ControlId::CategoryEvent);
    EXPECT_TRUE(test::SpinUntil([&] { return panel().RowCount() == 2; }));
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), 2);
    const QSize size = m_frame->size();
    m_frame->resize(size.width() - 100, size.height() - 50);
    EXPECT_TRUE(test::SpinUntil([&] { return m_frame->size() != size; }));
    // The build has not got past the held recording all this while.
    EXPECT_TRUE(view()->Boxes().AnyBoxShown());
    EXPECT_EQ(view()->Cards()->Catalogue().EntryTotal(), 5);

    held.Release();
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            return panel().RowCount() == 6 && panel().CardListReady() &&
                   !view()->Boxes().AnyBoxShown();
        },
        60000));
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), 0);
}

TEST_F(CardWindow, ALetterButtonListsTheCardAgain) {
    WaitForListing();
    const std::optional<ControlId> letter = ShownLetterButton();
    ASSERT_TRUE(letter.has_value());
    view()->OnCommand(ControlId::CategoryEvent);
    ASSERT_TRUE(test::SpinUntil([&] { return panel().RowCount() == 2; }));
    view()->OnCommand(*letter);
    EXPECT_FALSE(panel().CardListReady());
    ASSERT_TRUE(
        test::SpinUntil([&] { return panel().RowCount() == 5 && panel().CardListReady(); }, 60000));
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), 0);
}

// The end of an enumeration (here after a drive-letter button lists the card again) with the
// PC tab shown, "Event" highlighted and the panes hidden (the letter stops playback): row 0
// is selected, the loading box closes and the lists are ready, the PC panel stays the one
// shown, "All" is highlighted again and "Event" gets its own faces, the panes are shown.
TEST_F(CardWindow, TheEndOfAnEnumerationSelectsTheFirstRowAndHighlightsAll) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    EXPECT_TRUE(view()->Cards()->CardVideoReady());
    const std::optional<ControlId> letter = ShownLetterButton();
    ASSERT_TRUE(letter.has_value());
    view()->OnCommand(ControlId::CategoryEvent);
    ASSERT_TRUE(test::SpinUntil([&] { return panel().RowCount() == 2; }));
    panel().SelectRow(1);
    QTest::mouseClick(view()->Tab(), Qt::LeftButton, {}, view()->Tab()->GetItemRect(1).center());
    ASSERT_EQ(view()->VisibleTab(), 1);

    bool readyDuringRescan = true;
    QObject::connect(&view()->Boxes(), &NoticeBoxes::loadingBoxShown, [&] {
        readyDuringRescan = view()->Cards()->CardVideoReady() || panel().CardListReady() ||
                            !view()->Cards()->PcPanel().ListsBusy();
    });
    view()->OnCommand(*letter);
    ASSERT_TRUE(test::SpinUntil(
        [&] { return panel().CardListReady() && !view()->Boxes().AnyBoxShown(); }, 60000));
    EXPECT_FALSE(readyDuringRescan);
    EXPECT_EQ(panel().RowCount(), 5);
    EXPECT_EQ(panel().FirstSelectedRow(), 0);
    EXPECT_TRUE(view()->Cards()->CardVideoReady());
    EXPECT_FALSE(view()->Cards()->PcPanel().ListsBusy());
    EXPECT_TRUE(view()->Cards()->PcPanel().isVisible());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(view()->Cards()->Catalogue().CategoryButton(), 0);
    EXPECT_EQ(view()->Button(ControlId::CategoryAll)->NormalBitmap(),
              Picture::CategoryAllHighlighted);
    EXPECT_EQ(view()->Button(ControlId::CategoryAll)->PressedBitmap(),
              Picture::CategoryAllHighlighted);
    EXPECT_EQ(view()->Button(ControlId::CategoryEvent)->NormalBitmap(),
              Picture::CategoryEventNormal);
    EXPECT_EQ(view()->Button(ControlId::CategoryEvent)->PressedBitmap(),
              Picture::CategoryEventHighlighted);
    for (int p = 0; p < 4; ++p) {
        EXPECT_TRUE(view()->Control(PaneControl(p))->isVisible()) << p;
    }
}

// Without a card the list stays empty: the end of an enumeration leaves a loading box up
// and the card's video is not ready.
TEST(CardWindowWithoutCard, TheEndOfAnEnumerationWithAnEmptyListKeepsTheLoadingBox) {
    test::MainWindow window;
    CKestroUIView* view = window.view();
    view->AttachCards();
    int loadingBoxes = 0;  // the first scan shows one and closes it when it ends
    QObject::connect(&view->Boxes(), &NoticeBoxes::loadingBoxShown, [&] { ++loadingBoxes; });
    window.Start();
    ASSERT_TRUE(
        test::SpinUntil([&] { return loadingBoxes >= 1 && !view->Boxes().AnyBoxShown(); }, 60000));
    ASSERT_EQ(view->Cards()->Cards().LastScan().count, 0);
    ASSERT_EQ(view->Cards()->CardPanel().RowCount(), 0);
    view->ShowLoadingBox();
    PostWindowMessage(view, CardMessage::UM_ENUM_DONE);
    test::Pump();
    EXPECT_NE(view->Boxes().LoadingBox(), nullptr);
    EXPECT_FALSE(view->Cards()->CardVideoReady());
    EXPECT_FALSE(view->Cards()->CardPanel().CardListReady());
}

// Files the catalogue left out are told in a notice that closes itself, once per card and
// count: a rescan that leaves out as many again says nothing. While it is up, Close asks its
// question and Backup opens its folder dialog.
TEST_F(CardWindow, TheSkippedFilesNoticeClosesItselfAndComesBackOnlyForANewCount) {
    view()->AttachTools();
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    const struct {
        int skipped;
        bool shown;
    } enumerations[] = {{3, true}, {3, false}, {4, true}, {0, false}, {4, true}};
    for (const auto& e : enumerations) {
        PostWindowMessage(view(), CardMessage::UM_ENUM_DONE, e.skipped);
        test::Pump();
        MessageBoxDlg* notice = view()->Boxes().NoticeBox();
        ASSERT_EQ(notice != nullptr, e.shown) << e.skipped;
        if (notice) {
            EXPECT_EQ(notice->Text(), ViewTexts::SkippedFiles(e.skipped));
            EXPECT_TRUE(view()->Timers().IsActive(ViewTimer::CloseNotice));
            EXPECT_TRUE(view()->Button(ControlId::Close)->isEnabled());
            ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().NoticeBox(); }, 20000));
        }
    }

    // The title bar's Close and Backup with the notice up: the notice goes, the question and
    // the dialog come (both answered with Cancel).
    for (const ControlId command : {ControlId::Close, ControlId::Backup}) {
        PostWindowMessage(view(), CardMessage::UM_ENUM_DONE, command == ControlId::Close ? 5 : 6);
        test::Pump();
        ASSERT_NE(view()->Boxes().NoticeBox(), nullptr);
        QString asked;
        QTimer::singleShot(20, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<ExitBox*>(modal)) {
                asked = QStringLiteral("exit");
                QTest::mouseClick(box->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
            } else if (auto* dialog = qobject_cast<BackupFolderDialog*>(modal)) {
                asked = QStringLiteral("backup");
                QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
            }
        });
        QTest::mouseClick(view()->Button(command), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(test::SpinUntil([&] { return !asked.isEmpty(); }, 5000)) << command;
        EXPECT_EQ(asked, command == ControlId::Close ? "exit" : "backup");
        EXPECT_EQ(view()->Boxes().NoticeBox(), nullptr);
        EXPECT_FALSE(view()->IsClosing());
    }
}

// The codec label names the codec of the recording that plays, recording by recording (the
// manifest cardgen writes beside each recording says which it is).
TEST(CardWindowCodecs, TheCodecLabelFollowsTheRecordingPlayingAndItsTooltipTellsTheCounters) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath(QStringLiteral("card"));
    ASSERT_TRUE(test::WriteCardgenCard(
        card, "--event 1 --drive 1 --park 0 --codec hevc --seconds 1 --size 160x90"));
    const std::string h264 = card.toStdString() + "/DRIVE/20261130_110000_I.CDR";
    ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen --file '" + h264 +
                           "' --seconds 1 --size 160x90 >/dev/null")
                              .c_str()),
              0);
    Profile profile(dir.filePath(QStringLiteral("Kestro.conf")));
    auto frame =
        test::OpenCardWindow(card, profile, [](CKestroUIView& view) { view.AttachCards(); });
    CKestroUIView* view = frame->View();
    CardListPanel& panel = view->Cards()->CardPanel();
    ASSERT_TRUE(
        test::SpinUntil([&] { return panel.RowCount() == 3 && panel.CardListReady(); }, 60000));
    ASSERT_TRUE(test::SpinUntil([&] { return !view->Boxes().AnyBoxShown(); }));

    // Each row's codec from its manifest: "codec h264" or "codec hevc".
    std::map<QString, std::vector<int>> rowsByLabel;
    for (int row = 0; row < panel.RowCount(); ++row) {
        const std::optional<RecordingEntry> entry =
            view->Cards()->Catalogue().Entry(panel.RowData(row));
        ASSERT_TRUE(entry);
        const std::string name = entry->name;
        const std::string folder = name[16] == 'E' ? "EVENT" : "DRIVE";
        QFile manifest(QString::fromStdString(card.toStdString() + "/" + folder + "/.manifest/" +
                                              name + ".txt"));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(manifest.readAll());
        rowsByLabel[text.contains(QStringLiteral("\ncodec hevc\n")) ? QStringLiteral("H265")
                                                                    : QStringLiteral("H264")]
            .push_back(row);
    }
    ASSERT_EQ(rowsByLabel[QStringLiteral("H265")].size(), 2u);
    ASSERT_EQ(rowsByLabel[QStringLiteral("H264")].size(), 1u);

    const std::pair<const char*, int> plays[] = {
        {"H265", rowsByLabel[QStringLiteral("H265")][0]},
        {"H264", rowsByLabel[QStringLiteral("H264")][0]},
        {"H265", rowsByLabel[QStringLiteral("H265")][1]},
    };
    for (const auto& [label, row] : plays) {
        PostWindowMessage(view, ListMessage::UM_PLAY_FROM_CARD, row, panel.RowData(row));
        EXPECT_TRUE(test::SpinUntil(
            [&] { return view->Label(ControlId::Codec)->text() == QLatin1String(label); }, 30000))
            << row << " " << label << " shows "
            << view->Label(ControlId::Codec)->text().toStdString();
    }

    // The label's tooltip tells what playing has come to, from the engine's counters.
    PlaybackEngine& engine = view->Playback()->engine();
    ASSERT_TRUE(test::SpinUntil([&] { return engine.counters().presented > 0; }, 30000));
    QLabel* codec = view->Label(ControlId::Codec);
    const QPoint at = codec->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, codec->mapToGlobal(at));
    QApplication::sendEvent(codec, &help);
    const QString tip = QToolTip::text();
    const PlaybackCounters counters = engine.counters();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Pictures shown: "))) << tip.toStdString();
    EXPECT_TRUE(
        tip.contains(QStringLiteral("Dropped (late): ") + QString::number(counters.dropped)))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral(" ms"))) << tip.toStdString();
}

// A timed notice (the capture's) leaves playback as it found it: a playing recording pauses
// while the notice is up and plays on after it, a paused one stays paused, and with nothing
// playing nothing starts.
TEST_F(CardWindow, ATimedNoticeLeavesPlaybackAsItFoundIt) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    PlaybackEngine& engine = view()->Playback()->engine();
    EngineState& state = view()->Playback()->state();
    const auto playing = [&] { return engine.playing() && !state.m_paused; };
    const auto paused = [&] { return engine.playing() && state.m_paused; };
    const auto stopped = [&] { return !engine.playing() && !engine.readerExists(); };
    enum class Before { Stopped, Playing, Paused };
    const struct {
        Before before;
        bool endsByItself;  // else closed early
    } cases[] = {{Before::Stopped, true},
                 {Before::Playing, true},
                 {Before::Paused, false},
                 {Before::Playing, false}};
    for (const auto& c : cases) {
        const int caseNumber = static_cast<int>(&c - cases);
        view()->OnCommand(ControlId::Stop);
        ASSERT_TRUE(test::SpinUntil(stopped, 30000)) << caseNumber;
        if (c.before != Before::Stopped) {
            view()->OnCommand(ControlId::Play);
            ASSERT_TRUE(test::SpinUntil([&] { return state.m_playbackRunning.load(); }, 30000));
        }
        if (c.before == Before::Paused) {
            view()->OnCommand(ControlId::Play);
            ASSERT_TRUE(paused()) << caseNumber;
        }
        view()->GiveNotice(QStringLiteral("\n\nSaved."));
        ASSERT_TRUE(test::SpinUntil([&] { return view()->Boxes().TimedNoticeRunning(); }));
        EXPECT_TRUE(c.before == Before::Stopped ? stopped() : paused()) << caseNumber;
        if (!c.endsByItself) {
            view()->DismissNotice();
        }
        ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().TimedNoticeRunning(); }, 20000));
        test::Pump();
        switch (c.before) {
            case Before::Stopped:
                EXPECT_TRUE(stopped()) << caseNumber;
                break;
            case Before::Playing:  // (the end of a recording may be passing to the next)
                EXPECT_TRUE(test::SpinUntil(playing, 5000)) << caseNumber;
                break;
            case Before::Paused:
                EXPECT_TRUE(paused()) << caseNumber;
                break;
        }
        EXPECT_TRUE(m_frame->isEnabled()) << caseNumber;
    }
}

TEST_F(CardWindow, PlayingARowShowsItsFramesAndTheNextRowFollows) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 0, panel().RowData(0));
    // The reader starts; the frame reports move the seek slider and the panes get pictures.
    ASSERT_TRUE(test::SpinUntil(
        [&] { return view()->Playback()->state().m_playbackRunning.load(); }, 30000));
    ASSERT_TRUE(
        test::SpinUntil([&] { return view()->Slider(ControlId::Seek)->GetPos() > 0; }, 30000));
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            for (int pane = 0; pane < 4; ++pane) {
                QWidget* widget = view()->Control(PaneControl(pane));
                if (widget->isVisible() && PaneColours(widget) > 1) {
                    return true;
                }
            }
            return false;
        },
        30000));
    EXPECT_EQ(panel().MarkedRow(), 0);
    // At the end of the recording the next row plays; the selection stays on the first.
    ASSERT_TRUE(test::SpinUntil([&] { return panel().MarkedRow() == 1; }, 60000));
    EXPECT_EQ(panel().List()->GetSelectedItems(), (QVector<int>{0}));
    ASSERT_TRUE(test::SpinUntil(
        [&] { return view()->Playback()->state().m_playbackRunning.load(); }, 30000));
}

// Play, pause, a speed change while paused (which refreshes the play button) and Stop keep
// the rows the user selected and the focused row; the first of them plays and has the
// playing look until Stop, so a backup still finds the last of them.
TEST_F(CardWindow, PlayPauseRefreshAndStopKeepAMultiRowSelection) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    CReportCtrl* list = panel().List();
    list->SetAllItemStates(CReportCtrl::RC_ITEM_SELECTED, CReportCtrl::RC_ITEM_UNSELECTED);
    for (const int row : {1, 3, 4}) {
        list->SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED);
    }
    list->SetItemStates(4, CReportCtrl::RC_ITEM_FOCUSED);
    PlaybackEngine& engine = view()->Playback()->engine();
    const struct {
        const char* step;
        ControlId command;
        int playingRow;
    } steps[] = {{"play", ControlId::Play, 1},
                 {"pause", ControlId::Play, 1},
                 {"faster while paused", ControlId::Faster, 1},
                 {"stop", ControlId::Stop, -1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        view()->OnCommand(s.command);
        test::Pump();
        EXPECT_EQ(list->GetSelectedItems(), (QVector<int>{1, 3, 4}));
        EXPECT_EQ(list->currentIndex().row(), 4);
        EXPECT_EQ(panel().MarkedRow(), s.playingRow);
        EXPECT_EQ(engine.currentEntry(), panel().RowData(1));
    }
    EXPECT_FALSE(engine.playing());
}

TEST_F(CardWindow, PreviousOnTheFirstRowPlaysItAgainAndNextWraps) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 4, panel().RowData(4));
    ASSERT_TRUE(test::SpinUntil([&] { return panel().MarkedRow() == 4; }));
    PostWindowMessage(view(), EngineMessage::UM_PLAY_NEXT);
    ASSERT_TRUE(test::SpinUntil([&] { return panel().MarkedRow() == 0; }));
    PostWindowMessage(view(), EngineMessage::UM_PLAY_PREV);
    test::Pump();
    EXPECT_EQ(panel().MarkedRow(), 0);
    view()->OnCommand(ControlId::Stop);
}

TEST_F(CardWindow, ThePcTabPlaysAFileOfAFolderAndNextWrapsOverItsFiles) {
    WaitForListing();
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    PcBrowserPanel& pc = view()->Cards()->PcPanel();
    EXPECT_FALSE(pc.isVisible());
    QTest::mouseClick(view()->Tab(), Qt::LeftButton, {}, view()->Tab()->GetItemRect(1).center());
    ASSERT_TRUE(test::SpinUntil([&] { return pc.isVisible() && !panel().isVisible(); }));
    EXPECT_EQ(view()->VisibleTab(), 1);
    EXPECT_EQ(pc.geometry().topLeft(), QPoint(0, 39));
    // The "--card" folder is one of the drives; its event folder holds two recordings.
    ASSERT_TRUE(test::SpinUntil([&] { return pc.ListingComplete(); }));
    // Double clicks open the card's drive and then its event folder.
    const auto open = [&](const QString& text) {
        for (int row = 0; row < pc.RowCount(); ++row) {
            if (pc.RowText(row).contains(text)) {
                pc.SelectRow(row);
                pc.OnDoubleClick();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(open(QDir(m_card).absolutePath()));
    ASSERT_TRUE(test::SpinUntil([&] { return pc.ListingComplete() && !pc.AtDriveList(); }));
    ASSERT_TRUE(open(QStringLiteral("EVENT")));
    ASSERT_TRUE(test::SpinUntil([&] { return pc.ListingComplete() && pc.BrowseDepth() == 2; }));
    std::vector<int> fileRows;
    for (int row = 0; row < pc.RowCount(); ++row) {
        if (pc.RowData(row) == kBrowseFile) {
            fileRows.push_back(row);
        }
    }
    ASSERT_EQ(fileRows.size(), 2u);
    pc.SelectRow(fileRows[1]);
    pc.OnDoubleClick();  // posts UM_PLAY_FROM_PC
    ASSERT_TRUE(test::SpinUntil(
        [&] { return view()->Playback()->engine().activeList() == ActiveList::Pc; }));
    EXPECT_EQ(pc.MarkedRow(), fileRows[1]);
    ASSERT_TRUE(test::SpinUntil(
        [&] { return view()->Playback()->state().m_playbackRunning.load(); }, 30000));
    ASSERT_TRUE(
        test::SpinUntil([&] { return view()->Slider(ControlId::Seek)->GetPos() > 0; }, 30000));
    // Next from the last file continues with the first.
    PostWindowMessage(view(), EngineMessage::UM_PLAY_NEXT);
    ASSERT_TRUE(test::SpinUntil([&] { return pc.MarkedRow() == fileRows[0]; }));
    EXPECT_EQ(pc.List()->GetSelectedItems(), (QVector<int>{fileRows[1]}));
    view()->OnCommand(ControlId::Stop);
    EXPECT_EQ(pc.MarkedRow(), -1);
}

}  // namespace
}  // namespace kestro
