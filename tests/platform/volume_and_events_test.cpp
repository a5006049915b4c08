// Volume and mute rules, and the drive watcher's auto-reset events.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/drive_watch_events.h"
#include "platform/volume_control.h"

namespace kestro {
namespace {

TEST(OutputVolume, SliderPositionToDeviceWordAndBack) {
    // A level is position * 65535 / 100 rounded down, with the same 16 bits in both halves of the
    // word: position 1 gives 655.35, so 0x028F twice.
    const struct {
        int position;
        uint32_t word;
    } cases[] = {
        {0, 0x00000000u},  {1, 0x028F028Fu},   {50, 0x7FFF7FFFu},
        {99, 0xFD6FFD6Fu}, {100, 0xFFFFFFFFu}, {150, 0xFFFFFFFFu},  // above the range: as 100
        {-5, 0x00000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputVolume::WordForPosition(c.position), c.word) << c.position;
    }
    EXPECT_EQ(OutputVolume::PositionForWord(0xFFFFFFFFu), 100);
    // The low half is the left level: 32767 * 100 / 65535 is 49.99, so 49. Position 50 therefore
    // does not survive the trip through its own word, 0x7FFF7FFF.
    EXPECT_EQ(OutputVolume::PositionForWord(0x00007FFFu), 49);  // rounded down, left level only
    EXPECT_EQ(OutputVolume::PositionForWord(0xFFFF0000u), 0);
}

TEST(OutputVolume, AttachedDeviceFollowsEveryChange) {
    OutputVolume volume;
    std::vector<uint32_t> device;
    volume.SetWord(0x12341234u);
    // Attaching hands the device the current word at once, so a level set earlier is the first
    // entry in the list below.
    volume.AttachDevice([&](uint32_t word) { device.push_back(word); });
    volume.SetWord(0);
    EXPECT_EQ(device, (std::vector<uint32_t>{0x12341234u, 0u}));
    EXPECT_EQ(volume.LeftLevel(), 0);
}

// Members are initialised in declaration order, so output has to stay above mute, whose
// initialiser uses it. Each test gets a fresh pair.
struct VolumeFixture : testing::Test {
    OutputVolume output;
    VolumeMute mute{output};
};

using VolumeMuteRules = VolumeFixture;

TEST_F(VolumeMuteRules, MuteStoresTheVolumeAndUnmuteRestoresIt) {
    mute.OnSliderMoved(70);
    EXPECT_EQ(output.Word(), OutputVolume::WordForPosition(70));
    EXPECT_FALSE(mute.IsMuted());

    EXPECT_EQ(mute.OnMuteButton(70), 0);  // the slider goes to 0
    EXPECT_TRUE(mute.IsMuted());
    EXPECT_EQ(mute.SavedVolume(), 70);
    EXPECT_EQ(output.Word(), 0u);

    // The same button call toggles: while muted it returns the stored 70 for the slider, not the 0
    // passed in.
    EXPECT_EQ(mute.OnMuteButton(0), 70);
    EXPECT_FALSE(mute.IsMuted());
    EXPECT_EQ(output.Word(), OutputVolume::WordForPosition(70));
}

TEST_F(VolumeMuteRules, MovingTheSliderWhileMutedUnmutesWithoutRestoring) {
    mute.OnSliderMoved(80);
    mute.OnMuteButton(80);
    mute.OnSliderMoved(20);
    EXPECT_FALSE(mute.IsMuted());
    EXPECT_EQ(output.Word(), OutputVolume::WordForPosition(20));
    EXPECT_EQ(mute.SavedVolume(), 80);    // kept, but not brought back
    EXPECT_EQ(mute.OnMuteButton(20), 0);  // muting again stores the new volume
    EXPECT_EQ(mute.SavedVolume(), 20);
}

TEST(DriveWatchEvents, SetsCollapseAndQuitComesFirst) {
    DriveWatchEvents events;
    EXPECT_FALSE(events.WaitFor(std::chrono::milliseconds(1)).has_value());
    events.SetRescan();
    events.SetRescan();  // a second volume change during a scan: still one more scan
    EXPECT_EQ(events.Wait(), DriveWatchEvents::Wake::Rescan);
    EXPECT_FALSE(events.RescanPending());
    // The single Wait above used up both sets; a counted event would wake this one again.
    EXPECT_FALSE(events.WaitFor(std::chrono::milliseconds(1)).has_value());

    events.SetRescan();
    // Quit is set last yet returned first, so the order of waking goes by priority and not by
    // arrival.
    events.SetQuit();
    EXPECT_EQ(events.Wait(), DriveWatchEvents::Wake::Quit);
    EXPECT_TRUE(events.RescanPending());  // still there for a later wait
    EXPECT_EQ(events.Wait(), DriveWatchEvents::Wake::Rescan);
}

TEST(DriveWatchEvents, WakesAWaitingThread) {
    DriveWatchEvents events;
    std::vector<DriveWatchEvents::Wake> seen;
    std::thread watcher([&] {
        for (;;) {
            const auto wake = events.Wait();
            seen.push_back(wake);
            if (wake == DriveWatchEvents::Wake::Quit) {
                return;
            }
        }
    });
    events.SetRescan();
    // Quit must not be set until the watcher has taken the rescan. With both pending, Wait would
    // return Quit first, the thread would end, and seen would hold no Rescan at its front.
    while (events.RescanPending()) {
        std::this_thread::yield();
    }
    events.SetQuit();
    // The watcher fills seen without a lock, so it may be read only after the join.
    watcher.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), DriveWatchEvents::Wake::Quit);
    EXPECT_EQ(seen.front(), DriveWatchEvents::Wake::Rescan);
}

}  // namespace
}  // namespace kestro
