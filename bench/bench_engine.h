// Pieces of the benchmarks that run the real engine under a Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <mutex>

#include "bench/bench_common.h"
#include "media/presentation.h"
#include "media/video_decoder.h"

namespace kestro::bench {

// Runs the event loop until `done` or `limit_ms`; with `tick_ms`, wakes at least that often
// to look at `done` (for conditions no event announces).
template <class Done>
bool SpinUntil(Done done, int limit_ms, int tick_ms = 0) {
    QElapsedTimer clock;
    clock.start();
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limit_ms);
    QTimer tick;
    if (tick_ms > 0) {
        tick.start(tick_ms);
    }
    while (!done() && clock.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Notes when each channel-0 picture is shown (the time the presentation hands it over) and
// how many were.
class TimingSink : public PictureSink {
  public:
    explicit TimingSink(PictureSink& inner) : m_inner(inner) {}
    PictureSize PaneTextureSize(int pane) override { return m_inner.PaneTextureSize(pane); }
    void PresentPicture(int pane, const YuvPicture& picture) override {
        m_inner.PresentPicture(pane, picture);
        if (pane == kChannelPane[0]) {
            std::lock_guard lock(m_mutex);
            m_last = Clock::now();
            ++m_count;
        }
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    Clock::time_point last() {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

  private:
    PictureSink& m_inner;
    std::mutex m_mutex;
    size_t m_count = 0;        // guarded by m_mutex
    Clock::time_point m_last;  // guarded by m_mutex
};

}  // namespace kestro::bench
