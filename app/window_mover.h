// Moving and resizing the borderless frame by dragging: the title label and the window's
// background move it, the bottom-right corner resizes it. The window system does the work
// where it can (QWindow::startSystemMove / startSystemResize); without that support the
// frame follows the pointer by hand.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace kestro {

class WindowMover {
  public:
    enum class Mode { Move, Resize };

    explicit WindowMover(QWidget* frame) : m_frame(frame) {}

    // Left button pressed at `global` (screen coordinates).
    void Press(QPoint global, Mode mode);
    // Pointer moved with the left button held. The drag starts once the pointer has left
    // the press point by the system's drag distance, so clicks and double clicks stay
    // clicks.
    void Drag(QPoint global);
    void Release();

    bool Active() const { return m_state != State::Idle; }

  private:
    enum class State { Idle, Pressed, ByHand, BySystem };

    QWidget* m_frame;
    State m_state = State::Idle;
    Mode m_mode = Mode::Move;
    QPoint m_press;
    QRect m_startGeometry;
};

}  // namespace kestro
