/*
 * Draws and drives a scroll bar from a grid picture, on top of QScrollBar, which keeps range,
 * position and signals. Nothing of the geometry is stored: PartRect derives it from the current
 * size and position, and painting and hit testing both read it, so what is drawn and what reacts
 * agree. A left press either starts a thumb drag, marked by the base class's slider-down state, or
 * records a pressed part and starts the repeat timer. Moves, releases and timer ticks branch on
 * these two states.
 */
#include "controls/skin_scroll.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include "controls/bgr_color.h"

namespace kestro {

namespace {

// A skin drawn in code when the picture is missing: 9 by 3 cells of 13 pixels.
QPixmap PlaceholderSkin() {
    constexpr int w = 13;
    QPixmap skin(9 * w, 3 * w);
    skin.fill(ColorFromBgr(0x1B1B1B));
    QPainter painter(&skin);
    const QColor rowFill[3] = {ColorFromBgr(0x3A3A3A), ColorFromBgr(0x505050),
                               ColorFromBgr(0x707070)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 9; ++column) {
            const QRect cell(column * w, row * w, w, w);
            const bool track = column == 3 || column == 7;
            painter.fillRect(cell, track ? ColorFromBgr(0x242424) : rowFill[row]);
        }
        painter.setPen(ColorFromBgr(0xAAAAAA));
        painter.setBrush(ColorFromBgr(0xAAAAAA));
        const int y = row * w;
        const QPoint up[3] = {{6, y + 4}, {3, y + 8}, {9, y + 8}};
        painter.drawPolygon(up, 3);
        const QPoint down[3] = {{w + 3, y + 4}, {w + 9, y + 4}, {w + 6, y + 8}};
        painter.drawPolygon(down, 3);
    }
    return skin;
}

}  // namespace

// ---- CSkinScrollBar ----

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // Without tracking, Qt reports moves only while a button is held, and the hot look would not
    // follow a free pointer.
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::PreventContextMenu);  // no "Scroll here" menu of the style's bar
    m_repeat = new QTimer(this);
    connect(m_repeat, &QTimer::timeout, this, &CSkinScrollBar::OnRepeatTimer);
    SetSkin(QPixmap());
    setEnabled(maximum() > minimum());
}

CSkinScrollBar* CSkinScrollBar::Install(QAbstractScrollArea* area, const QPixmap& skin) {
    auto* bar = new CSkinScrollBar(Qt::Vertical);
    bar->SetSkin(skin);
    area->setVerticalScrollBar(bar);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return bar;
}

void CSkinScrollBar::SetSkin(const QPixmap& skin) {
    m_skin = skin.isNull() ? PlaceholderSkin() : skin;
    // A 117-pixel picture gives 13. One narrower than 9 pixels would give 0, so the floor of 1
    // keeps a cell from having no width.
    m_w = std::max(1, m_skin.width() / 9);
    updateGeometry();
    update();
}

QSize CSkinScrollBar::sizeHint() const {
    return orientation() == Qt::Vertical ? QSize(m_w, 2 * m_w) : QSize(2 * m_w, m_w);
}

QSize CSkinScrollBar::minimumSizeHint() const {
    return sizeHint();
}

void CSkinScrollBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    if (change == SliderRangeChange) {
        setEnabled(maximum() > minimum());
    }
    update();
}

int CSkinScrollBar::Length() const {
    return orientation() == Qt::Vertical ? height() : width();
}

int CSkinScrollBar::ArrowLength() const {
    const int L = Length();
    // With w = 13, a bar of 226 gets arrows of 13. One of 21 gets 10 each, and the odd pixel
    // between them falls to kTrackAfter.
    return L - 2 * m_w <= 0 ? L / 2 : m_w;
}

int CSkinScrollBar::TrackLength() const {
    return std::max(Length() - 2 * m_w, 0);
}

int CSkinScrollBar::ScrollRange() const {
    return std::max(0, maximum() - minimum());
}

int CSkinScrollBar::ThumbLength() const {
    const int T = TrackLength();
    const int S = ScrollRange();
    // Leaves before the division when there is nothing to scroll; a track of 5 pixels or less
    // can't hold the minimum thumb of 6.
    if (S == 0 || T <= 5) {
        return 0;
    }
    // The rows are the scroll range plus one page.
    const int h = static_cast<int>(int64_t{T} * pageStep() / (S + pageStep()));
    // T = 200, page 100 and range 300 give 200 * 100 / 400 = 50. With range 9900 the share is 2,
    // raised to 6.
    return std::min(std::max(h, kMinThumb), T);
}

int CSkinScrollBar::ThumbOffset() const {
    const int T = TrackLength();
    const int h = ThumbLength();
    const int S = ScrollRange();
    if (S == 0) {
        return (T - h) / 2;
    }
    // sliderPosition, not value: they differ during a drag with tracking off, and the thumb must
    // stay with the pointer.
    const int p = sliderPosition() - minimum();
    // With T = 200, h = 50 and S = 300, position 60 lies at 60 * 150 / 300 = 30, and the last
    // position reaches 150, flush with the second arrow. The product is 64-bit because a long
    // range could overflow an int.
    return std::clamp(static_cast<int>(int64_t{p} * (T - h) / S), 0, T - h);
}

QRect CSkinScrollBar::SpanRect(int from, int to) const {
    if (to <= from) {
        return QRect();
    }
    return orientation() == Qt::Vertical ? QRect(0, from, m_w, to - from)
                                         : QRect(from, 0, to - from, m_w);
}

QRect CSkinScrollBar::PartRect(int part) const {
    // Neighbouring parts share a border, so they cover the bar without gap or overlap. With L =
    // 226, a = 13, m = 30 and h = 50, the track runs from 13 to 43, the thumb to 93, the track to
    // 213 and the arrow to 226.
    const int L = Length();
    const int a = ArrowLength();
    const int m = ThumbOffset();
    const int h = ThumbLength();
    switch (part) {
        case kFirstArrow:
            return SpanRect(0, a);
        case kSecondArrow:
            return SpanRect(L - a, L);
        case kTrackBefore:
            return SpanRect(a, a + m);
        case kThumb:
            return SpanRect(a + m, a + m + h);
        case kTrackAfter:
            return SpanRect(a + m + h, L - a);
        default:
            return QRect();
    }
}

int CSkinScrollBar::Along(const QPoint& point) const {
    return orientation() == Qt::Vertical ? point.y() : point.x();
}

int CSkinScrollBar::HitTest(const QPoint& point) const {
    // Just the coordinate along the bar counts, so a pointer beside the bar still hits a part.
    const int x = Along(point);
    if (x < 0 || x >= Length()) {
        return kNone;
    }
    for (int part : {kFirstArrow, kSecondArrow, kThumb, kTrackBefore, kTrackAfter}) {
        const QRect r = PartRect(part);
        if (r.isEmpty()) {
            continue;
        }
        const int from = orientation() == Qt::Vertical ? r.top() : r.left();
        const int to = from + (orientation() == Qt::Vertical ? r.height() : r.width());
        if (x >= from && x < to) {
            return part;
        }
    }
    return kNone;
}

int CSkinScrollBar::RepeatInterval() const {
    return m_repeat->isActive() ? m_repeat->interval() : 0;
}

QRect CSkinScrollBar::Cell(int column, int row) const {
    const int cellHeight = m_skin.height() / 3;
    return QRect(column * m_w, row * cellHeight, m_w, cellHeight);
}

int CSkinScrollBar::ColumnOf(int part) const {
    // Horizontal columns repeat the vertical order from 4 on; column 8 is never returned.
    const int base = orientation() == Qt::Vertical ? 0 : 4;
    switch (part) {
        case kFirstArrow:
            return base;
        case kSecondArrow:
            return base + 1;
        case kThumb:
            return base + 2;
        default:
            return base + 3;
    }
}

int CSkinScrollBar::RowOf(int part) const {
    if (part == kThumb) {
        if (isSliderDown()) {
            return 2;
        }
        return m_hot == kThumb ? 1 : 0;
    }
    if (part == kFirstArrow || part == kSecondArrow) {
        if (m_pressed == part) {
            // A held arrow looks released while the pointer is off it, matching OnRepeatTimer,
            // which does not scroll then.
            return m_pointerOutside ? 0 : 2;
        }
        return m_hot == part && m_pressed == kNone ? 1 : 0;
    }
    return 0;
}

QAbstractSlider::SliderAction CSkinScrollBar::ActionOf(int part) {
    switch (part) {
        case kFirstArrow:
            return SliderSingleStepSub;
        case kSecondArrow:
            return SliderSingleStepAdd;
        case kTrackBefore:
            return SliderPageStepSub;
        case kTrackAfter:
            return SliderPageStepAdd;
        default:
            return SliderNoAction;
    }
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(0x1B1B1B));
    const bool vertical = orientation() == Qt::Vertical;

    for (int part : {kFirstArrow, kSecondArrow}) {
        const QRect target = PartRect(part);
        if (!target.isEmpty()) {
            painter.drawPixmap(target, m_skin, Cell(ColumnOf(part), RowOf(part)));
        }
    }
    // Track: the track cell tiled over both track parts.
    for (int part : {kTrackBefore, kTrackAfter}) {
        const QRect target = PartRect(part);
        if (target.isEmpty()) {
            continue;
        }
        const QRect cell = Cell(ColumnOf(part), 0);
        painter.save();
        painter.setClipRect(target);
        const int step = vertical ? cell.height() : cell.width();
        const int end = vertical ? target.bottom() + 1 : target.right() + 1;
        // A picture under 3 pixels high has cells of height 0; the minimum step of 1 lets the loop
        // end.
        for (int at = vertical ? target.top() : target.left(); at < end; at += std::max(1, step)) {
            const QPoint where = vertical ? QPoint(target.left(), at) : QPoint(at, target.top());
            painter.drawPixmap(where, m_skin, cell);
        }
        painter.restore();
    }
    // Thumb: the cell's first and last 3 pixels at its ends, its middle repeated between.
    const QRect thumb = PartRect(kThumb);
    if (!thumb.isEmpty()) {
        const QRect cell = Cell(ColumnOf(kThumb), RowOf(kThumb));
        const int cellLen = vertical ? cell.height() : cell.width();
        const int thumbLen = vertical ? thumb.height() : thumb.width();
        const int endLen = std::min(3, cellLen / 2);
        auto piece = [&](int from, int len) {
            return vertical ? QRect(cell.left(), cell.top() + from, cell.width(), len)
                            : QRect(cell.left() + from, cell.top(), len, cell.height());
        };
        auto place = [&](int from, int len) {
            return vertical ? QRect(thumb.left(), thumb.top() + from, thumb.width(), len)
                            : QRect(thumb.left() + from, thumb.top(), len, thumb.height());
        };
        // A 4-pixel cell has ends of 2 and no middle; the floor of 1 keeps the loop below
        // advancing.
        const QRect middle = piece(endLen, std::max(1, cellLen - 2 * endLen));
        const int middleLen = vertical ? middle.height() : middle.width();
        painter.save();
        painter.setClipRect(thumb);
        // A 13-pixel cell has a 7-pixel middle. On a 50-pixel thumb its copies start at 3, 10 and
        // so on up to 45. The last would cover 45 to 51, so the clip cuts it at the thumb's edge,
        // and the end piece must be drawn afterwards to cover 47 to 49.
        for (int at = endLen; at < thumbLen - endLen; at += middleLen) {
            painter.drawPixmap(place(at, middleLen), m_skin, middle);
        }
        painter.drawPixmap(place(0, endLen), m_skin, piece(0, endLen));
        painter.drawPixmap(place(thumbLen - endLen, endLen), m_skin,
                           piece(cellLen - endLen, endLen));
        painter.restore();
    }
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_lastPointer = event->position().toPoint();
    const int part = HitTest(m_lastPointer);
    if (part == kThumb) {
        // The drag is measured from this fixed point, so rounding does not add up over many moves.
        m_dragStartPointer = Along(m_lastPointer);
        m_dragStartPosition = value();
        setSliderDown(true);
        update();
        return;
    }
    if (part == kNone) {
        return;
    }
    m_pressed = part;
    m_pointerOutside = false;
    m_fastRepeat = false;
    triggerAction(ActionOf(part));
    m_repeat->start(kFirstRepeatMs);
    update();
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    m_lastPointer = event->position().toPoint();
    if (isSliderDown()) {
        const int movable = TrackLength() - ThumbLength();
        int position = m_dragStartPosition;
        // The inverse of ThumbOffset: with range 300 and 150 pixels of play, moving 30 pixels adds
        // 300 * 30 / 150 = 60. With no play, the position stays where the drag began.
        if (movable > 0) {
            position += static_cast<int>(int64_t{ScrollRange()} *
                                         (Along(m_lastPointer) - m_dragStartPointer) / movable);
        }
        position = std::clamp(position, minimum(), maximum());
        if (position != sliderPosition()) {
            setSliderPosition(position);  // sliderMoved; the value follows while tracking
            update();
        }
        return;
    }
    if (m_pressed != kNone) {
        // Unlike HitTest, contains also checks across the bar, so sliding off sideways pauses the
        // repeat. The rectangle is computed afresh because a track part changes as the thumb
        // moves.
        const bool outside = !PartRect(m_pressed).contains(m_lastPointer);
        if (outside != m_pointerOutside) {
            m_pointerOutside = outside;
            update();
        }
        return;
    }
    const int hot = HitTest(m_lastPointer);
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_lastPointer = event->position().toPoint();
    if (isSliderDown()) {
        setSliderDown(false);  // sliderReleased; the value takes the dragged position
        m_hot = HitTest(m_lastPointer);
        update();
        return;
    }
    if (m_pressed != kNone) {
        m_repeat->stop();
        m_pressed = kNone;
        m_hot = kNone;  // drawn normal until the pointer moves to another part
        m_fastRepeat = false;
        m_pointerOutside = false;
        update();
    }
}

// Qt sends the second press of a quick pair here, and QWidget's default would pass it to
// mousePressEvent; with this override that press neither scrolls nor starts a drag.
void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();  // ignored
}

void CSkinScrollBar::leaveEvent(QEvent*) {
    if (m_hot != kNone) {
        m_hot = kNone;
        update();
    }
}

void CSkinScrollBar::OnRepeatTimer() {
    if (m_pressed == kNone) {
        m_repeat->stop();
        return;
    }
    // The first tick switches to the shorter period even when the pointer is off the part. The
    // timer runs on in that case, so scrolling resumes when the pointer comes back.
    if (!m_fastRepeat) {
        m_fastRepeat = true;
        m_repeat->start(kRepeatMs);
    }
    if (m_pointerOutside) {
        return;
    }
    switch (m_pressed) {
        case kFirstArrow:
            if (value() <= minimum()) {
                m_repeat->stop();
                return;
            }
            break;
        case kSecondArrow:
            if (value() >= maximum()) {
                m_repeat->stop();
                return;
            }
            break;
        default:
            // The pointer may rest while pages scroll the thumb towards it, so its last known
            // place is tested at each tick. A page moves the thumb by about its own length: with
            // page 100, 100 * 150 / 300 = 50 pixels.
            if (HitTest(m_lastPointer) == kThumb) {
                m_repeat->stop();
                return;
            }
            break;
    }
    triggerAction(ActionOf(m_pressed));
}

}  // namespace kestro
