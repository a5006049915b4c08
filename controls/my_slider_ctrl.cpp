#include "controls/my_slider_ctrl.h"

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
}  // namespace

CMySliderCtrl::CMySliderCtrl(QWidget* parent, int id)
    : QWidget(parent), m_id(id), m_background(ColorFromBgr(0x171717)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void CMySliderCtrl::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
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

int CMySliderCtrl::ThumbSize() const {
    return std::clamp(height() - 2, 4, 14);
}

QRect CMySliderCtrl::GetChannelRect() const {
    const int half = ThumbSize() / 2 + 1;
    const int middle = height() / 2;
    return QRect(QPoint(half, middle - kChannelHalfHeight),
                 QPoint(width() - half - 1, middle + kChannelHalfHeight - 1));
}

QRect CMySliderCtrl::GetThumbRect() const {
    const QRect channel = GetChannelRect();
    const int span = channel.right() + 1 - channel.left();
    const int range = m_max - m_min;
    const int centre =
        channel.left() +
        (range > 0 ? static_cast<int>(static_cast<long long>(m_pos - m_min) * span / range) : 0);
    const int size = ThumbSize();
    return QRect(centre - size / 2, (height() - size) / 2, size, size);
}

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
    m_dragging = false;
    if (SetPosFromPoint(event->position().toPoint().x())) {
        emit HScroll(SB_THUMBTRACK, m_pos);
        emit HScroll(SB_THUMBPOSITION, m_pos);
    } else if (m_moved) {
        emit HScroll(SB_THUMBPOSITION, m_pos);
    }
    m_moved = false;
}

void CMySliderCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);

    const QRect channel = GetChannelRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ColorFromBgr(kChannelEdgeBgr), 1));
    painter.setBrush(ColorFromBgr(kChannelBgr));
    painter.drawRoundedRect(QRectF(channel).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(channel.adjusted(0, 4, 0, -4), ColorFromBgr(kGrooveBgr));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ColorFromBgr(kThumbBgr), 1));
    painter.setBrush(ColorFromBgr(kThumbBgr));
    painter.drawEllipse(QRectF(GetThumbRect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kestro
