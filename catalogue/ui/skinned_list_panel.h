// SkinnedListPanel: what the card list and the PC list panels share. A CReportCtrl (control
// 1017) fills the panel, on the panel's background 0x1B1B1B, with the skinned vertical
// scroll bar of picture Picture::ScrollSkin, centred columns of fixed widths that the user cannot
// resize, and a picture per row (24 x 20 pixels, white transparent; a plain square of a fallback
// colour stands in for a missing picture). Several rows may be selected at once.
//
// The list's keys (pressed, released, and the shortcut check before a press) and its left
// double clicks reach the subclass first, through ListKeyEvent and ListDoubleClicked.
// Window messages go to the message target (the main view), when there is one.
//
// A right click on a row selects it (unless it is selected already) and offers "Export
// clip…"; choosing it emits ExportRequested for the selected row.
//
// Selection: SelectRow replaces the selection (a list refilled, a test). MarkRow shows the
// row of the recording playing with the list's playing look (CReportCtrl::SetPlayingItem)
// and never selects it: the selection, and the focused row, stay as the user made them, so
// what Backup or Export take from the selection is the user's choice, not what plays.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "platform/window_message.h"
#include "resources/picture_ids.h"

class QKeyEvent;
class QMenu;

namespace kestro {

class CReportCtrl;
class CSkinScrollBar;

class SkinnedListPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kListId = 1017;
    static constexpr uint32_t kBackgroundBgr = 0x1B1B1B;

    struct Column {
        QString title;
        int width = 0;
    };
    struct RowPicture {
        Picture picture{};
        uint32_t fallbackBgr = 0;  // colour of the square drawn when the picture is missing
    };

    ~SkinnedListPanel() override;

    // Where the window messages go (the main view); none when null.
    void SetMessageTarget(QObject* target) { m_target = target; }

    CReportCtrl* List() const { return m_list; }
    CSkinScrollBar* ScrollBar() const { return m_scrollBar; }

    int RowCount() const;
    int FirstSelectedRow() const;  // -1 when none
    int RowData(int row) const;    // 0 for a row that does not exist

    // Selects only `row`, makes it the focused row, scrolls it into view and focuses the list.
    void SelectRow(int row);
    // The row of the recording playing (-1: none, playing stopped): the playing look, in
    // place of the row marked before, scrolled into view, the list focused. The selection
    // and the focused row stay as they are.
    void MarkRow(int row);
    int MarkedRow() const;  // -1 when none

    // Set when a row was chosen for playing (and by the PC list's listings); cleared once the
    // graph panel has redrawn.
    bool ItemChosen() const { return m_itemChosen; }
    void ClearItemChosen() { m_itemChosen = false; }

    // The menu of a right click on `row` ("Export clip…"); the caller owns it. Null for a
    // row the panel offers no menu for.
    QMenu* CreateRowMenu(int row);

  signals:
    // "Export clip…" was chosen for `row`.
    void ExportRequested(int row);

  protected:
    SkinnedListPanel(QWidget* parent, const std::vector<Column>& columns,
                     const std::vector<RowPicture>& pictures);

    // A key event of the list (KeyPress, KeyRelease or ShortcutOverride) before the list
    // sees it; true takes it (for ShortcutOverride: the key goes to the list, not to a
    // window's shortcut).
    virtual bool ListKeyEvent(QKeyEvent* event);
    // A left double click on the list's rows, after the list has handled its first press.
    virtual void ListDoubleClicked() {}
    // Whether `row` may be exported (a recording, not a folder or a drive).
    virtual bool RowExportable(int row) const { return row >= 0 && row < RowCount(); }

    void Post(IdNumber number, intptr_t wParam, intptr_t lParam) const;
    void SetItemChosen() { m_itemChosen = true; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    CReportCtrl* m_list = nullptr;
    CSkinScrollBar* m_scrollBar = nullptr;
    QPointer<QObject> m_target;
    bool m_itemChosen = false;
};

}  // namespace kestro
