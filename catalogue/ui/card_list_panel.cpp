/*
 * Shows the catalogue's rows, keeps a parallel record of which trip each row belongs to, and turns
 * clicks and keys into posted messages and signals. A fill goes through BeginUpdate, Clear,
 * AppendRow per row and EndUpdate, and the trip record changes together with the list's rows so
 * that one row number indexes both. Row navigation and playback consult that record to step from a
 * trip's heading row to a recording. Switching the view changes only the flag and the header's
 * texts; the rows stay until the owner fills the list again.
 */
#include "catalogue/ui/card_list_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "catalogue/ui/list_messages.h"
#include "controls/report_ctrl.h"
#include "media/engine_messages.h"

namespace kestro {

CardListPanel::CardListPanel(QWidget* parent)
    : SkinnedListPanel(
          parent,
          {{tr(" \u25B2         Date Time"), kTitleWidth}, {tr("      Playtime"), kLengthWidth}},
          {{Picture::ListEvent, 0x0000FF},
           {Picture::ListDriving, 0x00FF00},
           {Picture::ListParking, 0xFF0000}}) {
    // A header view gets its mouse events through its viewport, so a filter on the header itself
    // would miss the clicks.
    List()->header()->viewport()->installEventFilter(this);
    ShowViewTitle();
}

// Emits nothing, so the owner can set the view from code without being told to list the rows
// again; only a header click emits ListViewChosen.
void CardListPanel::SetTripView(bool trips) {
    m_tripView = trips;
    ShowViewTitle();
}

void CardListPanel::ShowViewTitle() {
    QAbstractItemModel* model = List()->model();
    model->setHeaderData(
        0, Qt::Horizontal,
        m_tripView ? tr(" \u25BC         Trips") : tr(" \u25B2         Date Time"));
    List()->header()->setToolTip(m_tripView ? tr("Click to list the recordings")
                                            : tr("Click to list the trips"));
}

bool CardListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List()->header()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            SetTripView(!m_tripView);
            // Sent after the switch, so a slot that asks TripView() already gets the new view.
            emit ListViewChosen(m_tripView);
        }
        // Lets the header process the event as usual; the filter only listens.
        return false;
    }
    return SkinnedListPanel::eventFilter(watched, event);
}

int CardListPanel::RowTrip(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowTrips.size()) ? m_rowTrips[row].trip : -1;
}

bool CardListPanel::IsTripRow(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowTrips.size()) && m_rowTrips[row].head;
}

int CardListPanel::PlayableRow(int row) const {
    // A trip's row is always followed by at least one of its recordings.
    return IsTripRow(row) && row + 1 < RowCount() ? row + 1 : row;
}

// With rows 0 trip, 1 and 2 recordings, 3 trip, 4 recording: from 2 the next is 3, a trip's row,
// so 4 is returned; from 4 it wraps to 0 and returns 1. An empty list gives 0, which is then no
// existing row.
int CardListPanel::NextRow(int row) const {
    int next = row + 1;
    if (next >= RowCount()) {
        next = 0;
    }
    return PlayableRow(next);
}

// Walks up past trip rows. In the same five rows, 4 skips 3 and gives 2, while 1 finds only the
// trip's row 0 above it and gives 1 again.
int CardListPanel::PreviousRow(int row) const {
    int previous = row - 1;
    while (previous >= 0 && IsTripRow(previous)) {
        --previous;
    }
    if (previous < 0) {
        return PlayableRow(std::max(row, 0));  // on the first recording row: that row again
    }
    return previous;
}

void CardListPanel::BeginUpdate() {
    setUpdatesEnabled(false);
}

void CardListPanel::Clear() {
    List()->DeleteAllItems();
    // Must go together with the rows: entries left behind would make new rows answer with the
    // trips of old ones.
    m_rowTrips.clear();
    List()->SetBackgroundColor(kBackgroundBgr);
}

void CardListPanel::AppendRow(const CardListRow& row) {
    CReportCtrl* list = List();
    const int at = list->InsertItem(list->GetItemCount(), QString::fromStdString(row.title),
                                    row.image, row.rowData);
    // A failed insert adds no trip entry either, otherwise all later rows would be one off from
    // their entries.
    if (at >= 0) {
        list->SetItemText(at, 1, QString::fromStdString(row.length));
        m_rowTrips.push_back({row.trip, row.tripHead});
    }
}

void CardListPanel::EndUpdate() {
    setUpdatesEnabled(true);
    update();
}

bool CardListPanel::PlayFirstSelected() {
    const int selected = FirstSelectedRow();
    if (selected < 0) {
        return false;
    }
    // Message and signal both carry the recording's row and data, even when the selected row is a
    // trip's heading.
    const int row = PlayableRow(selected);
    const int data = RowData(row);
    Post(ListMessage::UM_PLAY_FROM_CARD, row, data);
    emit PlayFromCard(row, data);
    return true;
}

void CardListPanel::ListDoubleClicked() {
    // The first press of the double click has already chosen the row.
    if (PlayFirstSelected()) {
        SetItemChosen();
    }
}

bool CardListPanel::RowExportable(int row) const {
    return m_cardListReady && row >= 0 && row < RowCount();
}

bool CardListPanel::ListKeyEvent(QKeyEvent* key) {
    // The keypad flag is removed because the modifiers are compared for equality below, where an
    // extra flag would make Alt no longer match.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool exerciseKey = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F4;
    const bool captureKey =
        key->key() == Qt::Key_F10 && (mods == Qt::NoModifier || mods == Qt::AltModifier);
    switch (key->type()) {
        case QEvent::ShortcutOverride:
            // These keys act when they come up here; a window's shortcut for them (the
            // frame's Alt+F1..Alt+F4) would act a second time on the way down.
            if ((exerciseKey && mods == Qt::AltModifier) || captureKey) {
                key->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            // Remembers the key while Alt is still down. For Alt+F2 with Alt released first, F2
            // comes up without modifiers but equals the remembered key, so mode 2 is still sent; a
            // plain F2 matches neither test.
            if (exerciseKey && mods == Qt::AltModifier && !key->isAutoRepeat()) {
                m_exerciseKeyDown = key->key();
            }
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
                    // Swallowed on the way down only; the function keys do their work in the
                    // KeyRelease branch.
                    return true;
                default:
                    return false;
            }
        case QEvent::KeyRelease:
            // A held key can deliver repeated releases; only the real one may act, or holding F10
            // would capture again and again.
            if (key->isAutoRepeat()) {
                return false;
            }
            // Alt may have been let go first: the key pressed with it still counts.
            if (exerciseKey && (mods == Qt::AltModifier || key->key() == m_exerciseKeyDown)) {
                m_exerciseKeyDown = 0;
                // Qt numbers the function keys consecutively, so F1 gives 1 and F4 gives 4.
                const int mode = key->key() - Qt::Key_F1 + 1;
                Post(EngineMessage::UM_TEST_MODE, mode, 0);
                emit TestMode(mode);
                return true;
            }
            if (captureKey) {
                Post(ListMessage::UM_CAPTURE, 0, 0);
                emit Capture();
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace kestro
