// CBitmapButtonEx: a picture button with a normal, pressed, focused, disabled and hover
// picture, each a picture number (0: none). The button draws its picture in its own size
// at its top-left corner; magenta pixels are left out, so the window behind shows there.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace kestro {

class CBitmapButtonEx : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CBitmapButtonEx(QWidget* parent = nullptr, int id = 0);

    // The control id; a click sends it as a command.
    int Id() const { return m_id; }

    // Replaces all four pictures. False when the normal picture cannot be loaded; otherwise
    // whether every requested optional picture (number not 0) loaded.
    bool LoadBitmaps(int normal, int pressed = 0, int focused = 0, int disabled = 0);
    // Resizes the button to its normal picture, keeping its position.
    void SizeToContent();
    // The picture shown while the pointer is over the button. 0 keeps the loaded one.
    void SetHoverBitmap(int number);

    int NormalBitmap() const { return m_normal.number; }
    int PressedBitmap() const { return m_pressed.number; }
    int FocusedBitmap() const { return m_focused.number; }
    int DisabledBitmap() const { return m_disabled.number; }
    int HoverBitmap() const { return m_hoverId; }
    // 1 while the pointer is over the button.
    int HoverFlag() const { return m_hover; }
    // The number of the picture the button shows in its present state (0: none).
    int ShownBitmap() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct Picture {
        int number = 0;
        QPixmap pixmap;
        bool loaded() const { return !pixmap.isNull(); }
    };
    const Picture* ShownPicture() const;

    int m_id = 0;
    Picture m_normal, m_pressed, m_focused, m_disabled;
    int m_hoverId = 0;
    Picture m_hoverPicture;
    int m_hover = 0;
};

}  // namespace kestro
