// CSkinScrollBar: the bitmap-skinned vertical scroll bar of the report lists.
//
// It is a QScrollBar that Install() sets on a list with setVerticalScrollBar, so the list and
// the bar share one scroll state: the list moves the bar when it scrolls or changes, and the
// bar scrolls the list through its value. The list shows it beside its rows (w wide, the
// list's full height) only while there are more rows than fit, and it is disabled while
// there is nothing to scroll.
//
// It draws itself from one skin picture of 9 by 3 square cells (cell size w = width / 9;
// rows normal, hot, pressed; columns up, down, thumb, track of a vertical bar, left, right,
// thumb, track of a horizontal one, and the corner box; a drawn placeholder of 13-pixel
// cells stands in for a missing picture). Along the bar (length L, track T = L - 2w):
// the arrows take w each (half the bar each when L <= 2w); the thumb is
// T x page / (scroll range + page) long, at least 6 pixels, and absent when there is
// nothing to scroll or T is below 6; the track lies before and after it.
//
// Mouse: pressing an arrow scrolls a line, the track a page (QAbstractSlider's actions);
// held, the same again after 500 ms and then every 100 ms: an arrow until its end is reached,
// the track until the thumb reaches the pointer, and nothing while the pointer is off the
// pressed part. Dragging the thumb moves the slider (sliderMoved, and the list with it);
// releasing it ends the drag (sliderReleased). Double clicks are ignored.
#pragma once

#include <QPixmap>
#include <QScrollBar>

class QAbstractScrollArea;
class QTimer;

namespace kestro {

class CSkinScrollBar : public QScrollBar {
    Q_OBJECT

  public:
    enum Part : int {
        kNone = -1,
        kFirstArrow = 0,
        kSecondArrow = 1,
        kTrackBefore = 2,
        kTrackAfter = 3,
        kThumb = 5,
    };
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 100;
    static constexpr int kMinThumb = 6;

    explicit CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Makes a vertical skin bar the vertical scroll bar of `area`, shown as needed, and
    // returns it (owned by `area`).
    static CSkinScrollBar* Install(QAbstractScrollArea* area, const QPixmap& skin);

    // The skin; a null picture gives a drawn placeholder of 13-pixel cells.
    void SetSkin(const QPixmap& skin);
    int CellSize() const { return m_w; }

    // Geometry of the parts along the bar, in widget coordinates (empty when absent).
    QRect PartRect(int part) const;
    int HitTest(const QPoint& point) const;
    int ThumbLength() const;
    int ThumbOffset() const;  // from the end of the first arrow

    // The period of the running repeat timer, 0 when none runs.
    int RepeatInterval() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  public slots:
    // What the repeat timer does when it fires (first after 500 ms, then every 100 ms).
    void OnRepeatTimer();

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    int Length() const;
    int ArrowLength() const;
    int TrackLength() const;
    int ScrollRange() const;  // maximum - minimum
    int Along(const QPoint& point) const;
    QRect SpanRect(int from, int to) const;
    QRect Cell(int column, int row) const;
    int ColumnOf(int part) const;
    int RowOf(int part) const;
    // The slider action of pressing `part` (an arrow or the track).
    static SliderAction ActionOf(int part);

    QPixmap m_skin;
    int m_w = 13;

    // Thumb drag (the slider is down while it lasts).
    int m_dragStartPointer = 0;
    int m_dragStartPosition = 0;

    int m_pressed = kNone;
    int m_hot = kNone;
    bool m_pointerOutside = false;
    bool m_fastRepeat = false;
    QPoint m_lastPointer;
    QTimer* m_repeat = nullptr;
};

}  // namespace kestro
