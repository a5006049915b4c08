// The frame update, the full redraws and the commands of the speed and G-sensor display, on
// a real recording store, with the window, the map and the profile stood in for.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/playback_store.h"
#include "platform/profile.h"
#include "telemetry/graph_canvas.h"
#include "telemetry/graph_geometry.h"
#include "telemetry/speed_unit_setting.h"
#include "telemetry/telemetry_display.h"
#include "telemetry/trip_graph.h"
#include "tests/support/avi_fixture.h"
#include "tests/telemetry/comma_locale.h"
#include "tests/telemetry/telemetry_fakes.h"

namespace kestro {
namespace {

using test::AppendSensor3;
using test::AppendSensor6;
using test::AppendSentence;

const std::string kValid =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";  // 41 km/h, 25 mph
const std::string kVoid = "$GPRMC,,V,,,,,,,,,,N*53";
const std::string kOther = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kValidScript = "MessageReceived('48.117298,11.516666')";

// Counts the panels drawn besides keeping the graph.
class CountingGraph : public RetainedGraph {
  public:
    void DrawPanel(const GraphPanel& panel) override {
        ++panels;
        RetainedGraph::DrawPanel(panel);
    }
    int panels = 0;
};

GraphSegment Line(GraphPen pen, int x0, int y0, int x1, int y1) {
    return {pen, {x0, y0}, {x1, y1}};
}

class TelemetryDisplayTest : public testing::Test {
  protected:
    // The display reads the unit at construction: tests set `unit` before the first use.
    TelemetryDisplay& display() {
        if (!m_display) {
            m_display = std::make_unique<TelemetryDisplay>(records, host, map, unit, graph);
            m_display->OnGraphRefresh();  // the decoder thread's start
        }
        return *m_display;
    }
    int32_t sensorIndex() {
        std::lock_guard guard(lock);
        return store.m_sensorReadIndex;
    }
    int32_t textIndex() {
        std::lock_guard guard(lock);
        return store.m_textReadIndex;
    }
    // Frame updates for frames `first` .. `last`.
    void Play(int first, int last) {
        for (int frame = first; frame <= last; ++frame) {
            display().OnTelemetry(frame);
        }
    }
    std::vector<GraphSegment> SpeedSegments() const {
        std::vector<GraphSegment> result;
        for (const GraphSegment& segment : graph.segments()) {
            if (segment.pen == GraphPen::Speed) {
                result.push_back(segment);
            }
        }
        return result;
    }

    PlaybackStore records;
    std::mutex& lock = records.lock;
    RecordingStore& store = records.current;
    test::FakeTelemetryHost host;
    test::FakeMap map;
    test::MemorySpeedUnit unit;
    CountingGraph graph;
    std::unique_ptr<TelemetryDisplay> m_display;
};

TEST_F(TelemetryDisplayTest, PanelGeometryAndOrigin) {
    display();
    ASSERT_TRUE(graph.hasPanel());
    EXPECT_EQ(graph.panel(), (GraphPanel{125, 590, 910, 650, 620}));
    EXPECT_EQ(display().graphOrigin(), (GraphPoint{125, 620}));
    host.width = 800;
    host.bottom = 500;
    display().DrawGraphPanel();
    EXPECT_EQ(graph.panel(), (GraphPanel{125, 370, 430, 430, 400}));
    EXPECT_EQ(display().graphOrigin(), (GraphPoint{125, 400}));
}

// Elapsed time, and when the update goes on past it (a known length, a positive frame).
TEST_F(TelemetryDisplayTest, ElapsedTimeAndWhenTheUpdateGoesOn) {
    struct Case {
        const char* name;
        int frameRate;
        TelemetryLists lists;
        int duration;  // of card entry 0
        int frame;
        const char* elapsed;
        bool goesOn;  // consumes the due samples and posts the slider position
    };
    const Case cases[] = {
        {"frame 90 at 30", 30, {0, 0, true, false, false, false, 0}, 60, 90, "00:03", true},
        {"frame 1800 at 30", 30, {0, 0, true, false, false, false, 0}, 60, 1800, "01:00", true},
        {"frame 90 at 25", 25, {0, 0, true, false, false, false, 0}, 60, 90, "00:03", true},
        {"no frame rate", 0, {0, 0, true, false, false, false, 0}, 60, 90, "00:00", true},
        {"two hours", 30, {0, 0, true, false, false, false, 0}, 60, 216000, "120:00", true},
        {"card list not ready", 30, {0, 0, false, true, false, false, 0}, 60, 90, "00:03", false},
        {"card entry without length",
         30,
         {0, 0, true, false, false, false, 0},
         0,
         90,
         "00:03",
         false},
        {"frame 0", 30, {0, 0, true, false, false, false, 0}, 60, 0, "00:00", false},
        {"PC list, listing complete",
         30,
         {1, 1, false, true, false, false, 60},
         0,
         90,
         "00:03",
         true},
        {"PC list, card list ready",
         30,
         {1, 1, true, false, false, false, 60},
         0,
         90,
         "00:03",
         true},
        {"PC list, neither list ready",
         30,
         {1, 1, false, false, false, false, 60},
         0,
         90,
         "00:03",
         false},
        {"PC file without length",
         30,
         {1, 1, false, true, false, false, 0},
         60,
         90,
         "00:03",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackStore freshRecords;
        RecordingStore& freshStore = freshRecords.current;
        test::FakeTelemetryHost freshHost;
        freshHost.frameRate = c.frameRate;
        freshHost.lists = c.lists;
        freshHost.durations = {{0, c.duration}};
        AppendSensor6(freshStore, 0.5f, 0.0f, 0.0f);
        AppendSentence(freshStore, kValid);
        TelemetryDisplay subject(freshRecords, freshHost, map, unit, graph);
        subject.OnGraphRefresh();
        EXPECT_EQ(subject.OnTelemetry(c.frame), 1);
        EXPECT_EQ(freshHost.Label(test::kElapsedLabel), c.elapsed);
        EXPECT_EQ(freshHost.seekPositions,
                  c.goesOn ? std::vector<int>{c.frame} : std::vector<int>{});
        std::lock_guard guard(lock);
        EXPECT_EQ(freshStore.m_sensorReadIndex, c.goesOn ? 1 : 0);
        EXPECT_EQ(freshStore.m_textReadIndex, c.goesOn ? 1 : 0);
    }
}

TEST_F(TelemetryDisplayTest, EachUpdateConsumesAtMostOneElementOfEachList) {
    for (int i = 0; i < 5; ++i) {
        AppendSensor6(store, 0.1f * i, 0.0f, 0.0f);  // stamps 0, 3, 6, 9, 12
    }
    AppendSentence(store, kValid);  // stamps 0, 30
    AppendSentence(store, kValid);
    struct Step {
        int frame;
        int32_t sensorIndex;
        int32_t textIndex;
    };
    const Step steps[] = {{1, 1, 1},   {2, 1, 1},   {3, 2, 1},  {100, 3, 2},
                          {100, 4, 2}, {100, 5, 2}, {100, 5, 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "frame " << step.frame);
        display().OnTelemetry(step.frame);
        EXPECT_EQ(sensorIndex(), step.sensorIndex);
        EXPECT_EQ(textIndex(), step.textIndex);
    }
    EXPECT_EQ(host.seekPositions, (std::vector<int>{1, 2, 3, 100, 100, 100, 100}));
}

TEST_F(TelemetryDisplayTest, GSensorLinesAndLabels) {
    AppendSensor6(store, 0.05f, -1.2f, 0.0f);
    AppendSensor6(store, 1.0f, -1.0f, 0.0f);
    AppendSensor6(store, 2.0f, 0.5f, -0.05f);

    display().OnTelemetry(1);  // index 0: remembered, not drawn
    EXPECT_EQ(host.Label(test::kGxLabel), "+0.05");
    EXPECT_EQ(host.Label(test::kGxLabel + 1), "-1.20");
    EXPECT_EQ(host.Label(test::kGxLabel + 2), "+0.00");
    EXPECT_TRUE(graph.segments().empty());
    EXPECT_EQ(display().gPrevPoint(0), (GraphPoint{125, 618}));
    EXPECT_EQ(display().gPrevPoint(1), (GraphPoint{125, 637}));
    EXPECT_EQ(display().gPrevPoint(2), (GraphPoint{125, 619}));

    display().OnTelemetry(3);  // index 1 at x = 1 x 784 / 600 + 125
    EXPECT_EQ(host.Label(test::kGxLabel), "+1.00");
    EXPECT_EQ(host.Label(test::kGxLabel + 1), "-1.00");
    display().OnTelemetry(6);  // index 2 at x = 2 x 784 / 600 + 125
    EXPECT_EQ(host.Label(test::kGxLabel + 2), "-0.05");

    const std::vector<GraphSegment> expected = {
        // The Z axis stays on its line (619 to 619 is a real segment, x moves).
        Line(GraphPen::XAxis, 125, 618, 126, 604), Line(GraphPen::YAxis, 125, 637, 126, 634),
        Line(GraphPen::ZAxis, 125, 619, 126, 619), Line(GraphPen::XAxis, 126, 604, 127, 589),
        Line(GraphPen::YAxis, 126, 634, 127, 612), Line(GraphPen::ZAxis, 126, 619, 127, 620),
    };
    EXPECT_EQ(graph.segments(), expected);
}

TEST_F(TelemetryDisplayTest, ThreeAxisCountsShowAtSixtyFourPerG) {
    AppendSensor3(store, 64, -64, 14);
    AppendSensor3(store, 128, 0, -32);
    display().OnTelemetry(1);
    EXPECT_EQ(host.Label(test::kGxLabel), "+1.00");
    EXPECT_EQ(host.Label(test::kGxLabel + 1), "-1.00");
    EXPECT_EQ(host.Label(test::kGxLabel + 2), "+0.22");
    EXPECT_EQ(display().gPrevPoint(0), (GraphPoint{125, 604}));
    EXPECT_EQ(display().gPrevPoint(1), (GraphPoint{125, 634}));
    display().OnTelemetry(3);
    EXPECT_EQ(host.Label(test::kGxLabel), "+2.00");
    EXPECT_EQ(host.Label(test::kGxLabel + 2), "-0.50");
}

// Points beyond the right end of the panel are not drawn and leave the labels, but the read
// index still moves on.
TEST_F(TelemetryDisplayTest, PointsPastThePanelAreSkippedButConsumed) {
    host.durations = {{0, 1}};  // N = 10: index 10 at x = 909, index 11 at x = 987
    for (int i = 0; i < 12; ++i) {
        AppendSensor6(store, 0.1f * static_cast<float>(i), 0.0f, 0.0f);
    }
    Play(1, 31);  // stamps 0 .. 30: indexes 0 .. 10
    EXPECT_EQ(sensorIndex(), 11);
    EXPECT_EQ(host.Label(test::kGxLabel), "+1.00");
    ASSERT_FALSE(graph.segments().empty());
    EXPECT_EQ(graph.segments().back().to.x, 909);
    const size_t drawn = graph.segments().size();
    Play(32, 40);
    EXPECT_EQ(sensorIndex(), 12);
    EXPECT_EQ(host.Label(test::kGxLabel), "+1.00");
    EXPECT_EQ(graph.segments().size(), drawn);
}

TEST_F(TelemetryDisplayTest, SpeedLabelAndMapFollowValidFixesOnly) {
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    AppendSentence(store, kVoid);
    AppendSentence(store, kOther);
    AppendSentence(store, kValid);
    AppendSentence(store, kVoid);

    display().OnTelemetry(1);  // V
    EXPECT_EQ(host.Label(test::kSpeedLabel), "(unset)");
    EXPECT_FALSE(map.shown);
    display().OnTelemetry(30);  // not RMC
    EXPECT_EQ(host.Label(test::kSpeedLabel), "(unset)");
    EXPECT_TRUE(map.scripts.empty());
    display().OnTelemetry(60);  // A
    EXPECT_EQ(host.Label(test::kSpeedLabel), "41");
    EXPECT_TRUE(map.shown);
    EXPECT_EQ(map.scripts, std::vector<std::string>{kValidScript});
    display().OnTelemetry(90);  // V again: label and map keep the last fix
    EXPECT_EQ(host.Label(test::kSpeedLabel), "41");
    EXPECT_EQ(map.scripts.size(), 1u);
    EXPECT_EQ(map.shows, 1);
    EXPECT_EQ(textIndex(), 4);
}

TEST_F(TelemetryDisplayTest, RecordingWithoutGSensorShowsNeitherSpeedNorMap) {
    AppendSentence(store, kValid);
    AppendSentence(store, kValid);
    Play(1, 60);
    EXPECT_EQ(host.Label(test::kSpeedLabel), "(unset)");
    EXPECT_FALSE(map.shown);
    EXPECT_TRUE(map.scripts.empty());
    EXPECT_EQ(textIndex(), 0);
    EXPECT_EQ(host.Label(test::kElapsedLabel), "00:02");
}

TEST_F(TelemetryDisplayTest, SpeedInKmhAndMph) {
    struct Case {
        int unitKmh;
        const char* label;
        int y;
    };
    for (const Case& c : {Case{1, "41", 637}, Case{0, "25", 641}}) {
        SCOPED_TRACE(c.label);
        PlaybackStore freshRecords;
        RecordingStore& freshStore = freshRecords.current;
        test::FakeTelemetryHost freshHost;
        test::MemorySpeedUnit freshUnit(c.unitKmh);
        RetainedGraph freshGraph;
        AppendSensor6(freshStore, 0.0f, 0.0f, 0.0f);
        AppendSentence(freshStore, kValid);
        TelemetryDisplay subject(freshRecords, freshHost, map, freshUnit, freshGraph);
        subject.OnGraphModeCommand();  // speed graph (draws the panel)
        subject.OnTelemetry(1);
        EXPECT_EQ(freshHost.Label(test::kSpeedLabel), c.label);
        EXPECT_EQ(subject.speedPrevPoint(), (GraphPoint{125, c.y}));
    }
}

// In speed mode a "V" fix moves the pen to the zero-speed level without drawing, so the next
// valid point is joined from there. The very first line of the program's life starts at its
// second valid point.
TEST_F(TelemetryDisplayTest, SpeedLineWithLostFix) {
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    for (const std::string& sentence : {kValid, kValid, kVoid, kValid, kOther, kValid}) {
        AppendSentence(store, sentence);
    }
    display().OnGraphModeCommand();
    EXPECT_FALSE(display().speedLineStarted());
    for (int frame : {1, 30}) {
        display().OnTelemetry(frame);
    }
    EXPECT_TRUE(display().speedLineStarted());
    EXPECT_TRUE(SpeedSegments().empty());
    display().OnTelemetry(60);  // V at index 2
    EXPECT_EQ(display().speedPrevPoint(), (GraphPoint{151, 649}));
    for (int frame : {90, 120, 150}) {
        display().OnTelemetry(frame);
    }
    // x = index x 784 / 60 + 125: 151 (2), 164 (3), 190 (5).
    const std::vector<GraphSegment> expected = {Line(GraphPen::Speed, 151, 649, 164, 637),
                                                Line(GraphPen::Speed, 164, 637, 190, 637)};
    EXPECT_EQ(SpeedSegments(), expected);
    EXPECT_EQ(map.scripts.size(), 4u);
}

// A full G redraw draws exactly what playback drew, given the same span.
TEST_F(TelemetryDisplayTest, GSensorRedrawMatchesPlayback) {
    host.lists.listingComplete = true;  // card tab, lists idle, card present: 10 x duration
    for (int i = 0; i < 9; ++i) {
        AppendSensor6(store, 0.25f * static_cast<float>(i % 5) - 0.5f, 1.5f - 0.3f * i,
                      0.1f * static_cast<float>(i));
    }
    Play(1, 19);  // indexes 0 .. 6
    ASSERT_EQ(sensorIndex(), 7);
    const std::vector<GraphSegment> played = graph.segments();
    ASSERT_EQ(played.size(), 18u);
    const int panels = graph.panels;
    display().RedrawAfterSeek();
    EXPECT_EQ(graph.panels, panels + 1);
    EXPECT_EQ(graph.segments(), played);
}

// The span of a full redraw: the last of seven G samples (index 6) ends at
// x = 6 x 784 / N + 125.
TEST_F(TelemetryDisplayTest, RedrawSpanByListState) {
    struct Case {
        const char* name;
        TelemetryLists lists;
        int duration;  // of card entry `currentItem`
        int lastX;     // -1: no redraw at all
    };
    const Case cases[] = {
        {"PC tab: 10 x the file's seconds", {0, 1, true, true, false, false, 30}, 60, 140},
        {"PC tab without length", {0, 1, true, true, false, false, 0}, 60, 203},
        {"card tab, PC listing incomplete", {0, 0, true, false, false, false, 0}, 60, 203},
        {"card tab, lists idle, no card", {0, 0, true, true, false, true, 0}, 60, -1},
        {"card tab, lists busy, no card", {0, 0, true, true, true, true, 0}, 60, 132},
        {"card tab, card entry", {0, 0, true, true, false, false, 0}, 60, 132},
        {"card entry without length", {0, 0, true, true, false, false, 0}, 0, 203},
    };
    for (int i = 0; i < 7; ++i) {
        AppendSensor6(store, 0.0f, 0.0f, 0.1f * static_cast<float>(i));
    }
    Play(1, 19);
    ASSERT_EQ(sensorIndex(), 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.lists = c.lists;
        host.durations = {{0, c.duration}};
        display().RedrawAfterSeek();
        if (c.lastX < 0) {
            EXPECT_TRUE(graph.segments().empty());
        } else {
            ASSERT_EQ(graph.segments().size(), 18u);
            EXPECT_EQ(graph.segments().back().to.x, c.lastX);
        }
    }
}

// The speed redraw uses every sentence, in km/h whatever its status; a layout after a unit
// change shows km/h heights while new points continue in mph.
TEST_F(TelemetryDisplayTest, SpeedRedrawAndUnitChange) {
    host.lists.listingComplete = true;
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    for (const std::string& sentence : {kValid, kVoid, kOther, kValid, kValid}) {
        AppendSentence(store, sentence);
    }
    display().OnGraphModeCommand();
    for (int frame : {1, 30, 60, 90}) {
        display().OnTelemetry(frame);
    }
    display().RedrawAfterSeek();
    const std::vector<GraphSegment> redrawn = {Line(GraphPen::Speed, 125, 637, 138, 649),
                                               Line(GraphPen::Speed, 138, 649, 151, 649),
                                               Line(GraphPen::Speed, 151, 649, 164, 637)};
    EXPECT_EQ(SpeedSegments(), redrawn);

    display().OnSpeedUnitCommand();  // mph from the next fix on
    EXPECT_EQ(host.Label(test::kSpeedLabel), "41");
    display().OnLayout();
    EXPECT_EQ(SpeedSegments(), redrawn);  // still km/h heights
    display().OnTelemetry(120);           // index 4 in mph: 25 -> y 641
    EXPECT_EQ(host.Label(test::kSpeedLabel), "25");
    ASSERT_EQ(SpeedSegments().size(), 4u);
    EXPECT_EQ(SpeedSegments().back(), Line(GraphPen::Speed, 164, 637, 177, 641));
}

TEST_F(TelemetryDisplayTest, GraphModeCommandSwitchesPicturesLabelAndClearsPanel) {
    struct Step {
        uint8_t mode;
        const char* scale;
    };
    const Step steps[] = {{1, "100"}, {0, "0"}, {1, "100"}};
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    AppendSensor6(store, 1.0f, 1.0f, 1.0f);
    Play(1, 3);
    ASSERT_FALSE(graph.segments().empty());
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.mode));
        const int panels = graph.panels;
        display().OnGraphModeCommand();
        EXPECT_EQ(display().graphMode(), step.mode);
        ASSERT_FALSE(host.graphModeShown.empty());
        EXPECT_EQ(host.graphModeShown.back(), step.mode);
        EXPECT_EQ(host.Label(test::kScaleLabel), step.scale);
        EXPECT_EQ(graph.panels, panels + 1);
        EXPECT_TRUE(graph.segments().empty());
    }
}

// After toggling away and back, the graph resumes at the current position, joined to the
// point remembered for the mode.
TEST_F(TelemetryDisplayTest, GraphResumesAfterModeToggle) {
    for (int i = 0; i < 4; ++i) {
        AppendSensor6(store, 0.5f * static_cast<float>(i), 0.0f, 0.0f);
    }
    Play(1, 6);  // indexes 0 .. 2
    const GraphPoint remembered = display().gPrevPoint(0);
    display().OnGraphModeCommand();
    display().OnGraphModeCommand();
    ASSERT_TRUE(graph.segments().empty());
    display().OnTelemetry(9);  // index 3
    ASSERT_EQ(graph.segments().size(), 3u);
    EXPECT_EQ(graph.segments()[0].from, remembered);
}

TEST_F(TelemetryDisplayTest, UnitCommandWritesProfileAndPictures) {
    for (const uint8_t kmh : {0, 1}) {
        display().OnSpeedUnitCommand();
        EXPECT_EQ(display().speedUnitKmh(), kmh);
        ASSERT_FALSE(host.speedUnitShown.empty());
        EXPECT_EQ(host.speedUnitShown.back(), kmh);
        EXPECT_EQ(host.Label(test::kScaleLabel), "0");
    }
    EXPECT_EQ(unit.writes, (std::vector<int>{0, 1}));
    display().OnGraphModeCommand();
    display().OnSpeedUnitCommand();
    EXPECT_EQ(host.Label(test::kScaleLabel), "100");
}

TEST_F(TelemetryDisplayTest, InitialStateFromProfile) {
    unit.value = 0;
    display().ShowInitialState();
    EXPECT_EQ(display().speedUnitKmh(), 0);
    EXPECT_EQ(display().graphMode(), 0);
    EXPECT_EQ(host.speedUnitShown, (std::vector<uint8_t>{0}));
    EXPECT_EQ(host.graphModeShown, (std::vector<uint8_t>{0}));
    EXPECT_EQ(host.Label(test::kScaleLabel), "0");
}

TEST(ProfileSpeedUnitSetting, ReadsIntWritesIntAnyCase) {
    test::TempDir dir;
    struct Case {
        const char* contents;
        int expected;
    };
    const Case cases[] = {{"", 1},
                          {"[Int]\nm_gps_speed_unit_km=0\n", 0},
                          {"[int]\nm_gps_speed_unit_km=0\n", 0},
                          {"[Int]\nm_gps_speed_unit_km=5\n", 1},
                          {"[Int]\nm_gps_speed_unit_km=km\n", 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        // A file of its own per case: the settings layer caches files by name and time.
        const QString path =
            QString::fromStdString(dir.file("case" + std::to_string(n++) + ".conf"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        Profile profile(path);
        ProfileSpeedUnitSetting setting(profile);
        EXPECT_EQ(setting.ReadSpeedUnitKmh(), c.expected);
    }
    const QString path = QString::fromStdString(dir.file("written.conf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Int]\nm_gps_speed_unit_km=1\n");
    }
    {
        Profile profile(path);
        ProfileSpeedUnitSetting setting(profile);
        setting.WriteSpeedUnitKmh(0);  // to section "int": the same section as "Int"
    }
    Profile reread(path);
    EXPECT_EQ(ProfileSpeedUnitSetting(reread).ReadSpeedUnitKmh(), 0);
    EXPECT_EQ(reread.GetInt(QStringLiteral("INT"), QStringLiteral("m_gps_speed_unit_km"), 7), 0);
}

TEST_F(TelemetryDisplayTest, LayoutRedrawsOnceMoreAtTheNextFrame) {
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    display().OnLayout();
    EXPECT_TRUE(display().graphRelayout());
    const int panels = graph.panels;
    display().OnTelemetry(1);
    EXPECT_EQ(host.playingLooks, 1);
    EXPECT_FALSE(display().graphRelayout());
    EXPECT_EQ(graph.panels, panels + 1);
    display().OnTelemetry(2);
    EXPECT_EQ(host.playingLooks, 1);
    EXPECT_EQ(graph.panels, panels + 1);
}

TEST_F(TelemetryDisplayTest, ChosenItemRedrawsAtTheFirstFrame) {
    AppendSensor6(store, 0.0f, 0.0f, 0.0f);
    display();
    host.itemChosen = true;
    const int panels = graph.panels;
    display().OnTelemetry(1);
    EXPECT_EQ(graph.panels, panels + 1);
    EXPECT_FALSE(host.itemChosen);
    display().OnTelemetry(2);
    EXPECT_EQ(graph.panels, panels + 1);
}

TEST_F(TelemetryDisplayTest, NothingWhileClosing) {
    AppendSensor6(store, 0.5f, 0.0f, 0.0f);
    AppendSensor6(store, 0.5f, 0.0f, 0.0f);
    AppendSentence(store, kValid);
    Play(1, 1);
    host.closing = true;
    host.labels.clear();
    const std::vector<GraphSegment> before = graph.segments();
    EXPECT_EQ(display().OnTelemetry(3), 0);
    EXPECT_TRUE(host.labels.empty());
    EXPECT_EQ(sensorIndex(), 1);
    EXPECT_EQ(host.seekPositions, std::vector<int>{1});
    display().RedrawGSensorGraph();
    display().RedrawSpeedGraph();
    EXPECT_EQ(graph.segments(), before);
}

TEST_F(TelemetryDisplayTest, ChoosingARecordingClearsAShownMap) {
    host.labels[test::kSpeedLabel] = "41";
    display().OnPlayItem();
    EXPECT_EQ(host.Label(test::kSpeedLabel), "0");
    EXPECT_TRUE(map.scripts.empty());
    map.shown = true;
    display().OnPlayItem();
    EXPECT_EQ(map.scripts, std::vector<std::string>{"MessageReceived('-1,-1')"});
}

TEST_F(TelemetryDisplayTest, TextsDoNotFollowTheLocale) {
    test::CommaLocale locale;
    ASSERT_TRUE(locale.active()) << "no comma-decimal locale could be set";
    AppendSensor6(store, 0.05f, -1.2f, 0.0f);
    AppendSentence(store, kValid);
    display().OnTelemetry(1);
    EXPECT_EQ(host.Label(test::kGxLabel), "+0.05");
    EXPECT_EQ(host.Label(test::kGxLabel + 1), "-1.20");
    EXPECT_EQ(host.Label(test::kSpeedLabel), "41");
    EXPECT_EQ(map.scripts, std::vector<std::string>{kValidScript});
}

// The graph over a trip of 78,500 frames on the panel's 785 pixels (100 frames a pixel),
// with a G reading every 3 frames: a few points a column, the extremes kept, the mark at the
// moment playing; the recording's frame updates change the labels only. Ending the trip
// graph brings the recording's graph back.
TEST_F(TelemetryDisplayTest, TripGraphSpansTheTripWithTheMomentMarked) {
    host.lists.listingComplete = true;
    AppendSensor6(store, 0.05f, -1.2f, 0.0f);
    AppendSensor6(store, 1.0f, -1.0f, 0.0f);
    AppendSensor6(store, 2.0f, 0.5f, -0.05f);
    TripGraphValues values;
    values.frameCount = 78500;
    for (int64_t frame = 0; frame < values.frameCount; frame += 3) {
        // A hard jolt in the column of x 425 (frames 30,000 .. 30,099), the rest at rest.
        const float x = frame == 30003 ? 2.0f : frame == 30006 ? -2.0f : 0.0f;
        values.gValues.push_back({frame, {x, 0.0f, 1.0f}});
    }
    display();
    const int panels = graph.panels;
    display().ShowTripGraph(values);
    EXPECT_EQ(graph.panels, panels + 1);
    EXPECT_TRUE(display().TripGraphShown());
    const std::vector<GraphSegment> trip = graph.segments();
    EXPECT_LE(trip.size(), 3u * 4 * 785);
    int left = 10000;
    int right = 0;
    bool highest = false;
    bool lowest = false;
    for (const GraphSegment& segment : trip) {
        left = std::min({left, segment.from.x, segment.to.x});
        right = std::max({right, segment.from.x, segment.to.x});
        if (segment.pen == GraphPen::XAxis) {
            highest |= segment.to == GraphPoint{425, GValueY(2.0f, 620)};
            lowest |= segment.to == GraphPoint{425, GValueY(-2.0f, 620)};
        }
    }
    EXPECT_EQ(left, 125);
    EXPECT_EQ(right, 909);  // frame 78,498
    EXPECT_TRUE(highest);
    EXPECT_TRUE(lowest);

    Play(1, 6);  // the recording's readings: labels, no lines
    EXPECT_EQ(host.Label(test::kGxLabel), "+2.00");
    EXPECT_EQ(graph.segments(), trip);

    display().ShowTripPosition(30050);
    EXPECT_EQ(graph.mark(), Line(GraphPen::Position, 425, 590, 425, 649));
    display().RedrawAfterSeek();  // a seek: the trip and the mark again
    EXPECT_EQ(graph.segments(), trip);
    EXPECT_EQ(graph.mark(), Line(GraphPen::Position, 425, 590, 425, 649));
    display().ShowTripPosition(0);
    EXPECT_EQ(graph.mark(), Line(GraphPen::Position, 125, 590, 125, 649));

    // Presses: on the band only (right and bottom edges excluded).
    EXPECT_EQ(display().TripAxisAt({425, 600}), (TripGraphAxis{125, 785}));
    EXPECT_EQ(display().TripAxisAt({125, 590}), (TripGraphAxis{125, 785}));
    EXPECT_EQ(display().TripAxisAt({124, 600}), std::nullopt);
    EXPECT_EQ(display().TripAxisAt({910, 600}), std::nullopt);
    EXPECT_EQ(display().TripAxisAt({425, 650}), std::nullopt);

    display().EndTripGraph();
    EXPECT_FALSE(display().TripGraphShown());
    EXPECT_EQ(display().TripAxisAt({425, 600}), std::nullopt);
    EXPECT_EQ(graph.mark(), std::nullopt);
    EXPECT_EQ(graph.segments().size(), 6u);  // the recording's three readings again
    display().EndTripGraph();                // none shown: nothing drawn
    EXPECT_EQ(graph.segments().size(), 6u);
}

// The trip's speeds as playback draws them: a lost fix breaks the line, the next valid speed
// joined from the level of speed 0; the unit command draws them again in mph.
TEST_F(TelemetryDisplayTest, TripSpeedGraphWithALostFixAndBothUnits) {
    TripGraphValues values;
    values.frameCount = 785 * 30;  // 30 frames a pixel
    values.speeds = {{0, 90.0f, true},
                     {300, 40.0f, true},
                     {600, 0.0f, false},
                     {900, 70.0f, true},
                     {785 * 30, 10.0f, true}};  // the last past the end
    display().OnGraphModeCommand();
    display().ShowTripGraph(values);
    const auto y = [](int speed) { return SpeedY(speed, 620); };
    std::vector<GraphSegment> expected = {Line(GraphPen::Speed, 125, y(90), 135, y(40)),
                                          Line(GraphPen::Speed, 145, 649, 155, y(70))};
    EXPECT_EQ(graph.segments(), expected);
    display().OnSpeedUnitCommand();  // mph: 55, 24, 43
    expected = {Line(GraphPen::Speed, 125, y(55), 135, y(24)),
                Line(GraphPen::Speed, 145, 649, 155, y(43))};
    EXPECT_EQ(graph.segments(), expected);
    display().OnGraphModeCommand();  // the G graph of the trip: no readings, no lines
    EXPECT_TRUE(graph.segments().empty());
}

}  // namespace
}  // namespace kestro
