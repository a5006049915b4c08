/*
 * Draws a horizontal slider and turns left-button presses and drags into positions. XForPosition
 * maps a position to an x and SetPosFromPoint maps an x back, both over GetChannelRect, so drawing
 * and pointer agree. The mouse handlers share m_dragging and m_moved from press to release and are
 * the only senders of HScroll; SetPos and SetRange change the thumb silently. The setters keep the
 * marks inside the range and in order, which the painting relies on.
 */
#include "controls/my_slider_ctrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/bgr_color.h"

namespace kestro {

namespace {
constexpr uint32_t kThumbBgr = 0xABAB0B;
constexpr uint32_t kGrooveBgr = 0x313131;
constexpr uint32_t kChannelBgr = 0x0C0C0C;
constexpr uint32_t kChannelEdgeBgr = 0x2A2A2A;
constexpr int kChannelHalfHeight = 6;
constexpr uint32_t kInMarkBgr = 0x50D040;   // green
constexpr uint32_t kOutMarkBgr = 0x3C3CE8;  // red
constexpr uint32_t kRangeBgr = 0x2080C8;    // amber
}  // namespace

QColor CMySliderCtrl::InMarkColor() {
    return ColorFromBgr(kInMarkBgr);
}

QColor CMySliderCtrl::OutMarkColor() {
    return ColorFromBgr(kOutMarkBgr);
}

QColor CMySliderCtrl::RangeTint() {
    return ColorFromBgr(kRangeBgr);
}

CMySliderCtrl::CMySliderCtrl(QWidget* parent, int id)
    : QWidget(parent), m_id(id), m_background(ColorFromBgr(0x171717)) {
    // Qt does not clear the background for this widget, so paintEvent has to fill the whole
    // rectangle itself before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void CMySliderCtrl::SetRange(int minimum, int maximum) {
    m_min = minimum;
    // A maximum below the minimum collapses the range to one value: (10, 5) becomes 10..10. This
    // also keeps the bounds valid for std::clamp. Clamping both marks to the same bounds cannot
    // reverse their order. The spans are left alone, since XForPosition clamps them when they are
    // drawn.
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (m_inMark) {
        m_inMark = std::clamp(*m_inMark, m_min, m_max);
    }
    if (m_outMark) {
        m_outMark = std::clamp(*m_outMark, m_min, m_max);
    }
    update();
}

void CMySliderCtrl::SetRangeMax(int maximum) {
    SetRange(m_min, maximum);
}

void CMySliderCtrl::SetPos(int position) {
    const int clamped = std::clamp(position, m_min, m_max);
    if (clamped != m_pos) {
        m_pos = clamped;
        update();
    }
}

void CMySliderCtrl::SetBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

// The thumb follows the height within 4 to 14 pixels: a height of 10 gives 8, and 16 or more gives
// 14.
int CMySliderCtrl::ThumbSize() const {
    return std::clamp(height() - 2, 4, 14);
}

// The ends are inset by half a thumb plus one pixel, so the whole thumb fits at both range ends.
// At 200 by 20 the thumb is 14, the inset 8, and the channel covers x 8 to 191 inclusive.
QRect CMySliderCtrl::GetChannelRect() const {
    const int half = ThumbSize() / 2 + 1;
    const int middle = height() / 2;
    return QRect(QPoint(half, middle - kChannelHalfHeight),
                 QPoint(width() - half - 1, middle + kChannelHalfHeight - 1));
}

int CMySliderCtrl::XForPosition(int position) const {
    const QRect channel = GetChannelRect();
    const int span = channel.right() + 1 - channel.left();
    const int range = m_max - m_min;
    const int clamped = std::clamp(position, m_min, m_max);
    // The product is taken in 64 bits because a long range times the width could exceed an int.
    // With the channel at 8, a span of 184 and a range of 0..100, position 25 gives 8 + 46 = 54. A
    // range of one value maps to the left end.
    return channel.left() +
           (range > 0 ? static_cast<int>(static_cast<long long>(clamped - m_min) * span / range)
                      : 0);
}

void CMySliderCtrl::SetInMark(int position) {
    const int at = std::clamp(position, m_min, m_max);
    // With Out at 30, setting In to 50 moves the old Out to In and leaves 30..50. Equal marks are
    // allowed and do not swap.
    if (m_outMark && at > *m_outMark) {
        m_inMark = m_outMark;
        m_outMark = at;
    } else {
        m_inMark = at;
    }
    update();
    emit MarksChanged();
}

void CMySliderCtrl::SetOutMark(int position) {
    const int at = std::clamp(position, m_min, m_max);
    if (m_inMark && at < *m_inMark) {
        m_outMark = m_inMark;
        m_inMark = at;
    } else {
        m_outMark = at;
    }
    update();
    emit MarksChanged();
}

void CMySliderCtrl::ClearMarks() {
    if (!m_inMark && !m_outMark) {
        return;
    }
    m_inMark.reset();
    m_outMark.reset();
    update();
    emit MarksChanged();
}

QMenu* CMySliderCtrl::CreateMarkMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The actions read m_pos when they are chosen, so a thumb that moves while the menu is open
    // marks its new position. Whether "Clear marks" is enabled is settled when the menu is built.
    menu->addAction(tr("Set In"), this, [this] { SetInMark(m_pos); });
    menu->addAction(tr("Set Out"), this, [this] { SetOutMark(m_pos); });
    QAction* clear = menu->addAction(tr("Clear marks"), this, [this] { ClearMarks(); });
    clear->setEnabled(m_inMark || m_outMark);
    return menu;
}

void CMySliderCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateMarkMenu(this);
    // popup() returns at once, so the menu must delete itself on closing; otherwise one would pile
    // up under the slider for each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QRect CMySliderCtrl::GetThumbRect() const {
    const int centre = XForPosition(m_pos);
    const int size = ThumbSize();
    return QRect(centre - size / 2, (height() - size) / 2, size, size);
}

// An x outside the channel gives a position beyond the range, which the clamp brings back to the
// nearer end; a drag may therefore leave the widget. Adding 0.5 rounds to the nearest position:
// with a channel from 8 to 192 and a range of 0..100, x = 55 gives 25.54 and so 26. A widget too
// narrow for a channel returns false before the division.
bool CMySliderCtrl::SetPosFromPoint(int x) {
    const QRect channel = GetChannelRect();
    const int left = channel.left();
    const int right = channel.right() + 1;  // exclusive, like the channel's own rectangle
    if (right <= left) {
        return false;
    }
    const double fraction = static_cast<double>(x - left) / static_cast<double>(right - left);
    const int position = static_cast<int>(m_min + (m_max - m_min) * fraction + 0.5);
    const int clamped = std::clamp(position, m_min, m_max);
    if (clamped == m_pos) {
        return false;
    }
    m_pos = clamped;
    update();
    return true;
}

void CMySliderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = true;
    m_moved = false;
    if (SetPosFromPoint(event->position().toPoint().x())) {
        m_moved = true;
        emit HScroll(SB_THUMBTRACK, m_pos);
    }
}

void CMySliderCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    if (SetPosFromPoint(event->position().toPoint().x())) {
        m_moved = true;
        emit HScroll(SB_THUMBTRACK, m_pos);
    }
}

void CMySliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        return;
    }
    // Cleared before the signals go out, so a receiver that asks IsDragging() already gets false.
    m_dragging = false;
    // If the release itself moves the thumb, the new position is sent as a track step first and
    // then as final. Otherwise the final code follows only if the press or a move changed
    // something, so a click on the current position sends nothing.
    if (SetPosFromPoint(event->position().toPoint().x())) {
        emit HScroll(SB_THUMBTRACK, m_pos);
        emit HScroll(SB_THUMBPOSITION, m_pos);
    } else if (m_moved) {
        emit HScroll(SB_THUMBPOSITION, m_pos);
    }
    m_moved = false;
}

void CMySliderCtrl::SetSpans(std::vector<std::pair<int, int>> spans) {
    if (spans != m_spans) {
        m_spans = std::move(spans);
        update();
    }
}

QColor CMySliderCtrl::SpanColor() {
    return QColor(230, 60, 40);
}

void CMySliderCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);

    const QRect channel = GetChannelRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ColorFromBgr(kChannelEdgeBgr), 1));
    painter.setBrush(ColorFromBgr(kChannelBgr));
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    painter.drawRoundedRect(QRectF(channel).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(channel.adjusted(0, 4, 0, -4), ColorFromBgr(kGrooveBgr));

    // The spans pointed out, as bands along the bottom of the channel.
    for (const auto& [first, end] : m_spans) {
        const int left = XForPosition(first);
        // A short span on a long range could map to a single x; the minimum keeps its band
        // visible.
        const int right = std::max(XForPosition(end), left + 2);
        painter.fillRect(
            QRect(QPoint(left, channel.bottom() - 4), QPoint(right, channel.bottom() - 2)),
            SpanColor());
    }

    // The marked span, tinted from In (or the start) to Out (or the end), and the marks.
    if (m_inMark || m_outMark) {
        const int left = XForPosition(m_inMark.value_or(m_min));
        const int right = XForPosition(m_outMark.value_or(m_max));
        painter.fillRect(
            QRect(QPoint(left, channel.top() + 3), QPoint(right, channel.bottom() - 3)),
            RangeTint());
        // Draws a two-pixel upright over the full height with a foot at top and bottom. The sign
        // of foot gives its direction: at x = 50, In (4) covers 50 to 53 and Out (-4) covers 46 to
        // 49, so the feet point into the marked span.
        const auto bracket = [&](int x, const QColor& color, int foot) {
            painter.fillRect(QRect(x - 1, 0, 2, height()), color);
            painter.fillRect(QRect(std::min(x, x + foot), 0, std::abs(foot), 2), color);
            painter.fillRect(QRect(std::min(x, x + foot), height() - 2, std::abs(foot), 2), color);
        };
        if (m_inMark) {
            bracket(XForPosition(*m_inMark), InMarkColor(), 4);
        }
        if (m_outMark) {
            bracket(XForPosition(*m_outMark), OutMarkColor(), -4);
        }
    }

    // The thumb is drawn last so that marks and bands never cover it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ColorFromBgr(kThumbBgr), 1));
    painter.setBrush(ColorFromBgr(kThumbBgr));
    painter.drawEllipse(QRectF(GetThumbRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kestro
