// Frame pacing of the decoder thread, in whole milliseconds.
#pragma once

#include <cstdint>

namespace kestro {

// Frames per second assumed when a recording states none.
constexpr int kFallbackFrameRate = 30;

// Period of one channel-0 frame at speed 2^speedExponent: 1000 / frameRate (integer
// division: 33 ms at 30, 40 ms at 25), doubled per step below normal speed and halved
// (integer division) per step above it.
inline int FramePeriod_ms(int frameRate, int speedExponent) {
    int period = 1000 / (frameRate > 0 ? frameRate : kFallbackFrameRate);
    if (speedExponent < 0) {
        period <<= -speedExponent;
    } else if (speedExponent > 0) {
        period >>= speedExponent;
    }
    return period;
}

// How long to sleep after a paced packet: what is left of the period since `last_ms`,
// never negative. Hardware decoding at normal speed keeps only the last digit of a delay
// of 30 ms or more (delay mod 10).
inline int PacingDelay_ms(int64_t last_ms, int64_t now_ms, int frameRate, int speedExponent,
                          bool softwareDecode) {
    int64_t delay = last_ms + FramePeriod_ms(frameRate, speedExponent) - now_ms;
    if (delay <= 0) {
        return 0;
    }
    if (!softwareDecode && speedExponent == 0 && delay / 10 > 2) {
        delay %= 10;
    }
    return static_cast<int>(delay);
}

// Exact period of one channel-0 frame in microseconds at speed 2^speedExponent.
inline int64_t FramePeriod_us(int frameRate, int speedExponent) {
    const int64_t rate = frameRate > 0 ? frameRate : kFallbackFrameRate;
    return speedExponent >= 0 ? 1000000 / (rate << speedExponent)
                              : (1000000 << -speedExponent) / rate;
}

// Paces the decoder thread after each channel-0 packet in hardware decoding mode: the
// whole-millisecond rule of PacingDelay_ms, measured from the end of the previous sleep.
// (Software decoding presents pictures when the playback clock reaches them, see
// FramePresenter.)
class FramePacer {
  public:
    void Start(int64_t now_us) { m_last_us = now_us; }

    // Microseconds to sleep after a packet decoded at `now_us`.
    int64_t Delay_us(int64_t now_us, int frameRate, int speedExponent) const {
        return 1000 * int64_t{PacingDelay_ms(m_last_us / 1000, now_us / 1000, frameRate,
                                             speedExponent, false)};
    }

    // After the sleep: the next period is measured from here.
    void Slept(int64_t now_us) { m_last_us = now_us; }

  private:
    int64_t m_last_us = 0;
};

}  // namespace kestro
