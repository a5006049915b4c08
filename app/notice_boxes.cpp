/*
 * Creates and deletes the two boxes and runs the single-shot timer of the timed notice. Each box
 * is held by a QPointer, which turns null when the box is deleted here or by its parent, so
 * testing the pointer tells whether a box is up. Whatever ends a timed notice, the timer or
 * DismissNotice, goes through EndTimedNotice.
 */
#include "app/notice_boxes.h"

#include <QGuiApplication>

#include "app/view_texts.h"

namespace kestro {

NoticeBoxes::NoticeBoxes(QWidget* view, QWidget* frame, std::chrono::milliseconds timedNoticeLength)
    : m_view(view), m_frame(frame) {
    m_timed.setSingleShot(true);
    m_timed.setInterval(timedNoticeLength);
    connect(&m_timed, &QTimer::timeout, this, &NoticeBoxes::EndTimedNotice);
}

NoticeBoxes::~NoticeBoxes() {
    delete m_loadingBox.data();
    delete m_noticeBox.data();
}

bool NoticeBoxes::ShowLoading() {
    if (m_loadingBox) {
        return false;
    }
    m_loadingBox =
        new MessageBoxDlg(MessageBoxDlg::Form::Loading, MessageBoxDlg::Placement::Child, m_view);
    CenterLoading();
    m_loadingBox->SetText(ViewTexts::Loading());
    m_loadingBox->show();
    m_loadingBox->raise();
    emit loadingBoxShown();
    return true;
}

void NoticeBoxes::CloseLoading() {
    delete m_loadingBox.data();
}

void NoticeBoxes::CenterLoading() {
    if (m_loadingBox) {
        m_loadingBox->move((m_view->width() - m_loadingBox->width()) / 2,
                           (m_view->height() - m_loadingBox->height()) / 2);
    }
}

bool NoticeBoxes::ShowNotice(const QString& text, bool ownedByFrame) {
    if (m_noticeBox) {
        return false;
    }
    m_noticeBox = new MessageBoxDlg(MessageBoxDlg::Form::Notice, MessageBoxDlg::Placement::OnTop,
                                    ownedByFrame ? m_frame : nullptr);
    m_noticeBox->CenterOnScreen(m_frame);
    m_noticeBox->show();
    QFont bold = QGuiApplication::font();
    bold.setPixelSize(30);
    bold.setBold(true);
    m_noticeBox->SetTextFont(bold);
    m_noticeBox->SetText(text);
    return true;
}

void NoticeBoxes::CloseNotice() {
    delete m_noticeBox.data();
}

void NoticeBoxes::DismissNotice() {
    if (m_timed.isActive()) {
        // Stopped first, so that the timeout cannot end the notice a second time.
        m_timed.stop();
        EndTimedNotice();
        return;
    }
    CloseNotice();
}

void NoticeBoxes::ShowTimedNotice(const QString& text) {
    if (m_timed.isActive()) {
        return;
    }
    // Remembers whether this call opened the box: only then is a pause asked for, and only then
    // does the end ask to resume.
    m_timedPaused = ShowNotice(text, false);
    if (m_timedPaused) {
        emit pauseRequested();
    }
    emit inputBlocked(true);
    m_timed.start();
}

void NoticeBoxes::EndTimedNotice() {
    CloseNotice();
    emit inputBlocked(false);
    if (m_timedPaused) {
        // Cleared before the signal, since a slot that starts another timed notice would otherwise
        // have its new flag wiped.
        m_timedPaused = false;
        emit resumeRequested();
    }
}

}  // namespace kestro
