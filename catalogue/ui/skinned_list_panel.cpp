/*
 * Builds the list with its pictures, columns and scroll bar, and stands between it and the
 * subclass as an event filter. Keys arrive at the list and mouse events at its viewport, so both
 * are filtered; the subclass may take a key, while a double click is reported and still goes on to
 * the list. The context menu asks the subclass whether the row may be exported before it is built.
 * Messages posted by a subclass go to the target, or nowhere when there is none.
 */
#include "catalogue/ui/skinned_list_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bitmap_resource.h"
#include "controls/report_ctrl.h"
#include "controls/skin_scroll.h"
#include "platform/window_message.h"

namespace kestro {

namespace {

// A row picture of 24 x 20 pixels, white transparent; a plain square when it is missing.
QPixmap RowImage(const SkinnedListPanel::RowPicture& picture) {
    QPixmap loaded = LoadBitmapResource(picture.picture, 0xFFFFFF);
    if (!loaded.isNull()) {
        return loaded;
    }
    QPixmap placeholder(24, 20);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    // The 12 x 12 square sits in the middle of the 24 x 20 picture: (24 - 12) / 2 = 6 and (20 -
    // 12) / 2 = 4.
    painter.fillRect(QRect(6, 4, 12, 12), ColorFromBgr(picture.fallbackBgr));
    return placeholder;
}

}  // namespace

SkinnedListPanel::SkinnedListPanel(QWidget* parent, const std::vector<Column>& columns,
                                   const std::vector<RowPicture>& pictures)
    : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromBgr(kBackgroundBgr));
    setPalette(pal);

    m_list = new CReportCtrl(this, kListId);
    m_list->SetBackgroundColor(kBackgroundBgr);
    QVector<QPixmap> images;
    for (const RowPicture& picture : pictures) {
        // A row refers to its picture by position, so the order the subclass gives is kept, and a
        // missing picture still fills its place.
        images.append(RowImage(picture));
    }
    m_list->SetImageList(images);
    for (const Column& column : columns) {
        m_list->InsertColumn(m_list->GetColumnCount(), column.title, Qt::AlignHCenter,
                             column.width);
    }
    // The user cannot resize the columns.
    m_list->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_scrollBar = CSkinScrollBar::Install(m_list, LoadBitmapResource(Picture::ScrollSkin));
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        // Below the last row indexAt gives an invalid index with row -1, which RowExportable
        // refuses, so no menu opens.
        const int row = m_list->indexAt(point).row();
        if (QMenu* menu = CreateRowMenu(row)) {
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(point));
        }
    });
}

QMenu* SkinnedListPanel::CreateRowMenu(int row) {
    if (!RowExportable(row)) {
        return nullptr;
    }
    const QModelIndex index = m_list->model()->index(row, 0);
    // A row that is already selected leaves a selection of several rows as it is.
    if (!m_list->selectionModel()->isSelected(index)) {
        SelectRow(row);
    }
    auto* menu = new QMenu(this);
    menu->addAction(tr("Export clip…"), this, [this, row] { emit ExportRequested(row); });
    return menu;
}

SkinnedListPanel::~SkinnedListPanel() {
    // The list is a child widget and is destroyed after this body has run; its last events should
    // not come back to this filter.
    m_list->removeEventFilter(this);
    m_list->viewport()->removeEventFilter(this);
}

void SkinnedListPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
}

int SkinnedListPanel::RowCount() const {
    return m_list->GetItemCount();
}

int SkinnedListPanel::FirstSelectedRow() const {
    return m_list->GetFirstSelectedItem();
}

int SkinnedListPanel::RowData(int row) const {
    return static_cast<int>(m_list->GetItemData(row));
}

void SkinnedListPanel::SelectRow(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) {
        return;
    }
    // The old selection is cleared first, because setting a row's state leaves the other rows
    // selected.
    m_list->SetAllItemStates(CReportCtrl::RC_ITEM_SELECTED, CReportCtrl::RC_ITEM_UNSELECTED);
    m_list->SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_FOCUSED);
    m_list->EnsureVisible(row);
    m_list->setFocus(Qt::OtherFocusReason);
}

void SkinnedListPanel::MarkRow(int row) {
    // Any row outside the list removes the mark, so -1 and a row that has since gone are treated
    // alike.
    if (row < 0 || row >= m_list->GetItemCount()) {
        m_list->SetPlayingItem(-1);
        return;
    }
    m_list->SetPlayingItem(row);
    m_list->EnsureVisible(row);
    m_list->setFocus(Qt::OtherFocusReason);
}

int SkinnedListPanel::MarkedRow() const {
    return m_list->GetPlayingItem();
}

void SkinnedListPanel::Post(IdNumber number, intptr_t wParam, intptr_t lParam) const {
    // m_target is a QPointer and turns null when the target is destroyed, so a late message is
    // dropped.
    if (m_target) {
        PostWindowMessage(m_target, number, wParam, lParam);
    }
}

bool SkinnedListPanel::ListKeyEvent(QKeyEvent*) {
    return false;
}

bool SkinnedListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The position is not checked: a double click on the empty area below the rows is
            // reported too.
            ListDoubleClicked();
        }
        return false;
    }
    if (watched == m_list) {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                return ListKeyEvent(static_cast<QKeyEvent*>(event));
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestro
