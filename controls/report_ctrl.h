// CReportCtrl: the report list of the list panels. Dark cells (white text on 0x242424 over
// a 0x1B1B1B body), a custom-painted header (CHeaderCtrlEx), one image and one 64-bit value
// behind every row, full-row multiple selection that stays visible without focus, no
// sideways scrolling, and vertical scrolling by whole rows. No scroll bar of the style is
// ever shown: the panels set a CSkinScrollBar as its vertical scroll bar.
//
// One row may be the playing row, with a look of its own that has nothing to do with the
// selection: bold text, an orange bar at its left end and, unless selected, lighter cells.
#pragma once

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QTreeView>
#include <QVector>

#include <cstdint>

class QStandardItemModel;

namespace kestro {

// The header: filled with 0x1C1C1C, a black line on the left and top of every item, text
// 0xAAAAAA on one line, right-aligned for right-aligned items and left-aligned otherwise
// (a centred item is drawn left-aligned).
class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT

  public:
    static constexpr uint32_t kFillBgr = 0x1C1C1C;
    static constexpr uint32_t kLineBgr = 0x000000;
    static constexpr uint32_t kTextBgr = 0xAAAAAA;

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Vertical scroll state of a list in rows, as a scroll bar reads it.
struct ReportScrollInfo {
    int minimum = 0;
    int maximum = 0;   // rows - 1 (0 for an empty list)
    int page = 0;      // rows that fit wholly in the list
    int position = 0;  // the top row

    friend bool operator==(const ReportScrollInfo&, const ReportScrollInfo&) = default;
};

class CReportCtrl : public QTreeView {
    Q_OBJECT

  public:
    // Message number of OnSkinScroll in the window message table (scroll code, position).
    static constexpr int UM_SKIN_SCROLL = 1925;
    static constexpr int SB_THUMBPOSITION = 4;
    static constexpr int SB_THUMBTRACK = 5;

    static constexpr uint32_t kCellTextBgr = 0xFFFFFF;
    static constexpr uint32_t kCellBackBgr = 0x242424;
    static constexpr uint32_t kPlayingBackBgr = 0x3C3C3C;  // the playing row's cells
    static constexpr uint32_t kPlayingBarBgr = 0x00A5FF;   // the bar at its left end
    static constexpr int kPlayingBarWidth = 2;
    static constexpr uint32_t kDefaultBackgroundBgr = 0x1B1B1B;
    static constexpr int kRowHeight = 20;

    // Row state flags (reading / setting).
    enum : int {
        RC_ITEM_ALL = 0x01,
        RC_ITEM_SELECTED = 0x02,
        RC_ITEM_UNSELECTED = 0x04,
        RC_ITEM_CHECKED = 0x08,
        RC_ITEM_UNCHECKED = 0x10,
        RC_ITEM_FOCUSED = 0x20,
        RC_ITEM_UNFOCUSED = 0x40,
    };

    explicit CReportCtrl(QWidget* parent = nullptr, int id = 1017);

    int Id() const { return m_id; }
    CHeaderCtrlEx* Header() const { return m_header; }

    // Columns. `format` is the item's alignment (Qt::AlignLeft, AlignHCenter, AlignRight).
    int InsertColumn(int index, const QString& text, Qt::Alignment format, int width);
    int GetColumnCount() const;

    // Pictures of the rows, by image number (a null entry shows nothing).
    void SetImageList(const QVector<QPixmap>& images);
    void SetBackgroundColor(uint32_t bgr);

    // Rows. InsertItem returns the new row (clamped to 0..count) or -1.
    int InsertItem(int row, const QString& text, int image = -1, int64_t data = 0);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemImage(int row) const;
    bool SetItemData(int row, int64_t data);
    int64_t GetItemData(int row) const;  // 0 for a row that does not exist
    int GetItemCount() const;
    bool DeleteItem(int row);
    void DeleteAllItems();

    // Selection and focus.
    int GetFirstSelectedItem() const;  // -1 when none
    QVector<int> GetSelectedItems() const;
    int GetItemStates(int row) const;
    // Applies the actions (select, deselect, focus, remove focus; check flags are ignored:
    // this list has no check boxes).
    bool SetItemStates(int row, int actions);
    // Every row whose state holds all bits of `mask` (every row with RC_ITEM_ALL) gets
    // `actions`; returns how many rows that were.
    int SetAllItemStates(int mask, int actions);
    // Scrolls so that `row` is wholly visible.
    void EnsureVisible(int row);

    // The playing row (-1: none): drawn with the playing look, neither selected nor focused
    // by it. The row before loses the look; a row removed takes it with it.
    void SetPlayingItem(int row);
    int GetPlayingItem() const;  // -1 when none

    // Scrolling.
    ReportScrollInfo GetVScrollInfo() const;
    // Scroll codes 4 and 5: makes `position` the scroll position (the top row), as a scroll
    // bar's thumb asks (message 1925). Other codes are ignored.
    void OnSkinScroll(int code, int position);
    // Line and page scrolling (codes 0 up, 1 down, 2 page up, 3 page down).
    void ScrollByCode(int code);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int PageRows() const;

    int m_id = 0;
    QStandardItemModel* m_model = nullptr;
    QPersistentModelIndex m_playing;  // column 0 of the playing row; invalid for none
    CHeaderCtrlEx* m_header = nullptr;
    QVector<QPixmap> m_images;
};

}  // namespace kestro
