// A trip played in the main window from the card list's trips view, through the real
// engine: the seek slider spans the trip, a seek into another recording of the trip plays
// that recording from the frame sought (the first picture shown is the key frame there,
// nothing of the recording's start before it), a click on the map's route or on the graph
// does the same, the graph spans the whole trip with the moment playing marked, and the next
// recording of the trip plays on without a stop and keeps the trip's timeline.
#include <gtest/gtest.h>

#include <QJsonValue>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backup_attachment.h"
#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/telemetry_attachment.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "controls/my_slider_ctrl.h"
#include "controls/report_ctrl.h"
#include "platform/profile.h"
#include "telemetry/trip_graph.h"
#include "telemetry/ui/graph_panel_widget.h"
#include "telemetry/ui/map_view.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

constexpr int kFps = 30;
constexpr int kFrames = 4 * kFps;  // of each recording

// The first channel-0 key frame a seek to slider position `position` of a recording shows
// (a key frame a second; the position counts samples from 1).
int KeyFrameOfSeek(int position) {
    const int sample = std::max(position - 1, 0);
    return (sample + kFps - 1) / kFps * kFps;
}

class TripWindow : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_card = m_dir.filePath(QStringLiteral("card"));
        ASSERT_TRUE(test::WriteCardgenCard(
            m_card, "--event 1 --drive 2 --park 0 --seconds 4 --channels 1 --size 160x96"));
        m_profile = std::make_unique<Profile>(m_dir.filePath(QStringLiteral("Kestro.conf")));
        m_frame = test::OpenCardWindow(m_card, *m_profile, [](CKestroUIView& view) {
            view.AttachCards();
            view.AttachTelemetry();
        });
        engine().setFrameReportHook([this](const FrameReport& report) {
            if (report.presented) {
                std::lock_guard lock(m_lock);
                m_presented.push_back(report.frame);
            }
        });
        QObject::connect(&view()->Telemetry()->map(), &MapView::scriptRun,
                         [this](const QString& script) { m_scripts.push_back(script); });
        CardListPanel& panel = view()->Cards()->CardPanel();
        ASSERT_TRUE(
            test::SpinUntil([&] { return panel.RowCount() == 3 && panel.CardListReady(); }, 60000));
        ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
        // The trips view: the trip's row, then its three recordings.
        panel.SetTripView(true);
        emit panel.ListViewChosen(true);
        ASSERT_TRUE(test::SpinUntil([&] { return panel.RowCount() == 4; }));
        ASSERT_TRUE(panel.IsTripRow(0));
        for (int row = 1; row < 4; ++row) {
            m_entries.push_back(panel.RowData(row));
        }
    }
    void TearDown() override {
        m_frame.reset();
        m_profile.reset();
    }

    CKestroUIView* view() const { return m_frame->View(); }
    PlaybackEngine& engine() const { return view()->Playback()->engine(); }
    TripTimelineState& trip() const { return view()->Now().Trip(); }
    CMySliderCtrl& slider() const { return *view()->Slider(ControlId::Seek); }

    // Plays the trip's row and waits until the first recording shows pictures.
    void PlayTrip() {
        PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 0,
                          view()->Cards()->CardPanel().RowData(0));
        ASSERT_TRUE(test::SpinUntil([&] { return Presented().size() > 3; }, 30000));
        ASSERT_EQ(engine().currentEntry(), m_entries[0]);
    }

    // Forgets the pictures shown so far (before a seek).
    void ForgetPictures() {
        std::lock_guard lock(m_lock);
        m_presented.clear();
    }

    // After a seek into `entry` from the trip's first recording: waits until it plays and
    // shows pictures, and returns the first it showed, as the recording counts it. Playing
    // goes on there without a stop, so the frames count on from the recording left (its
    // kFrames); the pictures before are that recording's, on their way when the seek came.
    int FirstPictureOf(int entry) {
        const auto first = [&] {  // -1 while none came
            const std::vector<int64_t> shown = Presented();
            const auto found = std::find_if(shown.begin(), shown.end(),
                                            [](int64_t frame) { return frame >= kFrames; });
            return found == shown.end() ? -1 : static_cast<int>(*found - kFrames);
        };
        EXPECT_TRUE(test::SpinUntil(
            [&] { return engine().currentEntry() == entry && first() >= 0; }, 30000));
        return first();
    }

    std::vector<int64_t> Presented() {
        std::lock_guard lock(m_lock);
        return m_presented;
    }

    QTemporaryDir m_dir;
    QString m_card;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
    std::vector<int> m_entries;  // the trip's recordings in order
    std::mutex m_lock;
    std::vector<int64_t> m_presented;  // guarded by m_lock: channel-0 frames shown
    QStringList m_scripts;             // run in the map's page
};

TEST_F(TripWindow, TheSliderSpansTheTripAndASeekCrossesIntoTheRecordingSought) {
    PlayTrip();
    ASSERT_TRUE(trip().Active());
    EXPECT_EQ(slider().GetRangeMax(), 3 * kFrames);
    EXPECT_EQ(view()->Label(ControlId::Duration)->text(), QStringLiteral("/ 00:12"));
    // The event recording is marked over its frames.
    std::vector<std::pair<int, int>> events;
    for (int file = 0; file < 3; ++file) {
        const std::string name = view()->Cards()->CardEntry(m_entries[file])->name;
        if (name[16] == 'E') {
            events.emplace_back(file * kFrames, (file + 1) * kFrames);
        }
    }
    EXPECT_EQ(slider().Spans(), events);

    // Into the second recording.
    const int sought = kFrames + 2 * kFps;
    ForgetPictures();
    emit view()->seekSliderScrolled(CMySliderCtrl::SB_THUMBPOSITION, sought);
    test::Pump();
    EXPECT_EQ(FirstPictureOf(m_entries[1]), KeyFrameOfSeek(sought - kFrames));
    EXPECT_EQ(view()->Cards()->CurrentRow(), 2);
    // The slider and the elapsed time stay on the trip.
    EXPECT_EQ(slider().GetRangeMax(), 3 * kFrames);
    ASSERT_TRUE(test::SpinUntil([&] { return slider().GetPos() > sought; }));
    EXPECT_TRUE(view()->Label(ControlId::Elapsed)->text() >= QStringLiteral("00:06"))
        << view()->Label(ControlId::Elapsed)->text().toStdString();

    // A seek inside the recording playing is a seek, no new recording.
    emit view()->seekSliderScrolled(CMySliderCtrl::SB_THUMBPOSITION, kFrames + 10);
    test::Pump();
    EXPECT_EQ(engine().currentEntry(), m_entries[1]);

    // Its end: the next recording of the trip, the timeline goes on.
    emit view()->seekSliderScrolled(CMySliderCtrl::SB_THUMBPOSITION, 2 * kFrames - 5);
    ASSERT_TRUE(test::SpinUntil([&] { return engine().currentEntry() == m_entries[2]; }, 30000));
    ASSERT_TRUE(test::SpinUntil([&] { return slider().GetPos() > 2 * kFrames; }, 30000));
    EXPECT_TRUE(trip().Active());
    EXPECT_EQ(slider().GetRangeMax(), 3 * kFrames);
}

// The end of a recording of the trip: playing goes straight on into the next one, prepared
// on the side (no new play request, the decoder not restarted, its frames counting on),
// and the window follows it as it follows a play request: the list's row, the title, the
// slider on the trip.
TEST_F(TripWindow, PlaysAcrossABoundaryWithoutAStop) {
    PlayTrip();
    ASSERT_TRUE(test::SpinUntil([&] { return engine().preparedEntry() == m_entries[1]; }, 30000));
    const int seekSerial = static_cast<int>(engine().seekSerial());
    // Into the last second of the first recording (its last key frame).
    emit view()->seekSliderScrolled(CMySliderCtrl::SB_THUMBPOSITION, kFrames - 35);
    test::Pump();
    {
        std::lock_guard lock(m_lock);
        m_presented.clear();
    }
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            const std::vector<int64_t> shown = Presented();
            return !shown.empty() && shown.back() >= kFrames + 2 * kFps;
        },
        30000));
    EXPECT_EQ(engine().currentEntry(), m_entries[1]);
    EXPECT_TRUE(engine().decoderExists());
    EXPECT_EQ(engine().counters().recordings, 1);
    EXPECT_EQ(static_cast<int>(engine().seekSerial()), seekSerial + 1);  // the seek's only
    // The pictures went on from the first recording's last key frame into the second's,
    // in order, no frame twice.
    const std::vector<int64_t> shown = Presented();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), KeyFrameOfSeek(kFrames - 35));
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), kFrames - 1) != shown.end() ||
                std::find(shown.begin(), shown.end(), kFrames) != shown.end());

    // The window: the second recording's row, title and place on the trip's timeline.
    CardListPanel& panel = view()->Cards()->CardPanel();
    EXPECT_EQ(view()->Cards()->CurrentRow(), 2);
    EXPECT_EQ(panel.MarkedRow(), 2);
    const std::string name = view()->Cards()->CardEntry(m_entries[1])->name;
    EXPECT_EQ(view()->Label(ControlId::Title)->text().trimmed().toStdString(), name);
    EXPECT_TRUE(trip().Active());
    EXPECT_EQ(slider().GetRangeMax(), 3 * kFrames);
    EXPECT_GT(slider().GetPos(), kFrames + kFps);
    EXPECT_EQ(view()->Label(ControlId::Duration)->text(), QStringLiteral("/ 00:12"));
    // The third recording is prepared in turn.
    ASSERT_TRUE(test::SpinUntil([&] { return engine().preparedEntry() == m_entries[2]; }, 30000));
}

// A trip played on through its three recordings from the row the user chose: the list shows
// the recording playing with the playing look, one row at a time, and the user's selection
// stays the row chosen, so Backup copies that row and not the one playing.
TEST_F(TripWindow, PlayingOnMarksEachRecordingAndLeavesTheUsersSelection) {
    CardListPanel& panel = view()->Cards()->CardPanel();
    CReportCtrl& list = *panel.List();
    const QPoint chosen = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, chosen);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, chosen);
    ASSERT_TRUE(test::SpinUntil([&] { return Presented().size() > 3; }, 30000));
    ASSERT_EQ(engine().currentEntry(), m_entries[0]);
    EXPECT_EQ(panel.MarkedRow(), 1);
    for (int file = 1; file < 3; ++file) {
        SCOPED_TRACE(file);
        // Into the last second of the recording playing, its next one prepared: playing
        // goes on into the next without a play request.
        ASSERT_TRUE(test::SpinUntil(
            [&] { return engine().preparedEntry() == m_entries[static_cast<size_t>(file)]; },
            30000));
        emit view()->seekSliderScrolled(CMySliderCtrl::SB_THUMBPOSITION, file * kFrames - 35);
        ASSERT_TRUE(test::SpinUntil(
            [&] { return engine().currentEntry() == m_entries[static_cast<size_t>(file)]; },
            30000));
        test::Pump();
        EXPECT_EQ(panel.MarkedRow(), file + 1);
        EXPECT_EQ(view()->Cards()->CurrentRow(), file + 1);
    }
    EXPECT_EQ(engine().counters().recordings, 2);  // both went on without a stop
    EXPECT_EQ(list.GetSelectedItems(), (QVector<int>{1}));
    EXPECT_EQ(MarkSelectedRowsForBackup(list), 1);
}

TEST_F(TripWindow, AClickOnTheRouteSeeksToThatFix) {
    PlayTrip();
    ASSERT_TRUE(test::SpinUntil([&] { return trip().RecordingsRead() == 3; }, 30000));
    // A fix of the trip's second recording after its start, at its text record's frame
    // (not in its last second: a seek there finds no key frame after it).
    int fix = -1;
    std::optional<TripEntryTarget> target;
    for (int index = 0; const auto found = trip().TargetOfFix(index); ++index) {
        if (found->entry == m_entries[1] && found->frame < kFrames - kFps) {
            fix = index;
            target = found;
        }
    }
    ASSERT_GE(fix, 0);
    ASSERT_GT(target->frame, 0);
    // The page got the whole route (its scripts wait until it is ready), with the event's
    // fixes and the car on it.
    MapView& map = view()->Telemetry()->map();
    ASSERT_TRUE(test::SpinUntil([&] { return map.scriptReady(); }, 30000));
    const auto ran = [&](const QString& start) {
        return std::any_of(m_scripts.begin(), m_scripts.end(),
                           [&](const QString& script) { return script.startsWith(start); });
    };
    ASSERT_TRUE(test::SpinUntil([&] { return ran(QStringLiteral("ShowRouteFix(")); }));
    const int points = static_cast<int>(trip().Route().size());
    EXPECT_TRUE(std::any_of(m_scripts.begin(), m_scripts.end(), [&](const QString& script) {
        return script.startsWith(QStringLiteral("SetRoute([[")) && script.count(u'[') == points + 1;
    }));
    EXPECT_TRUE(ran(QStringLiteral("MarkRouteEvents([")));

    MapPageBridge* bridge = view()->Telemetry()->map().findChild<MapPageBridge*>();
    ASSERT_NE(bridge, nullptr);
    ForgetPictures();
    bridge->routeClicked(QJsonValue(fix));
    test::Pump();
    EXPECT_EQ(FirstPictureOf(m_entries[1]), KeyFrameOfSeek(target->frame));
}

TEST_F(TripWindow, TheGraphSpansTheTripAndAClickOnItSeeks) {
    PlayTrip();
    ASSERT_TRUE(test::SpinUntil([&] { return trip().RecordingsRead() == 3; }, 30000));
    TelemetryDisplay& display = view()->Telemetry()->display();
    const RetainedGraph& graph = view()->Telemetry()->graph().graph();
    ASSERT_TRUE(display.TripGraphShown());
    const TripGraphAxis axis = TripAxisOf(graph.panel());
    ASSERT_GT(axis.width, 100);
    const int64_t total = trip().FrameCount();
    ASSERT_EQ(total, 3 * kFrames);

    // The G lines run from the trip's first reading to the last one of its third recording.
    const TripGraphValues values = trip().GraphValues();
    ASSERT_FALSE(values.gValues.empty());
    const int64_t lastReading = values.gValues.back().frame;
    ASSERT_GE(lastReading, 2 * kFrames);
    int left = INT_MAX;
    int right = INT_MIN;
    for (const GraphSegment& segment : graph.segments()) {
        left = std::min({left, segment.from.x, segment.to.x});
        right = std::max({right, segment.from.x, segment.to.x});
    }
    EXPECT_EQ(left, axis.x0);
    EXPECT_EQ(right, TripGraphX(lastReading, total, axis));
    // The mark: in the first recording's part of the axis.
    ASSERT_TRUE(test::SpinUntil([&] { return graph.mark().has_value(); }));
    EXPECT_LT(graph.mark()->from.x, TripGraphX(kFrames, total, axis));

    // A click on the graph one second into the third recording, where no control lies.
    const int64_t sought = 2 * kFrames + kFps;
    const QPoint point(axis.x0 + static_cast<int>((sought * axis.width + total - 1) / total),
                       (graph.panel().top + graph.panel().bottom) / 2);
    ASSERT_EQ(view()->childAt(point), nullptr);
    const std::optional<TripEntryTarget> target =
        trip().TargetOfGraphX(point.x(), axis.x0, axis.width);
    ASSERT_TRUE(target);
    ASSERT_EQ(target->entry, m_entries[2]);
    ASSERT_LE(std::abs(target->frame - kFps), 1);
    ForgetPictures();
    QTest::mouseClick(view(), Qt::LeftButton, {}, point);
    test::Pump();
    EXPECT_EQ(FirstPictureOf(m_entries[2]), KeyFrameOfSeek(target->frame));
    EXPECT_EQ(view()->Cards()->CurrentRow(), 3);
    // The graph still spans the trip, its mark now in the third recording's part.
    EXPECT_TRUE(display.TripGraphShown());
    EXPECT_EQ(slider().GetRangeMax(), 3 * kFrames);
    ASSERT_TRUE(test::SpinUntil(
        [&] { return graph.mark() && graph.mark()->from.x >= TripGraphX(sought, total, axis); }));

    // Stopped: the trip's graph is gone, a click on the panel does nothing.
    view()->OnCommand(PlaybackCommand::Stop);
    test::Pump();
    EXPECT_FALSE(display.TripGraphShown());
    EXPECT_EQ(graph.mark(), std::nullopt);
    QTest::mouseClick(view(), Qt::LeftButton, {}, point);
    test::Pump();
    EXPECT_FALSE(engine().playing());
}

// A trip of damaged recordings (empty, cut short, an unfinished header, corrupt) after two
// sound ones, whose lengths the catalogue does not know or overstates: once the trip's
// recordings have been read, the slider spans the pictures they hold and the length label
// says so.
TEST(TripWindowOfDamagedFiles, TheSliderSpansThePicturesTheRecordingsHold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath(QStringLiteral("card"));
    ASSERT_TRUE(test::WriteCardgenCard(
        card, "--event 0 --drive 2 --park 0 --bad-files --seconds 2 --channels 1 --size 160x96"));
    Profile profile(dir.filePath(QStringLiteral("Kestro.conf")));
    const std::unique_ptr<CMainFrame> frame =
        test::OpenCardWindow(card, profile, [](CKestroUIView& view) {
            view.AttachCards();
            view.AttachTelemetry();
        });
    CKestroUIView* view = frame->View();
    CardListPanel& panel = view->Cards()->CardPanel();
    ASSERT_TRUE(
        test::SpinUntil([&] { return panel.RowCount() == 6 && panel.CardListReady(); }, 60000));
    ASSERT_TRUE(test::SpinUntil([&] { return !view->Boxes().AnyBoxShown(); }));
    panel.SetTripView(true);
    emit panel.ListViewChosen(true);
    ASSERT_TRUE(test::SpinUntil([&] { return panel.RowCount() == 7; }));
    ASSERT_TRUE(panel.IsTripRow(0));
    int64_t catalogueFrames = 0;
    for (int row = 1; row < 7; ++row) {
        catalogueFrames += int64_t{view->Cards()->CardEntry(panel.RowData(row))->durationSec} * 30;
    }

    PostWindowMessage(view, ListMessage::UM_PLAY_FROM_CARD, 0, panel.RowData(0));
    const TripTimelineState& trip = view->Now().Trip();
    ASSERT_TRUE(
        test::SpinUntil([&] { return trip.Active() && trip.RecordingsRead() == 6; }, 30000));
    test::Pump();
    EXPECT_NE(trip.FrameCount(), catalogueFrames);
    CMySliderCtrl& slider = *view->Slider(ControlId::Seek);
    EXPECT_EQ(slider.GetRangeMax(), trip.FrameCount());
    const int seconds = static_cast<int>(trip.FrameCount() / 30);
    EXPECT_EQ(view->Label(ControlId::Duration)->text(),
              QStringLiteral("/ 00:%1").arg(seconds, 2, 10, QLatin1Char('0')));
    view->OnCommand(ControlId::Stop);
}

}  // namespace
}  // namespace kestro
