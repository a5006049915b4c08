#include "catalogue/ui/card_list_panel.h"

#include <QKeyEvent>

#include "controls/report_ctrl.h"

namespace kestro {

CardListPanel::CardListPanel(QWidget* parent)
    : SkinnedListPanel(
          parent,
          {{tr(" \u25B2         Date Time"), kTitleWidth}, {tr("      Playtime"), kLengthWidth}},
          {{kImageEvent, 0x0000FF}, {kImageDriving, 0x00FF00}, {kImageParking, 0xFF0000}}) {}

void CardListPanel::BeginUpdate() {
    setUpdatesEnabled(false);
}

void CardListPanel::Clear() {
    List()->DeleteAllItems();
    List()->SetBackgroundColor(kBackgroundBgr);
}

void CardListPanel::AppendRow(const CardListRow& row) {
    CReportCtrl* list = List();
    const int at = list->InsertItem(list->GetItemCount(), QString::fromStdString(row.title),
                                    row.image, row.rowData);
    if (at >= 0) {
        list->SetItemText(at, 1, QString::fromStdString(row.length));
    }
}

void CardListPanel::EndUpdate() {
    setUpdatesEnabled(true);
    update();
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
                    return true;
                default:
                    return false;
            }
        case QEvent::KeyRelease:
            if (key->isAutoRepeat()) {
                return false;
            }
            // Alt may have been let go first: the key pressed with it still counts.
            if (exerciseKey && (mods == Qt::AltModifier || key->key() == m_exerciseKeyDown)) {
                m_exerciseKeyDown = 0;
                const int mode = key->key() - Qt::Key_F1 + 1;
                Post(UM_TEST_MODE, mode, 0);
                emit TestMode(mode);
                return true;
            }
            if (captureKey) {
                Post(UM_CAPTURE, 0, 0);
                emit Capture();
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace kestro
