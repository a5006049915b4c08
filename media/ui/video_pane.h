// One video pane: a widget that paints the image the presentation draws pictures into.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>

#include "media/presentation.h"

namespace kestro {

class VideoPane : public QWidget, public PaneTarget {
  public:
    explicit VideoPane(QWidget* parent = nullptr);
    ~VideoPane() override;

    // User-interface thread, before the presentation builds its renderers: this widget
    // shows pane `pane` of `presentation`.
    void Attach(VideoPresentation* presentation, int pane);
    int pane() const { return m_pane; }

    // PaneTarget
    PanePixels ResizePixels(int width, int height) override;
    void RequestRepaint() override;
    void Detached() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VideoPresentation* m_presentation = nullptr;  // user-interface thread only
    int m_pane = -1;                              // user-interface thread only
    QImage m_image;  // guarded by the presentation's pane lock (LockPanePixels)
    // A repaint is queued and not yet handled; keeps a fast decoder from flooding the event
    // queue. Set on any thread, cleared on the user-interface thread. Atomic.
    std::atomic<bool> m_repaintQueued{false};
};

}  // namespace kestro
