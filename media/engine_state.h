// The view state the playback engine reads while it decodes and presents: which panes are
// shown and how large they are, the zoom rectangle, the mirror flags, and the flags that
// hold, speed up or stop playback.
//
// The main view owns one EngineState and shares it with the decoder thread. The user
// interface thread writes it; the decoder thread reads it afresh for every packet and
// picture, so a change shows from the next picture on. Single values are atomics; the
// multi-field layout (pane rectangles, zoom, mirror flags) sits behind m_viewLock and is
// read as a consistent snapshot.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kestro {

constexpr int kPaneCount = 4;
constexpr int kChannelCount = 4;

// Channel c of a recording is shown in pane kChannelPane[c].
inline constexpr int kChannelPane[kChannelCount] = {0, 3, 2, 1};

// A pane's rectangle in the view, right and bottom exclusive.
struct PaneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return width() <= 0 || height() <= 0; }
    friend bool operator==(const PaneRect&, const PaneRect&) = default;
};

// A rectangle in picture pixels.
struct ZoomRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ZoomRect&, const ZoomRect&) = default;
};

// Moves and shrinks `zoom` until it lies inside a width x height picture, keeping its size
// where it fits (so the zoom factor does not change near the edges). An empty rectangle, or
// one outside a degenerate picture, becomes the whole picture.
inline ZoomRect ClampZoomRect(ZoomRect zoom, int width, int height) {
    if (zoom.w <= 0 || zoom.h <= 0 || width <= 0 || height <= 0) {
        return {0, 0, std::max(width, 0), std::max(height, 0)};
    }
    zoom.w = std::min(zoom.w, width);
    zoom.h = std::min(zoom.h, height);
    zoom.x = std::clamp(zoom.x, 0, width - zoom.w);
    zoom.y = std::clamp(zoom.y, 0, height - zoom.h);
    return zoom;
}

// Everything presentation applies to one picture of one pane.
struct PaneView {
    PaneRect rect;
    bool zoomActive = false;
    ZoomRect zoomRect;
    int flip = 0;  // 1: mirrored left to right
};

class EngineState {
  public:
    // Run flag of the decoder thread: set by the user-interface thread before it starts the
    // thread, cleared to stop it. Atomic.
    std::atomic<bool> m_playbackRunning{false};
    // Decoding is held: decoded pictures are not shown. Written by the user-interface
    // thread (layouts, seeks, pause). Atomic.
    std::atomic<bool> m_paused{false};
    // 1 software decoding, 0 hardware decoding. Written by the user-interface thread while no
    // decoder thread runs; read when decoders are prepared. Atomic.
    std::atomic<bool> m_softwareDecode{true};
    // Playback speed 2^exponent, -3..2. Written by the user-interface thread. Atomic.
    std::atomic<int> m_speedExponent{0};
    // Pane shown alone, or -1 when all panes are shown. Written by the user-interface
    // thread. Atomic.
    std::atomic<int> m_selectedChannel{-1};

    PaneRect paneRect(int pane) const {
        std::lock_guard lock(m_viewLock);
        return m_paneRect[pane];
    }
    void setPaneRect(int pane, const PaneRect& rect) {
        std::lock_guard lock(m_viewLock);
        m_paneRect[pane] = rect;
    }

    bool zoomActive() const {
        std::lock_guard lock(m_viewLock);
        return m_zoomActive;
    }
    ZoomRect zoomRect() const {
        std::lock_guard lock(m_viewLock);
        return m_zoomRect;
    }
    void setZoom(bool active, const ZoomRect& rect) {
        std::lock_guard lock(m_viewLock);
        m_zoomActive = active;
        m_zoomRect = rect;
    }

    int paneFlip(int pane) const {
        std::lock_guard lock(m_viewLock);
        return m_paneFlip[pane];
    }
    void setPaneFlip(int pane, int flip) {
        std::lock_guard lock(m_viewLock);
        m_paneFlip[pane] = flip;
    }

    // One consistent snapshot of what applies to `pane`.
    PaneView paneView(int pane) const {
        std::lock_guard lock(m_viewLock);
        return {m_paneRect[pane], m_zoomActive, m_zoomRect, m_paneFlip[pane]};
    }

  private:
    mutable std::mutex m_viewLock;
    PaneRect m_paneRect[kPaneCount];  // guarded by m_viewLock
    bool m_zoomActive = false;        // guarded by m_viewLock
    ZoomRect m_zoomRect;              // guarded by m_viewLock; picture pixels
    int m_paneFlip[kPaneCount] = {};  // guarded by m_viewLock; 0 normal, 1 mirrored
};

}  // namespace kestro
