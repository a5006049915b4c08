// The playback clock: where in the recording playing is now, in channel-0 frames (frame f
// of the recording lies f periods after its first frame). Pictures are due when the clock
// reaches their frame.
//
// While sound plays at normal speed the clock is the sound device's played position: the
// bytes the device callback has taken from the queued chunks (SoundOutput counts them), less
// what is still in the device's buffer, placed on the recording's timeline through the
// chunk stamps of the store (SoundTimeline). Otherwise (no sound stream, no device, speeds
// other than normal, hardware decoding, nothing of the current position queued yet) the
// clock is the wall clock, started afresh when playing resumes after a hold (pause, seek,
// skip, speed change) and following the sound while it plays, so a switch between the two
// is seamless.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "media/recording_store.h"

namespace kestro {

// Length of one sound chunk in channel-0 frames.
double ChunkFrames(int sampleRate, int frameRate);

// Where chunk `index` of `chunks` starts on the recording's timeline. Each chunk is stamped
// with the channel-0 count read when it was complete, so its end lies near that count; the
// stamps of up to 16 chunks on either side are averaged against the chunks' even spacing of
// `chunkFrames`, which smooths out how the camera packed its sound between the pictures.
double ChunkStartFrame(std::span<const SoundChunkStore> chunks, size_t index, double chunkFrames);

// Where the sound the device plays lies in the recording: the chunks queued since the
// queue was last emptied, each with its position in the device's byte stream and the frame
// it starts at.
class SoundTimeline {
  public:
    static constexpr int kEntries = 8;

    void Clear() { m_count = 0; }
    // Chunk `chunkIndex` of the store queued from its byte `chunkOffset` on (after a hold it
    // resumes within the chunk): `bytes` bytes at stream position `streamStart`, starting at
    // recording frame `startFrame`.
    void Queued(uint64_t streamStart, uint32_t bytes, double startFrame, int32_t chunkIndex = -1,
                uint32_t chunkOffset = 0);
    // The recording frame the device plays at stream position `played`; none before the
    // first and after the last queued chunk (nothing of the recording is playing then).
    std::optional<double> FrameAt(double played, double bytesPerFrame) const;
    // The chunk being played at `played` and the bytes of it already played; false when
    // none is.
    bool ChunkAt(double played, int32_t& chunkIndex, uint32_t& playedBytes) const;
    // The last chunk queued and the frame right after it; false when nothing is queued.
    bool Last(int32_t& chunkIndex, double& endFrame, double bytesPerFrame) const;
    // The store's chunks were renumbered (a trip's next recording took the store's place):
    // every queued chunk's index moves by `delta`.
    void ShiftChunks(int32_t delta) {
        for (int i = 0; i < m_count; ++i) {
            m_entries[i].chunkIndex += delta;
        }
    }

  private:
    struct Entry {
        uint64_t streamStart = 0;
        uint32_t bytes = 0;
        double startFrame = 0;
        int32_t chunkIndex = -1;
        uint32_t chunkOffset = 0;
    };
    Entry m_entries[kEntries];  // the oldest first
    int m_count = 0;
};

class PlaybackClock {
  public:
    // Period of one frame at this speed; the clock goes on from where it is at `now_us`.
    void SetRate(int frameRate, int speedExponent, int64_t now_us);
    // Starts the wall clock afresh: `frame` is due at `now_us`.
    void Rebase(double frame, int64_t now_us);
    // The clock at `now_us`: the sound's when sound plays, otherwise the wall clock. The
    // device reports its position in steps (each callback) and with the scheduling jitter
    // of its thread, and its rate may differ a little from the nominal one, so while sound
    // plays the wall clock runs on and is steered towards each sound reading: kSoundPull of
    // the difference at once, and kSoundRatePull of it into its rate (within
    // kSoundRateRange); more than kSoundSnapFrames apart it takes the sound's position at
    // once.
    //
    // Whatever the sound does (it ends before the pictures, stalls, or plays faster or
    // slower than they run because its stream states a wrong rate), the clock stays within
    // kSoundLeash_us of the nominal clock: the frames of the speed's period since the last
    // rebase, which itself follows the clock by at most kNominalFollow of the time passed
    // (a sound device's own rate is off by far less). A reading that would take the clock
    // further holds it at the leash's end and marks the sound out of step
    // (TakeSoundOutOfStep): the caller then starts the sound again at the picture it shows.
    // So a recording ends at most about the leash after its last picture is due.
    double Now(int64_t now_us, std::optional<double> soundFrame);
    static constexpr double kSoundPull = 0.1;
    static constexpr double kSoundRatePull = 0.002;
    static constexpr double kSoundRateRange = 0.05;
    static constexpr double kSoundSnapFrames = 1.5;
    static constexpr int64_t kSoundLeash_us = 500'000;
    static constexpr double kNominalFollow = 0.002;
    // Whether a sound reading went past the leash since the last call (and clears it).
    bool TakeSoundOutOfStep() { return std::exchange(m_soundOutOfStep, false); }
    // After the sound went out of step: the wall clock starts afresh at `frame` (the one in
    // hand, so nothing is dropped for the sound's sake), the nominal clock goes on as it was,
    // so a sound out of step again and again cannot take the clock further than the leash.
    void RestartWithoutSound(double frame, int64_t now_us);
    // When `frame` is due, for the clock read as `clockFrame` at `now_us`.
    int64_t DueTime_us(double frame, double clockFrame, int64_t now_us) const;

    double period_us() const { return m_period_us; }
    bool soundLast() const { return m_soundLast; }
    // The clock at `now_us` as it runs since its last reading, without taking a new one.
    double Estimate(int64_t now_us) const { return WallFrame(now_us); }

  private:
    double WallFrame(int64_t now_us) const;

    double m_period_us = 1e6 / 30;
    double m_rate = 1;  // the wall clock's speed against the nominal one, steered by the sound
    double m_baseFrame = 0;
    int64_t m_base_us = 0;
    bool m_soundLast = false;  // the last reading came from the sound
    // The nominal clock: frame m_nominalFrame at m_nominal_us, running at the period.
    double m_nominalFrame = 0;
    int64_t m_nominal_us = 0;
    bool m_soundOutOfStep = false;
};

}  // namespace kestro
