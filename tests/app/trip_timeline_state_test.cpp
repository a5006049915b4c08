// The trip timeline of the recording playing on a card written by cardgen with two drives:
// the trip's frames and the recording and frame of a trip frame, a graph point and a fix,
// against the catalogue's lengths and the manifests' GPS sentences (the frame of the n-th
// text record is 30 n, as the recording store stamps it).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/trip_timeline_state.h"
#include "catalogue/camera_card.h"
#include "catalogue/catalogue.h"
#include "platform/drives.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/spin_until.h"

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
    state.Follow(m_catalogue, m_entries[1], kFps);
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
}

TEST_F(TripTimelineTest, FollowsTheTripOfTheRecordingPlaying) {
    TripTimelineState state;
    int changes = 0;
    QObject::connect(&state, &TripTimelineState::routeChanged, [&] { ++changes; });
    state.Follow(m_catalogue, m_entries[0], kFps);
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    const std::vector<RoutePoint> route = state.Route();
    EXPECT_EQ(changes, 4);  // the trip, then each recording's fixes

    // The next recording of the same trip keeps the timeline and its route.
    state.Follow(m_catalogue, m_entries[2], kFps);
    EXPECT_EQ(state.Trip(), 0);
    EXPECT_EQ(state.RecordingsRead(), 3);
    EXPECT_EQ(changes, 4);

    // The second drive: its own recordings, read afresh.
    const std::vector<int> second = m_catalogue.TripEntries(1);
    state.Follow(m_catalogue, second[0], kFps);
    EXPECT_EQ(state.Trip(), 1);
    EXPECT_EQ(state.Entries(), second);
    EXPECT_EQ(state.RecordingsRead(), 0);
    EXPECT_TRUE(state.Route().empty());
    ASSERT_TRUE(test::SpinUntil([&] { return state.RecordingsRead() == 3; }, 30000));
    EXPECT_EQ(state.Route().size(), route.size());

    // Without a frame rate, or cleared: off.
    state.Follow(m_catalogue, m_entries[0], 0);
    EXPECT_FALSE(state.Active());
    EXPECT_EQ(state.TargetOfTripFrame(0), std::nullopt);
    state.Follow(m_catalogue, m_entries[0], kFps);
    state.Clear();
    EXPECT_FALSE(state.Active());
    EXPECT_EQ(state.FrameCount(), 0);
    // Fixes read for a trip left are dropped: nothing arrives after the clear.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.RecordingsRead(), 0);
}

// Leaving a trip while its recordings are being read ends the reader at once; the object
// can go with results still on their way.
TEST_F(TripTimelineTest, GoesWhileReading) {
    for (int round = 0; round < 3; ++round) {
        TripTimelineState state;
        state.Follow(m_catalogue, m_entries[0], kFps);
        if (round == 1) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kestro
