// CMySliderCtrl: the horizontal seek and volume slider. A press anywhere on it moves the
// thumb straight to the pointer; dragging follows the pointer. The parent hears of every
// change through HScroll: code 5 (thumb track) with each new position, and code 4 (thumb
// released) when the button comes up after the position changed.
//
// The slider may carry an In and an Out mark (positions in the slider's range, for the seek
// slider frames of the recording): the span between them is tinted and each mark drawn as a
// small coloured bracket. The marks always satisfy In <= Out: a mark that would cross the
// other swaps with it. A right click offers "Set In", "Set Out" (at the thumb's position) and
// "Clear marks".
//
// It may also carry spans to point out (for the seek slider over a trip, its event
// recordings): each is drawn as a band along the bottom of the channel, under the marks.
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QMenu;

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

    // The In and Out marks (clamped to the range). Setting In after the Out mark (or Out
    // before the In mark) swaps them: the earlier position becomes In, the later Out.
    void SetInMark(int position);
    void SetOutMark(int position);
    void ClearMarks();
    std::optional<int> InMark() const { return m_inMark; }
    std::optional<int> OutMark() const { return m_outMark; }
    // The x of `position` on the channel (the thumb's centre there).
    int XForPosition(int position) const;
    // The right-click menu: "Set In", "Set Out", "Clear marks" (the caller owns it).
    QMenu* CreateMarkMenu(QWidget* parent);

    // Spans [first, end) in the slider's range drawn as bands (none: no bands).
    void SetSpans(std::vector<std::pair<int, int>> spans);
    const std::vector<std::pair<int, int>>& Spans() const { return m_spans; }
    static QColor SpanColor();

    // Colours of the marks and of the span between them.
    static QColor InMarkColor();
    static QColor OutMarkColor();
    static QColor RangeTint();

  signals:
    void HScroll(int code, int position);
    // The marks were set or cleared.
    void MarksChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    std::optional<int> m_inMark;
    std::optional<int> m_outMark;
    std::vector<std::pair<int, int>> m_spans;
};

}  // namespace kestro
