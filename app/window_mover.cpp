/*
 * Turns pointer events into a move or resize of the frame. Press records the starting point and
 * geometry, the first Drag beyond the threshold chooses between the window system and following by
 * hand, and that choice holds until Release.
 */
#include "app/window_mover.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace kestro {

void WindowMover::Press(QPoint global, Mode mode) {
    m_state = State::Pressed;
    m_mode = mode;
    m_press = global;
    m_startGeometry = m_frame->geometry();
}

void WindowMover::Drag(QPoint global) {
    if (m_state == State::Pressed) {
        if ((global - m_press).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        QWindow* window = m_frame->windowHandle();
        const bool bySystem =
            window && !m_frame->isMaximized() &&
            (m_mode == Mode::Move ? window->startSystemMove()
                                  : window->startSystemResize(Qt::BottomEdge | Qt::RightEdge));
        m_state = bySystem ? State::BySystem : State::ByHand;
    }
    if (m_state != State::ByHand || m_frame->isMaximized()) {
        return;
    }
    // Measured from the press rather than from the last event, so skipped pointer events add no
    // error.
    const QPoint delta = global - m_press;
    if (m_mode == Mode::Move) {
        m_frame->move(m_startGeometry.topLeft() + delta);
    } else {
        m_frame->resize(m_startGeometry.width() + delta.x(), m_startGeometry.height() + delta.y());
    }
}

void WindowMover::Release() {
    m_state = State::Idle;
}

}  // namespace kestro
