/*
 * Implements a row list on QTreeView over a QStandardItemModel that the control creates and fills.
 * The image number, 64-bit value and playing flag of a row are kept as custom roles on its column
 * 0 item, and ReportCellDelegate reads the image and the flag from there while painting. The
 * delegate also shares the control's picture list by pointer. Vertical scrolling goes through the
 * vertical scroll bar, whose value is a row number. Columns have to exist before rows are
 * inserted.
 */
#include "controls/report_ctrl.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

#include "controls/bgr_color.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {

constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kPlayingRole = Qt::UserRole + 3;  // on column 0 of the playing row

// Every cell white on 0x242424; selected rows in the highlight colour; the row's picture
// at the left of column 0. The playing row: bold, lighter cells unless selected, and a bar
// at the left end of column 0.
class ReportCellDelegate : public QStyledItemDelegate {
  public:
    // Keeps a pointer to the control's list, not a copy, so SetImageList needs only a repaint to
    // take effect. The list must stay alive as long as the delegate paints.
    ReportCellDelegate(const QVector<QPixmap>* images, QObject* parent)
        : QStyledItemDelegate(parent), m_images(images) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        // The flag is looked up in column 0 for whichever cell is being drawn, so the whole row
        // agrees on its look.
        const bool playing = index.siblingAtColumn(0).data(kPlayingRole).toBool();
        // Selection wins over the playing look. The highlight is taken from the active colour
        // group, so it stays the same when the list loses focus.
        const QColor back = selected  ? option.palette.color(QPalette::Active, QPalette::Highlight)
                            : playing ? ColorFromBgr(CReportCtrl::kPlayingBackBgr)
                                      : ColorFromBgr(CReportCtrl::kCellBackBgr);
        painter->fillRect(option.rect, back);
        if (playing && index.column() == 0) {
            painter->fillRect(QRect(option.rect.left(), option.rect.top(),
                                    CReportCtrl::kPlayingBarWidth, option.rect.height()),
                              ColorFromBgr(CReportCtrl::kPlayingBarBgr));
        }
        QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        if (index.column() == 0) {
            const QVariant image = index.data(kImageRole);
            if (image.isValid()) {
                const int number = image.toInt();
                // A number outside the list or a null picture is skipped and the text keeps its
                // normal margin. With a picture 24 pixels wide in a cell starting at 0, the text
                // starts at 2 + 24 + 2 = 28.
                if (number >= 0 && number < m_images->size() && !(*m_images)[number].isNull()) {
                    const QPixmap& picture = (*m_images)[number];
                    const int y = option.rect.top() + (option.rect.height() - picture.height()) / 2;
                    painter->drawPixmap(option.rect.left() + 2, y, picture);
                    textRect.setLeft(option.rect.left() + 2 + picture.width() + 2);
                }
            }
        }
        painter->setPen(ColorFromBgr(CReportCtrl::kCellTextBgr));
        QFont font = option.font;
        font.setBold(playing);
        painter->setFont(font);
        const QVariant align = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part is used, since the vertical centring is added below. Cells
        // without a stored alignment, such as those of column 0, fall back to left.
        const Qt::Alignment horizontal =
            align.isValid() ? Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask
                            : Qt::Alignment(Qt::AlignLeft);
        // Measured with the font set above: bold text is wider, so the metrics of the plain font
        // would shorten a playing row's text too late.
        const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
        painter->restore();
    }

    // Every cell reports the same height. The uniform row heights set on the view and the division
    // in PageRows both depend on this.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CReportCtrl::kRowHeight);
    }

  private:
    const QVector<QPixmap>* m_images;
};

}  // namespace

// ---- CHeaderCtrlEx ----

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(TahomaPointFont(8));
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setFixedHeight(CReportCtrl::kRowHeight);
}

void CHeaderCtrlEx::paintEvent(QPaintEvent* event) {
    {
        // Covers the area to the right of the last column, which no section paints. The inner
        // scope ends this painter before the base class opens its own on the same viewport.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), ColorFromBgr(kFillBgr));
    }
    QHeaderView::paintEvent(event);
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, ColorFromBgr(kFillBgr));
    painter->setPen(ColorFromBgr(kLineBgr));
    // Only the left and top edges are drawn, so two neighbouring items share a single line between
    // them.
    painter->drawLine(rect.bottomLeft(), rect.topLeft());
    painter->drawLine(rect.topLeft(), rect.topRight());
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    const QVariant align =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole)
                : QVariant();
    const bool right = align.isValid() && (align.toInt() & Qt::AlignRight);
    painter->setFont(font());
    painter->setPen(ColorFromBgr(kTextBgr));
    painter->drawText(
        rect, int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine),
        text.left(255));
    painter->restore();
}

// ---- CReportCtrl ----

CReportCtrl::CReportCtrl(QWidget* parent, int id) : QTreeView(parent), m_id(id) {
    m_model = new QStandardItemModel(0, 0, this);
    setModel(m_model);
    m_header = new CHeaderCtrlEx(this);
    setHeader(m_header);
    m_header->setModel(m_model);
    // The delegate receives the address of the member, so m_images must be assigned to and never
    // replaced by another object.
    setItemDelegate(new ReportCellDelegate(&m_images, this));
    setFont(TahomaPointFont(8));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This makes the vertical scroll bar count rows. GetVScrollInfo and OnSkinScroll treat its
    // value as the top row and would be wrong with pixel scrolling.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(24, 20));

    QPalette pal = palette();
    // The selection stays visible without focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    // Installed before SetBackgroundColor, which starts from the current palette and adds to it.
    // In the reverse order this older copy would overwrite the background colours.
    setPalette(pal);
    SetBackgroundColor(kDefaultBackgroundBgr);

    // Never sideways.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0) {
            horizontalScrollBar()->setValue(0);
        }
    });
}

void CReportCtrl::SetBackgroundColor(uint32_t bgr) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorFromBgr(bgr));
    pal.setColor(QPalette::Window, ColorFromBgr(bgr));
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

// The column must be in the model before its header data and width can be set. Call this before
// adding rows: rows already present get no item in the new column, so SetItemText returns false
// there, and a column inserted at 0 would shift the items that carry the row roles.
int CReportCtrl::InsertColumn(int index, const QString& text, Qt::Alignment format, int width) {
    index = std::clamp(index, 0, m_model->columnCount());
    m_model->insertColumns(index, 1);
    m_model->setHeaderData(index, Qt::Horizontal, text, Qt::DisplayRole);
    m_model->setHeaderData(index, Qt::Horizontal, int(format & Qt::AlignHorizontal_Mask),
                           Qt::TextAlignmentRole);
    m_header->resizeSection(index, width);
    return index;
}

int CReportCtrl::GetColumnCount() const {
    return m_model->columnCount();
}

void CReportCtrl::SetImageList(const QVector<QPixmap>& images) {
    m_images = images;
    viewport()->update();
}

// Builds a complete row of items first and inserts it in one step; the model then owns them.
// Without columns there is no item to hold the text and roles, hence the -1. A row beyond the end
// is appended.
int CReportCtrl::InsertItem(int row, const QString& text, int image, int64_t data) {
    if (m_model->columnCount() == 0) {
        return -1;
    }
    row = std::clamp(row, 0, m_model->rowCount());
    QList<QStandardItem*> cells;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        auto* cell = new QStandardItem(column == 0 ? text : QString());
        cell->setEditable(false);
        // The first column is always left-aligned; the others follow their header.
        const QVariant align = m_model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        if (column > 0 && align.isValid()) {
            cell->setData(align, Qt::TextAlignmentRole);
        }
        cells.append(cell);
    }
    cells[0]->setData(QVariant::fromValue<qlonglong>(data), kDataRole);
    // A negative number leaves the role unset, which GetItemImage reports as -1 and the delegate
    // draws as no picture.
    if (image >= 0) {
        cells[0]->setData(image, kImageRole);
    }
    m_model->insertRow(row, cells);
    return row;
}

bool CReportCtrl::SetItemText(int row, int column, const QString& text) {
    QStandardItem* cell = m_model->item(row, column);
    if (!cell) {
        return false;
    }
    cell->setText(text);
    return true;
}

// A row or column out of range has no item and gives an empty string, just as an empty cell does.
QString CReportCtrl::GetItemText(int row, int column) const {
    const QStandardItem* cell = m_model->item(row, column);
    return cell ? cell->text() : QString();
}

int CReportCtrl::GetItemImage(int row) const {
    const QStandardItem* cell = m_model->item(row, 0);
    if (!cell) {
        return -1;
    }
    const QVariant image = cell->data(kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

bool CReportCtrl::SetItemData(int row, int64_t data) {
    QStandardItem* cell = m_model->item(row, 0);
    if (!cell) {
        return false;
    }
    cell->setData(QVariant::fromValue<qlonglong>(data), kDataRole);
    return true;
}

// A stored 0 looks the same as a missing row, so callers that need to tell them apart must check
// the row first.
int64_t CReportCtrl::GetItemData(int row) const {
    const QStandardItem* cell = m_model->item(row, 0);
    return cell ? cell->data(kDataRole).toLongLong() : 0;
}

int CReportCtrl::GetItemCount() const {
    return m_model->rowCount();
}

bool CReportCtrl::DeleteItem(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return false;
    }
    return m_model->removeRow(row);
}

// Removes only the rows; clearing the model would take the columns and their headers as well.
void CReportCtrl::DeleteAllItems() {
    if (m_model->rowCount() > 0) {
        m_model->removeRows(0, m_model->rowCount());
    }
}

int CReportCtrl::GetFirstSelectedItem() const {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (selectionModel()->isRowSelected(row, QModelIndex())) {
            return row;
        }
    }
    return -1;
}

// The rows come out in ascending order. Code that deletes them one by one should go from the last
// to the first, as each removal shifts the rows below it.
QVector<int> CReportCtrl::GetSelectedItems() const {
    QVector<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (selectionModel()->isRowSelected(row, QModelIndex())) {
            rows.append(row);
        }
    }
    return rows;
}

// An existing row gets exactly one flag from each pair and always counts as unchecked. A selected
// row without focus gives 0x10 | 0x02 | 0x40 = 0x52, while 0 means that the row does not exist.
int CReportCtrl::GetItemStates(int row) const {
    if (row < 0 || row >= m_model->rowCount()) {
        return 0;
    }
    int states = RC_ITEM_UNCHECKED;
    states |=
        selectionModel()->isRowSelected(row, QModelIndex()) ? RC_ITEM_SELECTED : RC_ITEM_UNSELECTED;
    states |= currentIndex().isValid() && currentIndex().row() == row ? RC_ITEM_FOCUSED
                                                                      : RC_ITEM_UNFOCUSED;
    return states;
}

bool CReportCtrl::SetItemStates(int row, int actions) {
    if (row < 0 || row >= m_model->rowCount()) {
        return false;
    }
    const QModelIndex index = m_model->index(row, 0);
    const auto rows = QItemSelectionModel::Rows;
    // The flags are applied in a fixed order, so if both flags of a pair are given, the removing
    // one wins.
    if (actions & RC_ITEM_SELECTED) {
        selectionModel()->select(index, QItemSelectionModel::Select | rows);
    }
    if (actions & RC_ITEM_UNSELECTED) {
        selectionModel()->select(index, QItemSelectionModel::Deselect | rows);
    }
    if (actions & RC_ITEM_FOCUSED) {
        // NoUpdate moves the focus without touching the selection; the two are set independently
        // here.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    if ((actions & RC_ITEM_UNFOCUSED) && currentIndex().isValid() && currentIndex().row() == row) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return true;
}

int CReportCtrl::SetAllItemStates(int mask, int actions) {
    QVector<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Matching rows are collected before any action runs, because an action can change what
        // the mask tests: focusing one row takes the focus from another. A mask of 0 matches every
        // row. The count returned is of rows matched, even if their state did not change.
        if ((mask & RC_ITEM_ALL) || (GetItemStates(row) & mask) == mask) {
            rows.append(row);
        }
    }
    for (int row : rows) {
        SetItemStates(row, actions);
    }
    return static_cast<int>(rows.size());
}

void CReportCtrl::EnsureVisible(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // Layout after an insertion may still be pending; running it first lets the scroll take the
    // new rows into account.
    executeDelayedItemsLayout();
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

// A row out of range means none. The flag is taken off the old row before the new one gets it, so
// at most one row carries it. Setting the same row again returns early without a repaint.
void CReportCtrl::SetPlayingItem(int row) {
    const QModelIndex wanted =
        row >= 0 && row < m_model->rowCount() ? m_model->index(row, 0) : QModelIndex();
    if (m_playing.isValid() && QModelIndex(m_playing) == wanted) {
        return;
    }
    if (m_playing.isValid()) {
        m_model->setData(m_playing, QVariant(), kPlayingRole);
    }
    m_playing = wanted;
    if (wanted.isValid()) {
        m_model->setData(wanted, true, kPlayingRole);
    }
    viewport()->update();  // the role is on column 0; every cell of the row draws it
}

// The persistent index follows its row: if row 3 is playing and a row is inserted above it, this
// returns 4. Once the row is deleted the index is invalid and the result is -1.
int CReportCtrl::GetPlayingItem() const {
    return m_playing.isValid() ? m_playing.row() : -1;
}

// A partly visible last row does not count: a viewport 110 pixels high holds 5 rows of 20.
int CReportCtrl::PageRows() const {
    return std::max(0, viewport()->height() / kRowHeight);
}

ReportScrollInfo CReportCtrl::GetVScrollInfo() const {
    ReportScrollInfo info;
    info.minimum = 0;
    info.maximum = std::max(0, m_model->rowCount() - 1);
    info.page = PageRows();
    info.position = verticalScrollBar()->value();
    return info;
}

void CReportCtrl::OnSkinScroll(int code, int position) {
    if (code != SB_THUMBPOSITION && code != SB_THUMBTRACK) {
        return;
    }
    // The list scrolls by whole rows, so the pixel amount (new - current) x C / (maximum + 1)
    // with C = (maximum + 1) x H / page (H when the page is 0) comes to new - current rows:
    // the given position becomes the top row.
    executeDelayedItemsLayout();
    // Brings the scroll bar's range up to date with the rows. Otherwise setValue would be limited
    // by the old range, for instance just after rows were added.
    updateGeometries();
    const int rows = m_model->rowCount();
    // The last page stays full: with 30 rows and 5 on a page the top row can be at most 25, so a
    // request for 28 gives 25. A list shorter than a page stays at 0.
    const int lastTop = std::max(0, rows - PageRows());
    verticalScrollBar()->setValue(std::clamp(position, 0, lastTop));
}

void CReportCtrl::ScrollByCode(int code) {
    executeDelayedItemsLayout();
    updateGeometries();
    switch (code) {
        case 0:
            // The scroll bar applies its own step sizes and stops at its ends, so no clamping is
            // needed here. Its range was refreshed above for the same reason as in OnSkinScroll.
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case 1:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case 2:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case 3:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        default:
            break;
    }
}

// The base class would let Space change the selection, so the key is handled here and goes no
// further. Other keys keep the tree view's behaviour.
void CReportCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        event->accept();  // never toggles anything
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace kestro
