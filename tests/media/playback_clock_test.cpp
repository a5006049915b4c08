// The playback clock on a hand-made timeline, the drop rule of the frame presenter on a fake
// slow decoder, and the pieces under them (the workers, the non-reference test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "media/frame_presenter.h"
#include "media/playback_clock.h"
#include "media/video_decoder.h"
#include "media/worker_pool.h"

namespace kestro {
namespace {

constexpr double kPeriod_us = 1e6 / 30;

std::vector<SoundChunkStore> Chunks(const std::vector<int32_t>& stamps) {
    std::vector<SoundChunkStore> chunks;
    for (size_t j = 0; j < stamps.size(); ++j) {
        chunks.push_back({stamps[j], 8192, static_cast<int32_t>(j * 8192)});
    }
    return chunks;
}

TEST(SoundTimeline, ChunkStartsFromTheStamps) {
    // Chunks three frames long. Even stamps put every chunk where its stamps say; stamps
    // that jitter by a frame either way (how the camera packed its sound) average out.
    std::vector<int32_t> even, jitter, late;
    for (int j = 0; j < 40; ++j) {
        even.push_back(3 * (j + 1));
        jitter.push_back(3 * (j + 1) + (j % 2 ? 1 : -1));
        late.push_back(3 * (j + 1) + 30);  // the sound began a second after the pictures
    }
    struct Case {
        const std::vector<int32_t>* stamps;
        size_t index;
        double start;
        double tolerance;
    };
    const Case cases[] = {
        {&even, 0, 0, 1e-9},   {&even, 20, 60, 1e-9},   {&even, 39, 117, 1e-9},
        {&jitter, 0, 0, 0.07}, {&jitter, 20, 60, 0.04}, {&jitter, 39, 117, 0.07},
        {&late, 0, 30, 1e-9},  {&late, 25, 105, 1e-9},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ChunkStartFrame(Chunks(*c.stamps), c.index, 3.0), c.start, c.tolerance)
            << "chunk " << c.index;
    }
    EXPECT_NEAR(ChunkFrames(44100, 30), 8192.0 / 88200 * 30, 1e-12);
    EXPECT_NEAR(ChunkFrames(8000, 25), 8192.0 / 16000 * 25, 1e-12);
}

TEST(SoundTimeline, PlayedPositionsMapToFrames) {
    SoundTimeline timeline;
    const double bytesPerFrame = 100;
    EXPECT_FALSE(timeline.FrameAt(0, bytesPerFrame));
    timeline.Queued(1000, 300, 50, 7, 0);
    timeline.Queued(1300, 200, 53, 8, 100);  // chunk 8 resumed at its byte 100
    struct Case {
        double played;
        std::optional<double> frame;
        int32_t chunk;
        uint32_t chunkBytes;
    };
    const Case cases[] = {
        {999, std::nullopt, -1, 0},  // the sound before: not of this timeline
        {1000, 50.0, 7, 0},          {1150, 51.5, 7, 150}, {1300, 53.0, 8, 100},
        {1450, 54.5, 8, 250},        {1500, 55.0, -1, 0},  // the end of what was queued
        {1501, std::nullopt, -1, 0},                       // played out: sound no longer plays
    };
    for (const Case& c : cases) {
        const std::optional<double> frame = timeline.FrameAt(c.played, bytesPerFrame);
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.played;
        if (frame) {
            EXPECT_DOUBLE_EQ(*frame, *c.frame) << c.played;
        }
        int32_t chunk = -1;
        uint32_t bytes = 0;
        EXPECT_EQ(timeline.ChunkAt(c.played, chunk, bytes), c.chunk >= 0) << c.played;
        if (c.chunk >= 0) {
            EXPECT_EQ(chunk, c.chunk);
            EXPECT_EQ(bytes, c.chunkBytes);
        }
    }
    int32_t last = -1;
    double end = 0;
    ASSERT_TRUE(timeline.Last(last, end, bytesPerFrame));
    EXPECT_EQ(last, 8);
    EXPECT_DOUBLE_EQ(end, 55);
    timeline.Clear();  // a jump: nothing of the old position counts
    EXPECT_FALSE(timeline.FrameAt(1150, bytesPerFrame));
    EXPECT_FALSE(timeline.Last(last, end, bytesPerFrame));
}

// The clock through a recording's life: the wall clock from the start, the sound taking
// over and being followed, the sound ending, a pause, speed changes and a seek.
TEST(PlaybackClock, HandMadeTimeline) {
    enum class Event { Rate, Rebase, Read };
    struct Step {
        const char* what;
        Event event;
        int64_t now_us;
        int speedExponent;  // Rate
        double value;       // Rebase: the frame; Read: the sound's frame, NaN without sound
        double expect;      // Read: the clock
    };
    const double none = std::nan("");
    const Step steps[] = {
        {"start", Event::Rate, 0, 0, 0, 0},
        {"first picture", Event::Rebase, 0, 0, 0, 0},
        {"wall clock", Event::Read, 100000, 0, none, 3.0},
        {"sound takes over", Event::Read, 200000, 0, 6.2, 6.2},
        {"sound a little ahead: followed gently", Event::Read, 233333, 0, 7.3, 7.2 + 0.01},
        {"the sound ends: the wall clock goes on", Event::Read, 266666, 0, none, 8.21},
        {"sound far off: taken at once", Event::Read, 300000, 0, 20, 20},
        {"paused at 25, resumed", Event::Rebase, 1000000, 0, 25, 0},
        {"after the resume", Event::Read, 1000000, 0, none, 25},
        {"2x", Event::Rate, 1100000, 1, 0, 0},
        {"twice the frames", Event::Read, 1133333, 0, none, 30},
        {"seek", Event::Rebase, 2000000, 0, 300, 0},
        {"after the seek, still at 2x", Event::Read, 2050000, 0, none, 303},
        {"0.5x", Event::Rate, 2050000, -1, 0, 0},
        {"half the frames", Event::Read, 2150000, 0, none, 304.5},
    };
    PlaybackClock clock;
    int frameRate = 30;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.event) {
            case Event::Rate:
                clock.SetRate(frameRate, step.speedExponent, step.now_us);
                break;
            case Event::Rebase:
                clock.Rebase(step.value, step.now_us);
                break;
            case Event::Read: {
                const std::optional<double> sound =
                    std::isnan(step.value) ? std::nullopt : std::optional<double>(step.value);
                EXPECT_NEAR(clock.Now(step.now_us, sound), step.expect, 1e-3);
                EXPECT_EQ(clock.soundLast(), sound.has_value());
                break;
            }
        }
    }
    // Due times follow the period of the speed: at 0.5x a frame lasts 66.7 ms.
    EXPECT_EQ(clock.DueTime_us(310, 304.5, 2150000), 2150000 + 366666);
}

// Sound that does not keep time with the pictures (it stalls, or its stream states a rate
// other than the one it was recorded at) holds the clock at most the leash from the nominal
// clock, and is reported out of step; sound within the leash is followed as before.
TEST(PlaybackClock, SoundOutOfStepIsHeldOnTheLeash) {
    constexpr int kFps = 25;
    constexpr double kPeriod_us = 1e6 / kFps;
    const double leash = PlaybackClock::kSoundLeash_us / kPeriod_us;  // 12.5 frames
    struct Case {
        const char* what;
        double soundPace;   // sound frames per nominal frame after it starts at frame 0
        double soundStall;  // the sound stops at this frame (NaN: never)
        bool outOfStep;     // reported within the ten seconds
    };
    const double never = std::nan("");
    const Case cases[] = {
        {"in step", 1.0, never, false},
        {"a device a little slow", 0.9995, never, false},
        {"stalls at frame 40 (sound shorter than the pictures)", 1.0, 40, true},
        {"plays at half the pace (a header stating half the rate)", 0.5, never, true},
        {"plays at twice the pace", 2.0, never, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackClock clock;
        clock.SetRate(kFps, 0, 0);
        clock.Rebase(0, 0);
        bool reported = false;
        double worst = 0;  // farthest the clock got from the nominal frame
        // The sound started at `soundFrom` at `soundFrom_us`; out of step, the engine starts
        // it again at the frame in hand, where it goes on at its own pace.
        double soundFrom = 0;
        int64_t soundFrom_us = 0;
        for (int64_t now = 0; now <= 10'000'000; now += 20'000) {
            const double nominal = static_cast<double>(now) / kPeriod_us;
            double sound =
                soundFrom + static_cast<double>(now - soundFrom_us) / kPeriod_us * c.soundPace;
            if (!std::isnan(c.soundStall)) {
                sound = std::min(sound, c.soundStall);
            }
            const double frame = clock.Now(now, sound);
            if (clock.TakeSoundOutOfStep()) {
                reported = true;
                clock.RestartWithoutSound(frame, now);  // as the presenter does
                soundFrom = frame;
                soundFrom_us = now;
            }
            // The nominal clock follows the clock by at most kNominalFollow of the time.
            const double allowed = leash + 1.5 + PlaybackClock::kNominalFollow * nominal;
            worst = std::max(worst, std::fabs(frame - nominal));
            ASSERT_LE(std::fabs(frame - nominal), allowed) << "at " << now / 1000 << " ms";
        }
        EXPECT_EQ(reported, c.outOfStep);
        if (!c.outOfStep) {
            EXPECT_LT(worst, 1.0) << "sound in step is followed closely";
        }
    }
}

// ---- The drop rule on a fake slow decoder ------------------------------------------------

// Two channels. Every second picture is a non-reference picture that takes three periods to
// decode (none while non-reference pictures are skipped); channel 1 keeps each picture one
// frame-set longer than channel 0.
class SlowDecoder : public FrameSource {
  public:
    std::optional<int64_t> NextCompleteFrame(bool draining) const override {
        if (pending[0].empty() && pending[1].empty()) {
            return std::nullopt;
        }
        if (!draining && (pending[0].empty() || pending[1].empty())) {
            return std::nullopt;
        }
        int64_t oldest = INT64_MAX;
        for (const auto& p : pending) {
            if (!p.empty()) {
                oldest = std::min(oldest, p.front());
            }
        }
        return oldest;
    }
    int TakeFrame(int64_t frame) override {
        int count = 0;
        for (int c = 0; c < 2; ++c) {
            taken[c] = !pending[c].empty() && pending[c].front() == frame;
            if (taken[c]) {
                pending[c].pop_front();
                ++count;
            }
            takenFrame = frame;
        }
        return count;
    }
    void ScaleTakenFrame() override { scaled = true; }
    void PresentTakenFrame() override {
        EXPECT_TRUE(scaled);
        for (int c = 0; c < 2; ++c) {
            if (taken[c]) {
                shown[c] = takenFrame;
            }
            taken[c] = false;
        }
        scaled = false;
    }
    void DropTakenFrame() override {
        taken[0] = taken[1] = false;
        scaled = false;
    }
    void SetSkipNonReference(bool skip) override { skipping = skip; }
    std::array<int64_t, kPaneCount> ShownFrames() const override {
        return {shown[0], -1, -1, shown[1]};
    }

    std::deque<int64_t> pending[2];
    bool taken[2] = {};
    int64_t takenFrame = -1;
    bool scaled = false;
    bool skipping = false;
    int64_t shown[2] = {-1, -1};
};

// Time that passes only when the decoder works or the presenter waits.
class FakeTime : public PresenterTime {
  public:
    int64_t Now_us() override { return now; }
    bool WaitUntil(int64_t time_us) override {
        now = std::max(now, time_us);
        return true;
    }
    std::optional<double> SoundFrame(int64_t) override { return std::nullopt; }
    int64_t now = 0;
};

TEST(FramePresenter, LatePicturesAreDroppedNotShifted) {
    SlowDecoder decoder;
    FakeTime time;
    FramePresenter presenter(decoder, time);
    struct Shown {
        int64_t frame;
        int64_t at_us;
        double offset_ms;
    };
    std::vector<Shown> shown;
    int dropped = 0;
    presenter.setReport([&](const FrameReport& r) {
        if (r.presented) {
            shown.push_back({r.frame, time.now, r.offset_ms});
            // Both panes show the frame presented: never pictures of different moments.
            EXPECT_EQ(r.shownFrames[0], r.frame);
            EXPECT_EQ(r.shownFrames[3], r.frame);
        } else {
            ++dropped;
        }
    });
    presenter.Resume(30, 0);
    constexpr int kFrames = 300;
    int decoded = 0;
    int skipped = 0;
    int64_t heldByChannel1 = -1;
    for (int n = 0; n < kFrames; ++n) {
        const bool nonReference = n % 2 == 1;
        bool picture = true;
        if (nonReference && decoder.skipping) {
            picture = false;  // not decoded at all
            ++skipped;
        } else if (nonReference) {
            time.now += static_cast<int64_t>(3 * kPeriod_us);
        }
        if (heldByChannel1 >= 0) {
            decoder.pending[1].push_back(heldByChannel1);
            heldByChannel1 = -1;
        }
        if (picture) {
            ++decoded;
            decoder.pending[0].push_back(n);
            heldByChannel1 = n;
        }
        ASSERT_TRUE(presenter.PresentReady(false));
    }
    if (heldByChannel1 >= 0) {
        decoder.pending[1].push_back(heldByChannel1);
    }
    ASSERT_TRUE(presenter.PresentReady(true));

    // Every decoded frame was presented or counted as dropped; the skips kept the video in
    // time, so many frames were shown and many on the dot.
    EXPECT_EQ(static_cast<int>(shown.size()) + dropped, decoded);
    EXPECT_EQ(presenter.dropped(), dropped);
    EXPECT_GT(dropped, 0);
    EXPECT_GT(skipped, 0);
    EXPECT_GT(shown.size(), size_t{kFrames / 4});
    int onTime = 0;
    ASSERT_FALSE(shown.empty());
    const double start = static_cast<double>(shown[0].at_us) - shown[0].frame * kPeriod_us;
    for (const Shown& s : shown) {
        // Due at frame x period after the first picture, whatever came before: shown then,
        // or at most one period late, never shifted.
        const double due = start + static_cast<double>(s.frame) * kPeriod_us;
        EXPECT_GE(static_cast<double>(s.at_us), due - 1) << s.frame;
        EXPECT_LE(static_cast<double>(s.at_us), due + kPeriod_us + 1) << s.frame;
        EXPECT_NEAR(s.offset_ms, (static_cast<double>(s.at_us) - due) / 1000, 0.01);
        onTime += static_cast<double>(s.at_us) <= due + 1;
    }
    EXPECT_GT(onTime, kFrames / 8);
    // Shown frames only ever go forward.
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i].frame, shown[i - 1].frame);
    }
}

// Decoding that cannot keep up at all (the engine says so): a late frame is shown all the
// same while no newer frame is complete, and dropped when a newer one is.
TEST(FramePresenter, ShowLatePresentsTheNewestLateFrame) {
    struct Case {
        const char* what;
        bool showLate;
        bool newerComplete;
        bool presented;
    };
    const Case cases[] = {
        {"late, dropped as always", false, false, false},
        {"late, shown: nothing newer to show", true, false, true},
        {"late, dropped: a newer frame is complete", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlowDecoder decoder;
        FakeTime time;
        FramePresenter presenter(decoder, time);
        std::vector<FrameReport> reports;
        presenter.setReport([&](const FrameReport& r) { reports.push_back(r); });
        presenter.Resume(30, 0);
        decoder.pending[0] = {0};
        decoder.pending[1] = {0};
        ASSERT_TRUE(presenter.PresentReady(false));  // frame 0 starts the clock
        time.now += static_cast<int64_t>(5 * kPeriod_us);
        presenter.SetShowLate(c.showLate);
        decoder.pending[0] = {1};
        decoder.pending[1] = {1};
        if (c.newerComplete) {
            decoder.pending[0].push_back(2);
            decoder.pending[1].push_back(2);
        }
        int64_t wake_us = 0;
        ASSERT_EQ(presenter.PresentDue(0, wake_us), FramePresenter::Step::Handled);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].frame, 1);
        EXPECT_EQ(reports[1].presented, c.presented);
    }
}

// A wait cut short (a hold, a jump, a stop) ends the round and presents nothing.
TEST(FramePresenter, InterruptedWaitPresentsNothing) {
    SlowDecoder decoder;
    struct Interrupting : FakeTime {
        bool WaitUntil(int64_t) override { return false; }
    } time;
    FramePresenter presenter(decoder, time);
    presenter.Resume(30, 0);
    decoder.pending[0] = {0, 1};
    decoder.pending[1] = {0, 1};
    EXPECT_FALSE(presenter.PresentReady(false));
    EXPECT_EQ(presenter.presented(), 0);
    EXPECT_EQ(decoder.shown[0], -1);
    EXPECT_EQ(decoder.pending[0], std::deque<int64_t>{1});  // the round ended there
}

// Presenting while the next frame-set decodes: a frame not due within the lead is left for
// later (the caller decodes or waits until `wakeAt`), one due within it is presented on time.
TEST(FramePresenter, PresentDueWaitsForTheLead) {
    SlowDecoder decoder;
    FakeTime time;
    FramePresenter presenter(decoder, time);
    presenter.Resume(30, 0);
    int64_t wakeAt = -1;
    EXPECT_EQ(presenter.PresentDue(0, wakeAt), FramePresenter::Step::NoFrame);
    decoder.pending[0] = {0, 1, 2};
    decoder.pending[1] = {0, 1, 2};
    // The first frame after a resume starts the clock: shown at once, whatever the lead.
    EXPECT_EQ(presenter.PresentDue(0, wakeAt), FramePresenter::Step::Handled);
    EXPECT_EQ(decoder.shown[0], 0);
    EXPECT_EQ(time.now, 0);
    // Frame 1 is due one period later: not within a 5 ms lead, so nothing happens yet.
    const int64_t lead = 5'000;
    EXPECT_EQ(presenter.PresentDue(lead, wakeAt), FramePresenter::Step::NotDue);
    EXPECT_NEAR(static_cast<double>(wakeAt), kPeriod_us - lead, 1);
    EXPECT_EQ(decoder.shown[0], 0);
    EXPECT_EQ(time.now, 0);
    // Within the lead it is taken and shown when due, not before.
    time.now = wakeAt;
    EXPECT_EQ(presenter.PresentDue(lead, wakeAt), FramePresenter::Step::Handled);
    EXPECT_EQ(decoder.shown[0], 1);
    EXPECT_EQ(decoder.shown[1], 1);
    EXPECT_NEAR(static_cast<double>(time.now), kPeriod_us, 1);
    // A frame found more than a period late is dropped, and a long run of them is counted.
    time.now += static_cast<int64_t>(3 * kPeriod_us);
    EXPECT_EQ(presenter.PresentDue(lead, wakeAt), FramePresenter::Step::Handled);
    EXPECT_EQ(decoder.shown[0], 1);
    EXPECT_EQ(presenter.dropped(), 1);
    EXPECT_EQ(presenter.droppedInRow(), 1);
    EXPECT_GT(presenter.lastLateFrames(), 1);
}

// Whether to give up the rest of a key-frame interval when late: decoding on must catch up
// within fewer frames than there are to the next key frame.
TEST(FramePresenter, GiveUpKeyInterval) {
    struct Case {
        double lateFrames;
        double workFrames;
        int64_t framesToKey;
        bool giveUp;
    };
    const Case cases[] = {
        {0.5, 2.0, 10, false},                        // not late enough to drop anything
        {1.0, 2.0, 10, false}, {2.0, 1.0, 25, true},  // decoding only keeps pace: never catches up
        {2.0, 1.3, 25, true},                         // falls further behind
        {2.0, 0.5, 25, false},                        // catches up in 2 frames
        {4.0, 0.9, 25, true},                         // 30 frames to catch up, the key frame in 25
        {4.0, 0.9, 40, false}, {3.0, 1.2, 0, false},  // no key frame ahead
        {3.0, 1.2, -5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GiveUpKeyInterval(c.lateFrames, c.workFrames, c.framesToKey), c.giveUp)
            << "case " << (&c - cases);
    }
}

// ---- Pieces -------------------------------------------------------------------------------

TEST(WorkerPool, EachJobOnceEachOnItsOwnThread) {
    WorkerPool pool(3);
    for (int count : {1, 2, 4, 3}) {
        std::mutex lock;
        std::map<int, std::thread::id> ran;
        pool.Run(count, [&](int i) {
            std::lock_guard guard(lock);
            EXPECT_TRUE(ran.emplace(i, std::this_thread::get_id()).second) << i;
        });
        ASSERT_EQ(ran.size(), static_cast<size_t>(count));
        std::set<std::thread::id> threads;
        for (const auto& [i, id] : ran) {
            threads.insert(id);
        }
        EXPECT_EQ(threads.size(), ran.size());
        EXPECT_EQ(ran.at(0), std::this_thread::get_id());  // job 0 on the caller
    }
}

// A started round runs every job on the workers while the caller goes on; its end call
// comes once, before Join returns, and the next round waits for it.
TEST(WorkerPool, StartedRoundRunsBesideTheCaller) {
    WorkerPool pool(4);
    for (int round = 0; round < 50; ++round) {
        std::mutex lock;
        std::set<int> ran;
        std::set<std::thread::id> threads;
        std::atomic<int> ends{0};
        std::atomic<bool> allRanAtEnd{false};
        const int count = 1 + round % 4;
        pool.Start(
            count,
            [&](int i) {
                std::lock_guard guard(lock);
                EXPECT_TRUE(ran.insert(i).second) << i;
                threads.insert(std::this_thread::get_id());
            },
            [&] {
                std::lock_guard guard(lock);
                allRanAtEnd = static_cast<int>(ran.size()) == count;
                ++ends;
            });
        pool.Join();
        EXPECT_EQ(ends.load(), 1);
        EXPECT_TRUE(allRanAtEnd.load());
        EXPECT_EQ(static_cast<int>(ran.size()), count);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);  // never on the caller
        if (round % 3 == 0) {
            // Run after Start without a Join: it waits for the started round itself.
            pool.Start(
                2, [](int) {}, nullptr);
            int total = 0;
            pool.Run(3, [&](int) {
                std::lock_guard guard(lock);
                ++total;
            });
            EXPECT_EQ(total, 3);
        }
    }
    pool.Start(
        4, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, [] {});
    // Destroyed with a round under way: joined first.
}

TEST(VideoDecoder, NonReferencePictures) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        Bytes unit;
        AVCodecID codec;
        bool nonReference;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0x01, 0x88}, AV_CODEC_ID_H264, true},   // slice, nal_ref_idc 0
        {{0, 0, 0, 1, 0x21, 0x88}, AV_CODEC_ID_H264, false},  // slice, nal_ref_idc 1
        {{0, 0, 0, 1, 0x65, 0x88}, AV_CODEC_ID_H264, false},  // IDR
        {{0, 0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x01, 0x9A}, AV_CODEC_ID_H264, true},  // AUD first
        {{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65}, AV_CODEC_ID_H264, false},
        {{0, 0, 0, 1, 0x00, 0x01, 0xAF}, AV_CODEC_ID_HEVC, true},                 // TRAIL_N
        {{0, 0, 0, 1, 0x02, 0x01, 0xAF}, AV_CODEC_ID_HEVC, false},                // TRAIL_R
        {{0, 0, 0, 1, 0x26, 0x01, 0xAF}, AV_CODEC_ID_HEVC, false},                // IDR_W_RADL
        {{0, 0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x10, 0x01}, AV_CODEC_ID_HEVC, true},  // VPS, RASL_N
        {{0, 0, 1}, AV_CODEC_ID_H264, false},
        {{}, AV_CODEC_ID_HEVC, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoDecoder::IsNonReferencePicture(c.unit, c.codec), c.nonReference)
            << "case " << (&c - cases);
    }
}

}  // namespace
}  // namespace kestro
