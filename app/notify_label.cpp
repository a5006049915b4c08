/*
 * Turns left-button mouse events on a label into signals, with press and drag points in global
 * coordinates so that they do not depend on where the label is.
 */
#include "app/notify_label.h"

#include <QMouseEvent>

namespace kestro {

NotifyLabel::NotifyLabel(ControlId id, QWidget* parent) : QLabel(parent), m_id(id) {}

void NotifyLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Pressed(event->globalPosition().toPoint());
    }
}

void NotifyLabel::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        emit Dragged(event->globalPosition().toPoint());
    }
}

void NotifyLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Released();
        if (rect().contains(event->position().toPoint())) {
            emit Clicked();
        }
    }
}

// Qt sends this in place of the second press, so a double click gives one Pressed but two
// Released.
void NotifyLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

}  // namespace kestro
