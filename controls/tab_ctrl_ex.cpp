/*
 * Paints a row of tabs over a page area and keeps the selected index. InsertItem, SetCurSel and
 * clicks change that index, but of these just clicks emit signals. Painting reads it for colours
 * and pictures, and shares GetItemRect with the click test, so what is drawn is what reacts.
 */
#include "controls/tab_ctrl_ex.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/bgr_color.h"

namespace kestro {

namespace {
constexpr int kRowLeft = 2;
constexpr int kRowTop = 2;
constexpr int kMaxTextLength = 16;
}  // namespace

CTabCtrlEx::CTabCtrlEx(QWidget* parent, int id) : QWidget(parent), m_id(id) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // everything is painted here
}

int CTabCtrlEx::InsertItem(int index, const QString& text, int image) {
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(index, Item{text, image});
    if (m_curSel < 0) {
        m_curSel = 0;
    } else if (index <= m_curSel) {
        // Tabs from `index` on move right, so the selection follows its tab: with tab 1 selected,
        // inserting at 1 makes it 2.
        ++m_curSel;
    }
    update();
    return index;
}

int CTabCtrlEx::SetCurSel(int index) {
    const int previous = m_curSel;
    if (index >= 0 && index < GetItemCount()) {
        m_curSel = index;
        update();
    }
    return previous;
}

void CTabCtrlEx::SetImageList(const QList<QPixmap>& images) {
    m_images = images;
    update();
}

QRect CTabCtrlEx::GetItemRect(int index) const {
    return QRect(kRowLeft + index * kTabWidth, kRowTop, kTabWidth, kTabHeight);
}

int CTabCtrlEx::PictureShownOn(int index) const {
    if (index < 0 || index >= GetItemCount() || m_images.isEmpty() || m_items[index].image < 0) {
        return -1;
    }
    // The tab's own image number counts just as negative or not. With a single picture in the
    // list, unselected tabs show none.
    const int picture = index == m_curSel ? 0 : 1;
    return picture < m_images.size() ? picture : -1;
}

void CTabCtrlEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), ColorFromBgr(0x121212));
    // The page starts at y 39, the last pixel row of the tabs, which are painted afterwards and
    // cover their stretch of it.
    const int pageTop = kRowTop + kTabHeight - 1;
    painter.fillRect(QRect(0, pageTop, width(), height() - pageTop), ColorFromBgr(0x313131));

    for (int i = 0; i < GetItemCount(); ++i) {
        const bool selected = i == m_curSel;
        const QRect item = GetItemRect(i);
        // One pixel wider than the tab; the next tab starts there and paints over it.
        QRect fill = item.adjusted(0, 0, 1, 0);
        if (i == 0) {
            fill.adjust(-2, 0, 0, 0);
        }
        painter.fillRect(fill, ColorFromBgr(selected ? 0x313131 : 0x242424));
        painter.setPen(ColorFromBgr(selected ? 0xFFFFFF : 0x969696));
        painter.drawText(item, Qt::AlignCenter | Qt::TextSingleLine,
                         m_items[i].text.left(kMaxTextLength));
        const int picture = PictureShownOn(i);
        if (picture >= 0) {
            painter.drawPixmap(item.left(), item.top() + 10, m_images[picture]);
        }
    }
}

void CTabCtrlEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!GetItemRect(i).contains(event->position().toPoint())) {
            continue;
        }
        if (i != m_curSel) {
            bool cancel = false;
            // `cancel` is a local read right after the emit, so a handler must run within it,
            // through a direct connection.
            emit SelChanging(m_curSel, &cancel);
            if (!cancel) {
                m_curSel = i;
                update();
                emit SelChanged(i);
            }
        }
        return;
    }
}

}  // namespace kestro
