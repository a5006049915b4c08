// CBitmapButtonEx: a picture button with a normal, pressed, focused, disabled and hover
// picture (Picture::None: none). The button draws its picture in its own size
// at its top-left corner; magenta pixels are left out, so the window behind shows there.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "resources/picture_ids.h"

namespace kestro {

class CBitmapButtonEx : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CBitmapButtonEx(QWidget* parent = nullptr, int id = 0);

    // The control id; a click sends it as a command.
    int Id() const { return m_id; }

    // Replaces all four pictures. False when the normal picture cannot be loaded; otherwise
    // whether every requested optional picture (not None) loaded.
    bool LoadBitmaps(Picture normal, Picture pressed = Picture::None,
                     Picture focused = Picture::None, Picture disabled = Picture::None);
    // Resizes the button to its normal picture, keeping its position.
    void SizeToContent();
    // The picture shown while the pointer is over the button. None keeps the loaded one.
    void SetHoverBitmap(Picture picture);

    Picture NormalBitmap() const { return m_normal.picture; }
    Picture PressedBitmap() const { return m_pressed.picture; }
    Picture FocusedBitmap() const { return m_focused.picture; }
    Picture DisabledBitmap() const { return m_disabled.picture; }
    Picture HoverBitmap() const { return m_hoverId; }
    // 1 while the pointer is over the button.
    int HoverFlag() const { return m_hover; }
    // The picture the button shows in its present state (None: none).
    Picture ShownBitmap() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Face {
        Picture picture = Picture::None;
        QPixmap pixmap;
        bool loaded() const { return !pixmap.isNull(); }
    };
    const Face* ShownFace() const;

    int m_id = 0;
    Face m_normal, m_pressed, m_focused, m_disabled;
    Picture m_hoverId = Picture::None;
    Face m_hoverPicture;
    int m_hover = 0;
};

}  // namespace kestro
