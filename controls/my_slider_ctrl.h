// CMySliderCtrl: the horizontal seek and volume slider. A press anywhere on it moves the
// thumb straight to the pointer; dragging follows the pointer. The parent hears of every
// change through HScroll: code 5 (thumb track) with each new position, and code 4 (thumb
// released) when the button comes up after the position changed.
#pragma once

#include <QColor>
#include <QWidget>

namespace kestro {

class CMySliderCtrl : public QWidget {
    Q_OBJECT

  public:
    static constexpr int SB_THUMBPOSITION = 4;
    static constexpr int SB_THUMBTRACK = 5;

    explicit CMySliderCtrl(QWidget* parent = nullptr, int id = 0);

    int Id() const { return m_id; }

    void SetRange(int minimum, int maximum);
    void SetRangeMax(int maximum);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // Moves the thumb (clamped to the range) without notifying the parent.
    void SetPos(int position);
    int GetPos() const { return m_pos; }
    void SetPageSize(int size) { m_pageSize = size; }
    int GetPageSize() const { return m_pageSize; }

    // The colour behind the channel and thumb (the parent's choice for this control).
    void SetBackgroundColor(const QColor& color);

    // The channel the thumb runs along; its left and right ends map to the range ends.
    QRect GetChannelRect() const;
    QRect GetThumbRect() const;
    // True while the left button, pressed on the slider, is held.
    bool IsDragging() const { return m_dragging; }

  signals:
    void HScroll(int code, int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int ThumbSize() const;
    // Moves to the position under `x`; true when the position changed.
    bool SetPosFromPoint(int x);

    int m_id = 0;
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_pageSize = 20;
    QColor m_background;
    bool m_dragging = false;
    bool m_moved = false;
};

}  // namespace kestro
