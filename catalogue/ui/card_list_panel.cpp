#include "catalogue/ui/card_list_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bitmap_resource.h"
#include "controls/report_ctrl.h"
#include "controls/skin_scroll.h"
#include "platform/window_message.h"

namespace kestro {

namespace {

// A row picture of 24 x 20 pixels, white transparent; a plain square when it is missing.
QPixmap RowImage(int number, uint32_t fallbackBgr) {
    QPixmap picture = LoadBitmapResource(number, 0xFFFFFF);
    if (!picture.isNull()) {
        return picture;
    }
    QPixmap placeholder(24, 20);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    painter.fillRect(QRect(6, 4, 12, 12), ColorFromBgr(fallbackBgr));
    return placeholder;
}

}  // namespace

CardListPanel::CardListPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromBgr(kBackgroundBgr));
    setPalette(pal);

    m_list = new CReportCtrl(this, kListId);
    m_list->SetBackgroundColor(kBackgroundBgr);
    m_list->SetImageList({RowImage(kImageEvent, 0x0000FF), RowImage(kImageDriving, 0x00FF00),
                          RowImage(kImageParking, 0xFF0000)});
    m_list->InsertColumn(0, QStringLiteral(" \u25B2         Date Time"), Qt::AlignHCenter,
                         kTitleWidth);
    m_list->InsertColumn(1, QStringLiteral("      Playtime"), Qt::AlignHCenter, kLengthWidth);
    // The user cannot resize the columns.
    m_list->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_host = new CSkinScrollWnd(this);
    m_host->Wrap(m_list, LoadBitmapResource(kSkinBitmap), rect());
}

CardListPanel::~CardListPanel() {
    if (m_list) {
        m_list->removeEventFilter(this);
        m_list->viewport()->removeEventFilter(this);
    }
}

void CardListPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_host->setGeometry(rect());
}

void CardListPanel::BeginUpdate() {
    setUpdatesEnabled(false);
}

void CardListPanel::Clear() {
    m_list->DeleteAllItems();
    m_list->SetBackgroundColor(kBackgroundBgr);
}

void CardListPanel::AppendRow(const CardListRow& row) {
    const int at = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(row.title),
                                      row.image, row.rowData);
    if (at >= 0) {
        m_list->SetItemText(at, 1, QString::fromStdString(row.length));
    }
}

void CardListPanel::EndUpdate() {
    setUpdatesEnabled(true);
    update();
}

int CardListPanel::RowCount() const {
    return m_list->GetItemCount();
}

int CardListPanel::FirstSelectedRow() const {
    return m_list->GetFirstSelectedItem();
}

int CardListPanel::RowData(int row) const {
    return static_cast<int>(m_list->GetItemData(row));
}

void CardListPanel::SelectRow(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) {
        return;
    }
    m_list->SetAllItemStates(CReportCtrl::RC_ITEM_SELECTED, CReportCtrl::RC_ITEM_UNSELECTED);
    m_list->SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_FOCUSED);
    m_list->EnsureVisible(row);
    m_list->setFocus(Qt::OtherFocusReason);
}

void CardListPanel::Post(int number, intptr_t wParam, intptr_t lParam) {
    if (m_target) {
        PostWindowMessage(m_target, number, wParam, lParam);
    }
}

bool CardListPanel::PlayFirstSelected() {
    const int row = FirstSelectedRow();
    if (row < 0) {
        return false;
    }
    const int data = RowData(row);
    Post(UM_PLAY_FROM_CARD, row, data);
    emit PlayFromCard(row, data);
    return true;
}

bool CardListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The first press of the double click has already chosen the row.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && PlayFirstSelected()) {
            m_itemChosen = true;
        }
        return false;
    }
    if (watched != m_list) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return PlayFirstSelected();
            case Qt::Key_Escape:
            case Qt::Key_F1:
            case Qt::Key_F2:
            case Qt::Key_F3:
            case Qt::Key_F4:
            case Qt::Key_F10:
                return true;
            default:
                return false;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) {
            return false;
        }
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F4 && mods == Qt::AltModifier) {
            const int mode = key->key() - Qt::Key_F1 + 1;
            Post(UM_TEST_MODE, mode, 0);
            emit TestMode(mode);
            return true;
        }
        if (key->key() == Qt::Key_F10 && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
            Post(UM_CAPTURE, 0, 0);
            emit Capture();
            return true;
        }
    }
    return false;
}

}  // namespace kestro
