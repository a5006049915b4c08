// Bitmap-skinned scroll bars for the report lists.
//
// CSkinScrollBar draws itself from one skin picture of 9 by 3 square cells (cell size w =
// width / 9; rows normal, hot, pressed; columns up, down, thumb, track of a vertical bar,
// left, right, thumb, track of a horizontal one, and the corner box). It keeps its own
// scroll state and tells its owner what the user does through Scroll(code, position):
// 0 line up, 1 line down, 2 page up, 3 page down (again after 500 ms and then every
// 100 ms while held), 5 the thumb moved during a drag, 4 the thumb was released.
//
// CSkinScrollWnd takes a CReportCtrl's place in its parent, holds it inside a clipping
// child "LIMIT", and shows the vertical skin bar (w wide) beside it when the list has more
// rows than fit. The bar follows the list at once when the list scrolls or changes, and
// at least every 500 ms; using the bar scrolls the list. Horizontal skinning is left out:
// the report list never scrolls sideways.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace kestro {

class CReportCtrl;

struct SkinScrollInfo {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    int trackPosition = -1;  // while the thumb is dragged; -1 otherwise (read only)
};

class CSkinScrollBar : public QWidget {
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
    static constexpr int SB_THUMBPOSITION = 4;
    static constexpr int SB_THUMBTRACK = 5;
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 100;
    static constexpr int kMinThumb = 6;

    CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr, int id = 0);

    int Id() const { return m_id; }
    Qt::Orientation Orientation() const { return m_orientation; }

    // The skin; a null picture gives a drawn placeholder of 13-pixel cells.
    void SetSkin(const QPixmap& skin);
    int CellSize() const { return m_w; }

    // Range, page and position (trackPosition is ignored); repaints when `redraw`.
    void SetScrollInfo(const SkinScrollInfo& info, bool redraw = true);
    SkinScrollInfo GetScrollInfo() const;
    bool IsDragging() const { return m_dragging; }

    // Geometry of the parts along the bar, in widget coordinates (empty when absent).
    QRect PartRect(int part) const;
    int HitTest(const QPoint& point) const;
    int ThumbLength() const;
    int ThumbOffset() const;  // from the end of the first arrow

    // The period of the running repeat timer, 0 when none runs.
    int RepeatInterval() const;

  public slots:
    // What the repeat timer does when it fires (first after 500 ms, then every 100 ms).
    void OnRepeatTimer();

  signals:
    void Scroll(int code, int position);

  protected:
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
    int ScrollRange() const;  // maximum - minimum - page + 1, at least 0
    int Along(const QPoint& point) const;
    QRect SpanRect(int from, int to) const;
    QRect Cell(int column, int row) const;
    int ColumnOf(int part) const;
    int RowOf(int part) const;

    const int m_id;
    const Qt::Orientation m_orientation;
    QPixmap m_skin;
    int m_w = 13;
    SkinScrollInfo m_si;

    bool m_dragging = false;
    int m_dragStartPointer = 0;
    int m_dragStartPosition = 0;

    int m_pressed = kNone;
    int m_hot = kNone;
    bool m_pointerOutside = false;
    bool m_fastRepeat = false;
    QPoint m_lastPointer;
    QTimer* m_repeat = nullptr;
};

class CSkinScrollWnd : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kVerticalBarId = 101;
    static constexpr int kHorizontalBarId = 100;
    static constexpr int kLimitId = 200;
    static constexpr int kSyncMs = 500;

    explicit CSkinScrollWnd(QWidget* parent = nullptr);
    ~CSkinScrollWnd() override;

    // Takes `list`'s place in its parent at `rect` (the parent's coordinates), with the same
    // id; the list moves inside "LIMIT". Returns true.
    bool Wrap(CReportCtrl* list, const QPixmap& skin, const QRect& rect);
    // Puts the list back into this frame's parent at the frame's place and deletes the
    // frame (later).
    void Unwrap();

    int Id() const { return m_id; }
    CReportCtrl* List() const { return m_list; }
    CSkinScrollBar* VerticalBar() const { return m_vbar; }
    QWidget* Limit() const { return m_limit; }

    // Copies the list's vertical scroll state onto the bar when it differs; the bar is
    // enabled only when the list's maximum is at least its page.
    void SyncVerticalBar();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Relayout();
    void OnVerticalScroll(int code, int position);

    int m_id = 0;
    QPointer<CReportCtrl> m_list;
    QWidget* m_limit = nullptr;
    CSkinScrollBar* m_vbar = nullptr;
    CSkinScrollBar* m_hbar = nullptr;
    QTimer* m_sync = nullptr;
    bool m_updating = false;
};

}  // namespace kestro
