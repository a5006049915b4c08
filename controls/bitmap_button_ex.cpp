#include "controls/bitmap_button_ex.h"

#include <QPainter>

#include "controls/bitmap_resource.h"

namespace kestro {

CBitmapButtonEx::CBitmapButtonEx(QWidget* parent, int id) : QAbstractButton(parent), m_id(id) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);  // hover is tracked by enter and leave
}

bool CBitmapButtonEx::LoadBitmaps(int normal, int pressed, int focused, int disabled) {
    m_normal = {};
    m_pressed = {};
    m_focused = {};
    m_disabled = {};
    const auto load = [](int number, Picture& into) {
        into.number = number;
        if (number != 0) {
            into.pixmap = LoadBitmapResource(number);
        }
        return number == 0 || into.loaded();
    };
    if (!load(normal, m_normal) || normal == 0) {
        m_normal = {};
        update();
        return false;
    }
    bool all = true;
    all = load(pressed, m_pressed) && all;
    all = load(focused, m_focused) && all;
    all = load(disabled, m_disabled) && all;
    update();
    return all;
}

void CBitmapButtonEx::SizeToContent() {
    if (m_normal.loaded()) {
        resize(m_normal.pixmap.deviceIndependentSize().toSize());
    }
}

void CBitmapButtonEx::SetHoverBitmap(int number) {
    m_hoverId = number;
    if (number != 0) {
        m_hoverPicture = {number, LoadBitmapResource(number)};
    }
    update();
}

QSize CBitmapButtonEx::sizeHint() const {
    return m_normal.loaded() ? m_normal.pixmap.deviceIndependentSize().toSize() : QSize(0, 0);
}

const CBitmapButtonEx::Picture* CBitmapButtonEx::ShownPicture() const {
    const Picture* chosen = &m_normal;
    if (isDown() && m_pressed.loaded()) {
        chosen = &m_pressed;
    } else if (hasFocus() && m_focused.loaded()) {
        chosen = &m_focused;
    } else if (!isEnabled() && m_disabled.loaded()) {
        chosen = &m_disabled;
    }
    if (m_hover == 1 && m_hoverPicture.loaded()) {
        chosen = &m_hoverPicture;  // also while pressed
    }
    return chosen->loaded() ? chosen : nullptr;
}

int CBitmapButtonEx::ShownBitmap() const {
    const Picture* picture = ShownPicture();
    return picture ? picture->number : 0;
}

void CBitmapButtonEx::paintEvent(QPaintEvent*) {
    if (const Picture* picture = ShownPicture()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture->pixmap);
    }
}

void CBitmapButtonEx::enterEvent(QEnterEvent* event) {
    if (m_hover == 0) {
        m_hover = 1;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CBitmapButtonEx::leaveEvent(QEvent* event) {
    m_hover = 0;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kestro
