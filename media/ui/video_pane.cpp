/*
 * Shows one pane's picture in a widget: the presentation gets raw pixel memory from the pane's
 * image, and painting copies that image to the screen under the presentation's pixel lock. Repaint
 * requests are passed through the event queue to the widget's own thread. Without a presentation
 * or an image, the pane is filled with the clear colour.
 */
#include "media/ui/video_pane.h"

#include <QPainter>

namespace kestro {

namespace {

QColor ClearColour() {
    return QColor(VideoPresentation::kClearRed, VideoPresentation::kClearGreen,
                  VideoPresentation::kClearBlue);
}

}  // namespace

VideoPane::VideoPane(QWidget* parent) : QWidget(parent) {
    // The image covers the whole widget: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

VideoPane::~VideoPane() {
    if (m_presentation) {
        m_presentation->DetachPane(m_pane);
    }
}

void VideoPane::Attach(VideoPresentation* presentation, int pane) {
    if (m_presentation && m_presentation != presentation) {
        // Must come before the assignments below: m_pane still holds the number used with the old
        // presentation.
        m_presentation->DetachPane(m_pane);
    }
    m_presentation = presentation;
    m_pane = pane;
}

PanePixels VideoPane::ResizePixels(int width, int height) {
    // QImage::Format_RGB32 is 0xffRRGGBB in native order: SDL's ARGB8888.
    m_image = QImage(width, height, QImage::Format_RGB32);
    if (m_image.isNull()) {
        return {};
    }
    m_image.fill(ClearColour());
    // The pointer is good only until m_image is replaced, by the next resize or by Detached.
    return {m_image.bits(), static_cast<int>(m_image.bytesPerLine()), width, height};
}

void VideoPane::RequestRepaint() {
    // Requests made while one is queued merge: five before the event loop runs give one update.
    if (m_repaintQueued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update(), so a request from here on queues its own call.
            m_repaintQueued.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void VideoPane::Detached() {
    m_presentation = nullptr;
    m_image = QImage();
}

void VideoPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_presentation) {
        painter.fillRect(rect(), ClearColour());
        return;
    }
    const auto lock = m_presentation->LockPanePixels(m_pane);
    if (m_image.isNull()) {
        painter.fillRect(rect(), ClearColour());
    } else if (m_image.size() == size()) {
        painter.drawImage(QPoint(0, 0), m_image);
    } else {
        // Between a resize and the rebuild of the pane's renderer.
        painter.drawImage(rect(), m_image);
    }
}

}  // namespace kestro
