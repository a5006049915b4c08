#include "app/window_mover.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace kestro {

void WindowMover::Press(QPoint global, Mode mode) {
    state_ = State::Pressed;
    mode_ = mode;
    press_ = global;
    startGeometry_ = frame_->geometry();
}

void WindowMover::Drag(QPoint global) {
    if (state_ == State::Pressed) {
        if ((global - press_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        QWindow* window = frame_->windowHandle();
        const bool bySystem =
            window && !frame_->isMaximized() &&
            (mode_ == Mode::Move ? window->startSystemMove()
                                 : window->startSystemResize(Qt::BottomEdge | Qt::RightEdge));
        state_ = bySystem ? State::BySystem : State::ByHand;
    }
    if (state_ != State::ByHand || frame_->isMaximized()) {
        return;
    }
    const QPoint delta = global - press_;
    if (mode_ == Mode::Move) {
        frame_->move(startGeometry_.topLeft() + delta);
    } else {
        frame_->resize(startGeometry_.width() + delta.x(), startGeometry_.height() + delta.y());
    }
}

void WindowMover::Release() {
    state_ = State::Idle;
}

}  // namespace kestro
