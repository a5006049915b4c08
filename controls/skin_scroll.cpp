#include "controls/skin_scroll.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "controls/bgr_color.h"
#include "controls/report_ctrl.h"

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

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent, int id)
    : QWidget(parent), m_id(id), m_orientation(orientation) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_repeat = new QTimer(this);
    connect(m_repeat, &QTimer::timeout, this, &CSkinScrollBar::OnRepeatTimer);
    SetSkin(QPixmap());
}

void CSkinScrollBar::SetSkin(const QPixmap& skin) {
    m_skin = skin.isNull() ? PlaceholderSkin() : skin;
    m_w = std::max(1, m_skin.width() / 9);
    update();
}

void CSkinScrollBar::SetScrollInfo(const SkinScrollInfo& info, bool redraw) {
    m_si.minimum = info.minimum;
    m_si.maximum = info.maximum;
    m_si.page = info.page;
    m_si.position = info.position;
    if (redraw) {
        update();
    }
}

SkinScrollInfo CSkinScrollBar::GetScrollInfo() const {
    return m_si;
}

int CSkinScrollBar::Length() const {
    return m_orientation == Qt::Vertical ? height() : width();
}

int CSkinScrollBar::ArrowLength() const {
    const int L = Length();
    return L - 2 * m_w <= 0 ? L / 2 : m_w;
}

int CSkinScrollBar::TrackLength() const {
    return std::max(Length() - 2 * m_w, 0);
}

int CSkinScrollBar::ScrollRange() const {
    return std::max(0, m_si.maximum - m_si.minimum - m_si.page + 1);
}

int CSkinScrollBar::ThumbLength() const {
    const int T = TrackLength();
    const int S = ScrollRange();
    if (S == 0 || T <= 5) {
        return 0;
    }
    const int R = m_si.maximum - m_si.minimum;
    const int h = T * m_si.page / (R + 1);
    return std::min(std::max(h, kMinThumb), T);
}

int CSkinScrollBar::ThumbOffset() const {
    const int T = TrackLength();
    const int h = ThumbLength();
    const int S = ScrollRange();
    if (S == 0) {
        return (T - h) / 2;
    }
    const int p = (m_si.trackPosition != -1 ? m_si.trackPosition : m_si.position) - m_si.minimum;
    return std::clamp(p * (T - h) / S, 0, T - h);
}

QRect CSkinScrollBar::SpanRect(int from, int to) const {
    if (to <= from) {
        return QRect();
    }
    return m_orientation == Qt::Vertical ? QRect(0, from, m_w, to - from)
                                         : QRect(from, 0, to - from, m_w);
}

QRect CSkinScrollBar::PartRect(int part) const {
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
    return m_orientation == Qt::Vertical ? point.y() : point.x();
}

int CSkinScrollBar::HitTest(const QPoint& point) const {
    const int x = Along(point);
    if (x < 0 || x >= Length()) {
        return kNone;
    }
    for (int part : {kFirstArrow, kSecondArrow, kThumb, kTrackBefore, kTrackAfter}) {
        const QRect r = PartRect(part);
        if (r.isEmpty()) {
            continue;
        }
        const int from = m_orientation == Qt::Vertical ? r.top() : r.left();
        const int to = from + (m_orientation == Qt::Vertical ? r.height() : r.width());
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
    const int base = m_orientation == Qt::Vertical ? 0 : 4;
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
        if (m_dragging) {
            return 2;
        }
        return m_hot == kThumb ? 1 : 0;
    }
    if (part == kFirstArrow || part == kSecondArrow) {
        if (m_pressed == part) {
            return m_pointerOutside ? 0 : 2;
        }
        return m_hot == part && m_pressed == kNone ? 1 : 0;
    }
    return 0;
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromBgr(0x1B1B1B));
    const bool vertical = m_orientation == Qt::Vertical;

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
        const QRect middle = piece(endLen, std::max(1, cellLen - 2 * endLen));
        const int middleLen = vertical ? middle.height() : middle.width();
        painter.save();
        painter.setClipRect(thumb);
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
        return;
    }
    m_lastPointer = event->position().toPoint();
    const int part = HitTest(m_lastPointer);
    if (part == kThumb) {
        m_dragging = true;
        m_si.trackPosition = m_si.position;
        m_dragStartPointer = Along(m_lastPointer);
        m_dragStartPosition = m_si.position;
        update();
        return;
    }
    if (part == kNone) {
        return;
    }
    m_pressed = part;
    m_pointerOutside = false;
    m_fastRepeat = false;
    emit Scroll(part, 0);
    m_repeat->start(kFirstRepeatMs);
    update();
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event) {
    m_lastPointer = event->position().toPoint();
    if (m_dragging) {
        const int S = ScrollRange();
        const int movable = TrackLength() - ThumbLength();
        int position = m_dragStartPosition;
        if (movable > 0) {
            position += S * (Along(m_lastPointer) - m_dragStartPointer) / movable;
        }
        position = std::clamp(position, m_si.minimum, m_si.minimum + S);
        if (position != m_si.trackPosition) {
            m_si.trackPosition = position;
            update();
            emit Scroll(SB_THUMBTRACK, position);
        }
        return;
    }
    if (m_pressed != kNone) {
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
        return;
    }
    m_lastPointer = event->position().toPoint();
    if (m_dragging) {
        const int released = m_si.trackPosition;
        emit Scroll(SB_THUMBPOSITION, released);
        m_dragging = false;
        m_si.trackPosition = -1;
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
    if (!m_fastRepeat) {
        m_fastRepeat = true;
        m_repeat->start(kRepeatMs);
    }
    if (m_pointerOutside) {
        return;
    }
    switch (m_pressed) {
        case kFirstArrow:
            if (m_si.position <= m_si.minimum) {
                m_repeat->stop();
                return;
            }
            break;
        case kSecondArrow:
            if (m_si.position >= m_si.minimum + ScrollRange()) {
                m_repeat->stop();
                return;
            }
            break;
        default:
            if (HitTest(m_lastPointer) == kThumb) {
                m_repeat->stop();
                return;
            }
            break;
    }
    emit Scroll(m_pressed, 0);
}

// ---- CSkinScrollWnd ----

CSkinScrollWnd::CSkinScrollWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("SkinScrollBarFrame");
    m_limit = new QWidget(this);
    m_limit->setObjectName("LIMIT");
    m_hbar = new CSkinScrollBar(Qt::Horizontal, this, kHorizontalBarId);
    m_hbar->hide();
    m_vbar = new CSkinScrollBar(Qt::Vertical, this, kVerticalBarId);
    m_vbar->hide();
    connect(m_vbar, &CSkinScrollBar::Scroll, this, &CSkinScrollWnd::OnVerticalScroll);
    m_sync = new QTimer(this);
    connect(m_sync, &QTimer::timeout, this, [this] {
        if (m_vbar->isVisible() && !m_vbar->IsDragging()) {
            SyncVerticalBar();
        }
    });
}

CSkinScrollWnd::~CSkinScrollWnd() {
    if (m_list) {
        disconnect(m_list, nullptr, this, nullptr);
    }
}

bool CSkinScrollWnd::Wrap(CReportCtrl* list, const QPixmap& skin, const QRect& rect) {
    m_vbar->SetSkin(skin);
    m_hbar->SetSkin(skin);
    const bool wasVisible = !list->isHidden();
    m_list = list;
    m_id = list->Id();
    setParent(list->parentWidget());
    setGeometry(rect);
    list->setParent(m_limit);
    list->move(0, 0);
    list->resize(rect.size());
    list->show();
    m_limit->show();
    setVisible(wasVisible);
    connect(list, &CReportCtrl::ScrollStateChanged, this, [this] {
        Relayout();
        if (!m_updating) {
            SyncVerticalBar();
        }
    });
    connect(list, &QObject::destroyed, this, &QObject::deleteLater);
    m_sync->start(kSyncMs);
    Relayout();
    SyncVerticalBar();
    return true;
}

void CSkinScrollWnd::Unwrap() {
    if (m_list) {
        disconnect(m_list, nullptr, this, nullptr);
        CReportCtrl* list = m_list;
        m_list = nullptr;
        list->setParent(parentWidget());
        list->setGeometry(geometry());
        list->setVisible(!isHidden());
    }
    m_sync->stop();
    hide();
    deleteLater();
}

void CSkinScrollWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CSkinScrollWnd::Relayout() {
    if (!m_list) {
        return;
    }
    const bool wasUpdating = m_updating;
    m_updating = true;
    const int w = m_vbar->CellSize();
    const QRect client = rect();
    // The list's page is its height in whole rows; the bar only takes width.
    const int page =
        std::max(0, (client.height() - m_list->header()->height()) / CReportCtrl::kRowHeight);
    const bool hasBar = m_list->GetItemCount() > page;
    QRect limit = client;
    if (hasBar) {
        limit.setRight(client.right() - w);
        m_vbar->setGeometry(client.right() - w + 1, 0, w, client.height());
    }
    m_vbar->setVisible(hasBar);
    if (m_limit->geometry() != limit) {
        m_limit->setGeometry(limit);
    }
    if (m_list->geometry() != QRect(QPoint(0, 0), limit.size())) {
        m_list->setGeometry(QRect(QPoint(0, 0), limit.size()));
    }
    m_updating = wasUpdating;
}

void CSkinScrollWnd::SyncVerticalBar() {
    if (!m_list) {
        return;
    }
    const ReportScrollInfo list = m_list->GetVScrollInfo();
    const SkinScrollInfo bar = m_vbar->GetScrollInfo();
    if (list.minimum != bar.minimum || list.maximum != bar.maximum || list.page != bar.page ||
        list.position != bar.position) {
        SkinScrollInfo info;
        info.minimum = list.minimum;
        info.maximum = list.maximum;
        info.page = list.page;
        info.position = list.position;
        m_vbar->SetScrollInfo(info, true);
    }
    m_vbar->setEnabled(list.maximum >= list.page);
}

void CSkinScrollWnd::OnVerticalScroll(int code, int position) {
    if (!m_list) {
        return;
    }
    m_updating = true;
    if (code > 3) {
        m_list->OnSkinScroll(code, position);
        if (code == CSkinScrollBar::SB_THUMBTRACK) {
            m_updating = false;
            return;
        }
    } else {
        m_list->ScrollByCode(code);
    }
    m_updating = false;
    SyncVerticalBar();
}

}  // namespace kestro
