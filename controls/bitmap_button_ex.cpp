/*
 * Draws a button from one picture chosen by its state, with the normal picture as the fallback for
 * a state that has none loaded. Loading fills the faces, and painting and the query for the shown
 * picture both go through ShownFace, so they agree. Entering and leaving the button set the hover
 * state and ask for a repaint.
 */
#include "controls/bitmap_button_ex.h"

#include <QPainter>

#include "controls/bitmap_resource.h"

namespace kestro {

CBitmapButtonEx::CBitmapButtonEx(QWidget* parent, int id) : QAbstractButton(parent), m_id(id) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);  // hover is tracked by enter and leave
}

bool CBitmapButtonEx::LoadBitmaps(Picture normal, Picture pressed, Picture focused,
                                  Picture disabled) {
    m_normal = {};
    m_pressed = {};
    m_focused = {};
    m_disabled = {};
    const auto load = [](Picture picture, Face& into) {
        into.picture = picture;
        if (picture != Picture::None) {
            into.pixmap = LoadBitmapResource(picture);
        }
        // Picture::None counts as success, since the state was left out on purpose; a picture that
        // was named but did not load counts as failure.
        return picture == Picture::None || into.loaded();
    };
    // Without a normal picture there is nothing to fall back on, so the other three are not even
    // loaded.
    if (!load(normal, m_normal) || normal == Picture::None) {
        m_normal = {};
        update();
        return false;
    }
    bool all = true;
    // load stands before && so that it runs even after an earlier failure; the other way round,
    // one missing picture would skip the rest.
    all = load(pressed, m_pressed) && all;
    all = load(focused, m_focused) && all;
    all = load(disabled, m_disabled) && all;
    update();
    return all;
}

void CBitmapButtonEx::SizeToContent() {
    if (m_normal.loaded()) {
        // The size is in device-independent pixels: a picture 48 pixels wide with a device pixel
        // ratio of 2 makes the button 24 wide.
        resize(m_normal.pixmap.deviceIndependentSize().toSize());
    }
}

void CBitmapButtonEx::SetHoverBitmap(Picture picture) {
    m_hoverId = picture;
    if (picture != Picture::None) {
        m_hoverPicture = {picture, LoadBitmapResource(picture)};
    }
    update();
}

QSize CBitmapButtonEx::sizeHint() const {
    return m_normal.loaded() ? m_normal.pixmap.deviceIndependentSize().toSize() : QSize(0, 0);
}

// The first state that applies and has a picture wins: pressed, then focused, then disabled. Null
// means that nothing is painted.
const CBitmapButtonEx::Face* CBitmapButtonEx::ShownFace() const {
    const Face* chosen = &m_normal;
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

Picture CBitmapButtonEx::ShownBitmap() const {
    const Face* face = ShownFace();
    return face ? face->picture : Picture::None;
}

void CBitmapButtonEx::paintEvent(QPaintEvent*) {
    if (const Face* face = ShownFace()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, face->pixmap);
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
