// The trip timeline of the recording playing on a card written by cardgen with two drives:
// the trip's frames and the recording and frame of a trip frame, a graph point and a fix,
// against the catalogue's lengths and the manifests' GPS sentences (the frame of the n-th
// text record is 30 n, as the recording store stamps it); the speeds and G-sensor readings
// of the graphs over the trip against the manifests' records (the n-th G-sensor record at
// frame 3 n).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/camera_card.h"
#include "catalogue/catalogue.h"
#include "platform/drives.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"
#include "trips/trip_timeline_state.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 30;     // cardgen's frame rate
constexpr int kSeconds = 4;  // every third recording has no fix in its first two
constexpr int kFrames = kFps * kSeconds;

// The valid fixes the manifest of a recording lists: the frame of each and its latitude.
struct ManifestFix {
    int frame = 0;
    double latitude = 0;
};

std::vector<ManifestFix> ManifestFixes(const fs::path& recording) {
    std::ifstream in(recording.parent_path() / ".manifest" /
                     (recording.filename().string() + ".txt"));
    std::vector<ManifestFix> fixes;
    std::string line;
    int texts = 0;
    while (std::getline(in, line)) {
        if (line.rfind("text ", 0) != 0) {
            continue;
        }
        const int frame = 30 * texts++;
        std::vector<std::string> fields;
        std::stringstream sentence(line.substr(5));
        for (std::string field; std::getline(sentence, field, ',');) {
            fields.push_back(field);
        }
        if (fields.size() > 4 && fields[0].find("RMC") != std::string::npos && fields[2] == "A") {
            const double value = std::stod(fields[3]);
            const double degrees = std::floor(value / 100) + std::fmod(value, 100) / 60;
            fixes.push_back({frame, fields[4] == "S" ? -degrees : degrees});
        }
    }
    return fixes;
}

// What the graphs over the trip show of a recording, from its manifest: the RMC sentences
// with status A or V (speed in km/h) and every G-sensor record (3-axis counts of 1/64 g, or
// the first three values of a 6-axis record), each at the frame its record is stamped with.
struct ManifestReadings {
    std::vector<SpeedReading> speeds;
    std::vector<GReading> gValues;
};

ManifestReadings ManifestGraphReadings(const fs::path& recording) {
    std::ifstream in(recording.parent_path() / ".manifest" /
                     (recording.filename().string() + ".txt"));
    ManifestReadings readings;
    std::string line;
    int texts = 0;
    int sensors = 0;
    while (std::getline(in, line)) {
        std::stringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "sensor" || kind == "sensor6") {
            GReading reading{3 * sensors++, {}};
            for (float& g : reading.g) {
                double value = 0;
                words >> value;
                g = static_cast<float>(kind == "sensor" ? value / 64 : value);
            }
            readings.gValues.push_back(reading);
        } else if (kind == "text") {
            const int frame = 30 * texts++;
            std::vector<std::string> fields;
            std::stringstream sentence(line.substr(5));
            for (std::string field; std::getline(sentence, field, ',');) {
                fields.push_back(field);
            }
            if (fields.size() > 7 && fields[0].find("RMC") != std::string::npos &&
                (fields[2] == "A" || fields[2] == "V")) {
                const double knots = fields[7].empty() ? 0 : std::stod(fields[7]);
                readings.speeds.push_back(
                    {frame, static_cast<float>(knots * 1.852), fields[2] == "A"});
            }
        }
    }
    return readings;
}

class TripTimelineTest : public testing::Test {
  protected:
    void SetUp() override {
        m_card = m_dir.file("card");
        ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen '" + m_card +
                               "' --event 2 --drive 4 --park 2 --trips 2 --seconds 4" +
                               " --size 80x32 --channels 1 --jobs 2 >/dev/null")
                                  .c_str()),
                  0);
        DriveListOptions options;
        options.mountInfoPath = "/dev/null";
        options.cardFolders = {m_card};
        DriveList drives(options);
        CardDiscovery cards([&] { return drives.Drives(); });
        ASSERT_EQ(cards.ScanDrives().count, 1);
        ASSERT_TRUE(m_catalogue.BuildCatalogue(cards.Selection()).listed);
        ASSERT_EQ(m_catalogue.Trips().size(), 3u);  // two drives of three, one parking period
        m_entries = m_catalogue.TripEntries(0);
        ASSERT_EQ(m_entries.size(), 3u);
    }

    std::string Name(int entry) const { return m_catalogue.Entry(entry)->name; }
    fs::path Path(int entry) const { return *m_catalogue.FindEntryPath(*m_catalogue.Entry(entry)); }

    test::TempDir m_dir;
    std::string m_card;
    CardCatalogue m_catalogue;
    std::vector<int> m_entries;  // the first drive's
};

TEST_F(TripTimelineTest, FramesAndTargetsOfTheFirstDrive) {
    TripTimelineState state;
    state.Follow(m_catalogue.TripPlanOf(m_entries[1]), kFps);
    ASSERT_TRUE(state.Active());
    EXPECT_EQ(state.Entries(), m_entries);
    EXPECT_EQ(state.FrameCount(), 3 * kFrames);

    const auto at = [&](int file, int frame) { return TripEntryTarget{m_entries[file], frame}; };
    const struct {
        int64_t tripFrame;
        TripEntryTarget target;
    } frames[] = {{-5, at(0, 0)},
                  {0, at(0, 0)},
                  {kFrames - 1, at(0, kFrames - 1)},
                  {kFrames, at(1, 0)},
                  {kFrames + 45, at(1, 45)},
                  {3 * kFrames - 1, at(2, kFrames - 1)},
                  {10 * kFrames, at(2, kFrames - 1)}};
    for (const auto& c : frames) {
        EXPECT_EQ(state.TargetOfTripFrame(c.tripFrame), c.target) << c.tripFrame;
        if (c.tripFrame >= 0 && c.tripFrame < 3 * kFrames) {
            EXPECT_EQ(state.PositionOf(c.target.entry, c.target.frame), c.tripFrame);
        }
    }
    EXPECT_EQ(state.PositionOf(m_catalogue.TripEntries(1)[0], 0), -1);  // another trip's
    // A graph whose axis runs one pixel a frame from x = 100.
    EXPECT_EQ(state.TargetOfGraphX(100 + kFrames + 30, 100, 3 * kFrames), at(1, 30));
    EXPECT_EQ(state.TargetOfGraphX(0, 100, 3 * kFrames), at(0, 0));

    // The event recording (its name's type letter) is marked over its frames.
    std::vector<std::pair<int64_t, int64_t>> events;
    for (int file = 0; file < 3; ++file) {
        if (Name(m_entries[file])[16] == 'E') {
            events.emplace_back(file * kFrames, (file + 1) * kFrames);
        }
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(state.EventSpans(), events);

    // The route: every valid fix of the three manifests, in order, at its text record's frame.
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    const std::vector<RoutePoint> route = state.Route();
    std::vector<int> eventFixes;
    size_t index = 0;
    for (int file = 0; file < 3; ++file) {
        const std::vector<ManifestFix> fixes = ManifestFixes(Path(m_entries[file]));
        ASSERT_FALSE(fixes.empty()) << file;
        for (const ManifestFix& fix : fixes) {
            ASSERT_LT(index, route.size());
            EXPECT_NEAR(route[index].latitude, fix.latitude, 1e-4) << index;
            // A fix stamped at the recording's end is sought to its last frame.
            EXPECT_EQ(state.TargetOfFix(static_cast<int>(index)),
                      at(file, std::min(fix.frame, kFrames - 1)))
                << index;
            EXPECT_EQ(state.FixAt(m_entries[file], fix.frame), static_cast<int>(index));
            EXPECT_EQ(state.FixAt(m_entries[file], fix.frame + 1), static_cast<int>(index));
            if (Name(m_entries[file])[16] == 'E') {
                eventFixes.push_back(static_cast<int>(index));
            }
            ++index;
        }
    }
    EXPECT_EQ(route.size(), index);
    EXPECT_EQ(state.TargetOfFix(static_cast<int>(index)), std::nullopt);
    EXPECT_FALSE(eventFixes.empty());
    EXPECT_EQ(state.EventFixes(), eventFixes);
    EXPECT_EQ(state.FixAt(m_entries[0], -1), -1);

    // The graphs over the trip: every recording's readings one after another on the trip's
    // frames; those stamped at or past a recording's end (never shown) left out.
    const TripGraphValues values = state.GraphValues();
    EXPECT_EQ(values.frameCount, 3 * kFrames);
    std::vector<SpeedReading> speeds;
    std::vector<GReading> gValues;
    bool invalidSpeed = false;
    for (int file = 0; file < 3; ++file) {
        const ManifestReadings readings = ManifestGraphReadings(Path(m_entries[file]));
        ASSERT_FALSE(readings.gValues.empty()) << file;
        for (SpeedReading reading : readings.speeds) {
            invalidSpeed |= !reading.valid;
            if (reading.frame < kFrames) {
                reading.frame += file * kFrames;
                speeds.push_back(reading);
            }
        }
        for (GReading reading : readings.gValues) {
            if (reading.frame < kFrames) {
                reading.frame += file * kFrames;
                gValues.push_back(reading);
            }
        }
    }
    EXPECT_TRUE(invalidSpeed);  // the third recording starts without a fix
    ASSERT_EQ(values.speeds.size(), speeds.size());
    for (size_t i = 0; i < speeds.size(); ++i) {
        EXPECT_EQ(values.speeds[i].frame, speeds[i].frame) << i;
        EXPECT_EQ(values.speeds[i].valid, speeds[i].valid) << i;
        EXPECT_NEAR(values.speeds[i].speedKmh, speeds[i].speedKmh, 1e-3) << i;
    }
    ASSERT_EQ(values.gValues.size(), gValues.size());
    for (size_t i = 0; i < gValues.size(); ++i) {
        EXPECT_EQ(values.gValues[i].frame, gValues[i].frame) << i;
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(values.gValues[i].g[a], gValues[i].g[a], 1e-6) << i << " " << a;
        }
    }
}

// A press on a graph over the trip: its axis (x0 125, 300 pixels for the trip's 360 frames,
// 1.2 frames a pixel) to the recording and frame, clamped to the trip; and back, the x of
// the mark at a trip frame.
TEST_F(TripTimelineTest, GraphPointsAndTheMarkOnTheTripsAxis) {
    TripTimelineState state;
    state.Follow(m_catalogue.TripPlanOf(m_entries[0]), kFps);
    ASSERT_EQ(state.FrameCount(), 3 * kFrames);
    const TripGraphAxis axis{125, 300};
    const auto at = [&](int file, int frame) { return TripEntryTarget{m_entries[file], frame}; };
    const struct {
        int x;
        TripEntryTarget target;
    } presses[] = {{100, at(0, 0)},           {125, at(0, 0)},   {126, at(0, 1)},
                   {224, at(0, 118)},         {225, at(1, 0)},   {300, at(1, 90)},
                   {326, at(2, 1)},           {424, at(2, 118)}, {425, at(2, kFrames - 1)},
                   {2000, at(2, kFrames - 1)}};
    for (const auto& c : presses) {
        EXPECT_EQ(state.TargetOfGraphX(c.x, axis.x0, axis.width), c.target) << c.x;
    }
    const struct {
        int64_t tripFrame;
        int x;
    } marks[] = {{-3, 125},         {0, 125},       {1, 125},
                 {2, 126},          {kFrames, 225}, {3 * kFrames - 1, 424},
                 {3 * kFrames, 424}};
    for (const auto& c : marks) {
        EXPECT_EQ(TripGraphX(c.tripFrame, state.FrameCount(), axis), c.x) << c.tripFrame;
    }
    // The x of a reading of each recording is that of its trip frame; a press there goes
    // back to that recording, within the frames of one pixel.
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    const TripGraphValues values = state.GraphValues();
    for (const GReading& reading : values.gValues) {
        const int x = TripGraphX(reading.frame, values.frameCount, axis);
        const std::optional<TripEntryTarget> target = state.TargetOfGraphX(x, axis.x0, axis.width);
        ASSERT_TRUE(target);
        const int64_t back = state.PositionOf(target->entry, target->frame);
        EXPECT_LE(back, reading.frame) << reading.frame;
        EXPECT_LT(reading.frame - back, 2) << reading.frame;
    }
}

TEST_F(TripTimelineTest, FollowsTheTripOfTheRecordingPlaying) {
    TripTimelineState state;
    int changes = 0;
    QObject::connect(&state, &TripTimelineState::routeChanged, [&] { ++changes; });
    state.Follow(m_catalogue.TripPlanOf(m_entries[0]), kFps);
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    const std::vector<RoutePoint> route = state.Route();
    EXPECT_EQ(changes, 4);  // the trip, then each recording's fixes

    // The next recording of the same trip keeps the timeline and its route.
    state.Follow(m_catalogue.TripPlanOf(m_entries[2]), kFps);
    EXPECT_EQ(state.Trip(), 0);
    EXPECT_EQ(state.RecordingsRead(), 3);
    EXPECT_EQ(changes, 4);

    // The second drive: its own recordings, read afresh (readings too).
    const std::vector<int> second = m_catalogue.TripEntries(1);
    state.Follow(m_catalogue.TripPlanOf(second[0]), kFps);
    EXPECT_EQ(state.Trip(), 1);
    EXPECT_EQ(state.Entries(), second);
    EXPECT_EQ(state.RecordingsRead(), 0);
    EXPECT_TRUE(state.Route().empty());
    EXPECT_TRUE(state.GraphValues().gValues.empty());
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    EXPECT_EQ(state.Route().size(), route.size());

    // Without a frame rate, or cleared: off.
    state.Follow(m_catalogue.TripPlanOf(m_entries[0]), 0);
    EXPECT_FALSE(state.Active());
    EXPECT_EQ(state.TargetOfTripFrame(0), std::nullopt);
    state.Follow(m_catalogue.TripPlanOf(m_entries[0]), kFps);
    state.Clear();
    EXPECT_FALSE(state.Active());
    EXPECT_EQ(state.FrameCount(), 0);
    // Fixes read for a trip left are dropped: nothing arrives after the clear.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.RecordingsRead(), 0);
}

// A stop request reaches the read of a recording between two of its samples: not one more
// sample is read after it (the whole recording otherwise).
TEST_F(TripTimelineTest, AStopRequestEndsTheReadOfARecordingAtTheNextSample) {
    const std::string path = Path(m_entries[0]).string();
    int64_t all = 0;
    const RecordingTelemetry whole = ReadRecordingTelemetry(path, {}, [&](int64_t) { ++all; });
    EXPECT_EQ(whole.frames, kFrames);
    ASSERT_GT(all, 200);
    std::stop_source stop;
    int64_t afterStop = 0;
    const RecordingTelemetry part = ReadRecordingTelemetry(path, stop.get_token(), [&](int64_t n) {
        if (stop.stop_requested()) {
            ++afterStop;
        } else if (n == 100) {
            stop.request_stop();
        }
    });
    EXPECT_EQ(afterStop, 0);
    EXPECT_LT(part.frames, whole.frames);
}

// Leaving a trip (Stop, a recording of another trip) never waits for the trip's reader on
// the user-interface thread, even while the reader is held up in a sample (a slow card):
// the call returns, the next trip is read meanwhile, and the reader held up reads no
// further sample once it goes on. Teardown joins it.
TEST_F(TripTimelineTest, LeavingATripNeverWaitsForItsReader) {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        std::thread::id held;  // the reader held up in its first sample
        bool open = false;     // guarded by `lock`
        bool holding = false;  // guarded by `lock`
        bool gaveUp = false;   // guarded by `lock`: waited out its limit (a join waited)
        std::atomic<int> afterRelease{0};
    };
    auto gate = std::make_shared<Gate>();
    bool heldOnReturn = false;
    {
        TripTimelineState state;
        state.SetReadHookForTest([gate](int64_t) {
            std::unique_lock lock(gate->lock);
            if (gate->held == std::thread::id()) {
                gate->held = std::this_thread::get_id();
                gate->holding = true;
                gate->changed.notify_all();
                // Held until the test opens the gate; the limit only keeps a reader that a
                // join waits for from hanging the test.
                gate->gaveUp = !gate->changed.wait_for(lock, std::chrono::seconds(20),
                                                       [&] { return gate->open; });
                gate->holding = false;
            } else if (gate->held == std::this_thread::get_id()) {
                ++gate->afterRelease;
            }
        });
        state.Follow(m_catalogue.TripPlanOf(m_entries[0]), kFps);
        {
            std::unique_lock lock(gate->lock);
            ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30),
                                               [&] { return gate->holding; }));
        }
        // Another trip: its recordings are read while the first trip's reader is held.
        const std::vector<int> second = m_catalogue.TripEntries(1);
        state.Follow(m_catalogue.TripPlanOf(second[0]), kFps);
        {
            std::lock_guard lock(gate->lock);
            heldOnReturn = gate->holding;
        }
        EXPECT_TRUE(heldOnReturn);
        EXPECT_EQ(state.StoppedWorkersForTest(), 1);
        ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
        EXPECT_EQ(state.Entries(), second);
        // Stop: the same.
        state.Clear();
        EXPECT_FALSE(state.Active());
        {
            std::lock_guard lock(gate->lock);
            EXPECT_TRUE(gate->holding);
            gate->open = true;
        }
        gate->changed.notify_all();
    }  // teardown joins the reader held
    EXPECT_FALSE(gate->gaveUp);
    EXPECT_EQ(gate->afterRelease.load(), 0);
}

// The channel-0 pictures of a camera file as the ffmpeg CLI counts them (0 for a file it
// cannot read).
int FfprobeFrontPictures(const fs::path& recording, const test::TempDir& dir) {
    const std::string copy = dir.file("repaired.avi");
    if (!test::WriteRepairedCopy(recording.string(), copy)) {
        return 0;
    }
    const std::string command =
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 '" +
        copy + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    int count = 0;
    if (std::fscanf(pipe, "%d", &count) != 1) {
        count = 0;
    }
    pclose(pipe);
    return count;
}

// A drive of seven recordings of 2 s, one of them 2.5 s long (the catalogue lists it as 2 s:
// whole seconds) and four damaged after them (empty, truncated, an unfinished header the catalogue
// lists as 0 s, corrupt): once a recording has been read, the timeline holds its pictures, so the
// unfinished one can be sought into and so can the last half second of the long one.
TEST(TripTimelineFrames, ARecordingReadGivesTheTimelineEveryPictureItHolds) {
    test::TempDir dir;
    const std::string card = dir.file("card");
    ASSERT_EQ(std::system((std::string(KESTRO_BIN_DIR) + "/cardgen '" + card +
                           "' --event 0 --drive 3 --park 0 --bad-files --seconds 2" +
                           " --size 80x32 --channels 1 --jobs 2 >/dev/null")
                              .c_str()),
              0);
    // Another writer's recording of 2.5 s (75 pictures, sound, no records) in place of the
    // second.
    const fs::path longOne = fs::path(card) / "DRIVE" / "20261130_120002_I.CDR";
    ASSERT_TRUE(fs::exists(longOne));
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=80x32:rate=30:duration=2.5"
                           " -f lavfi -i sine=sample_rate=8000:duration=2.5 -c:v libx264"
                           " -bsf:v h264_mp4toannexb -c:a pcm_s16le -ac 1 -f avi '" +
                           longOne.string() + "'")
                              .c_str()),
              0);

    DriveListOptions options;
    options.mountInfoPath = "/dev/null";
    options.cardFolders = {card};
    DriveList drives(options);
    CardDiscovery cards([&] { return drives.Drives(); });
    ASSERT_EQ(cards.ScanDrives().count, 1);
    CardCatalogue catalogue;
    ASSERT_TRUE(catalogue.BuildCatalogue(cards.Selection()).listed);
    ASSERT_EQ(catalogue.Trips().size(), 1u);
    const std::vector<int> entries = catalogue.TripEntries(0);
    ASSERT_EQ(entries.size(), 7u);
    const auto path = [&](int file) {
        return fs::path(*catalogue.FindEntryPath(*catalogue.Entry(entries[file])));
    };
    ASSERT_EQ(path(1), longOne);
    EXPECT_EQ(catalogue.Entry(entries[1])->durationSec, 2);
    EXPECT_EQ(catalogue.Entry(entries[5])->durationSec, 0);  // the unfinished header

    TripTimelineState state;
    state.Follow(catalogue.TripPlanOf(entries[0]), kFps);
    // Until read, the unfinished one has no frames.
    EXPECT_EQ(state.PositionOf(entries[5], 0), state.PositionOf(entries[6], 0));
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 7; }, 30000));

    int64_t start = 0;
    for (int file = 0; file < 7; ++file) {
        SCOPED_TRACE(path(file).filename().string());
        const int pictures = FfprobeFrontPictures(path(file), dir);
        if (file == 1) {
            EXPECT_EQ(pictures, 75);
        }
        if (file == 5) {
            EXPECT_GT(pictures, 0);
        }
        EXPECT_EQ(state.PositionOf(entries[file], 0), start);
        if (pictures > 0) {
            // The first and the last picture are on the timeline, in this recording.
            EXPECT_EQ(state.TargetOfTripFrame(start), (TripEntryTarget{entries[file], 0}));
            EXPECT_EQ(state.TargetOfTripFrame(start + pictures - 1),
                      (TripEntryTarget{entries[file], pictures - 1}));
        }
        start += pictures;
    }
    EXPECT_EQ(state.FrameCount(), start);
}

// Leaving a trip while its recordings are being read ends the reader at once; the object
// can go with results still on their way.
TEST_F(TripTimelineTest, GoesWhileReading) {
    for (int round = 0; round < 3; ++round) {
        TripTimelineState state;
        state.Follow(m_catalogue.TripPlanOf(m_entries[0]), kFps);
        if (round == 1) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kestro
