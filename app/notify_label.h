// A label that reports presses, drags and double clicks (the title label and the
// decoding-mode label). Plain labels of the window let the pointer through to the window
// behind them; these two take it.
#pragma once

#include <QLabel>

#include "app/control_ids.h"

namespace kestro {

class NotifyLabel : public QLabel {
    Q_OBJECT

  public:
    NotifyLabel(ControlId id, QWidget* parent);
    ControlId Id() const { return m_id; }

  signals:
    void Pressed(QPoint global);
    void Dragged(QPoint global);
    void Released();
    void Clicked();
    void DoubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    ControlId m_id;
};

}  // namespace kestro
