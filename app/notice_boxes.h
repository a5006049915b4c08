// The main window's two message boxes: the loading box shown while the card is scanned
// and loaded, and the notice box for short notices. At most one of each exists; a request
// for a box while one is shown is ignored and the shown box keeps its text.
//
// The timed notice shows the notice box for a while with playback paused: it asks for a
// pause when it opened the box, keeps the user's input away from the main window
// meanwhile, then closes the box and asks for the state before the pause again. The rest of the
// program keeps running during that time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "app/message_box_dlg.h"

namespace kestro {

class NoticeBoxes : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kTimedNoticeLength{5000};

    // `view` hosts the loading box, `frame` owns notice boxes.
    NoticeBoxes(QWidget* view, QWidget* frame,
                std::chrono::milliseconds timedNoticeLength = kTimedNoticeLength);
    ~NoticeBoxes() override;

    // The loading box, centred in the view. False when one is already shown.
    bool ShowLoading();
    void CloseLoading();
    // Centres an open loading box again (after the view changed size).
    void CenterLoading();
    MessageBoxDlg* LoadingBox() const { return m_loadingBox.data(); }

    // A notice box with `text`, in a bold 30-pixel font, centred on the screen. Owned by
    // the frame, or by nothing with `ownedByFrame` false. False when one is already shown.
    bool ShowNotice(const QString& text, bool ownedByFrame = true);
    void CloseNotice();
    // Closes whatever notice box is up: a timed notice ends as at the end of its time
    // (input back, playback resumed if it paused it), any other notice box closes.
    void DismissNotice();
    MessageBoxDlg* NoticeBox() const { return m_noticeBox.data(); }

    // Shows `text` in the notice box for the timed-notice length (see above). Ignored while
    // a timed notice runs.
    void ShowTimedNotice(const QString& text);
    bool TimedNoticeRunning() const { return m_timed.isActive(); }

    bool AnyBoxShown() const { return m_loadingBox || m_noticeBox; }

  signals:
    // A loading box was opened (the video panes are cleared to grey).
    void loadingBoxShown();
    // A timed notice opened its box: playback is to pause (if it plays) for its time...
    void pauseRequested();
    // ...and to take the state it had again at its end.
    void resumeRequested();
    // True while a timed notice is shown: the user's input waits.
    void inputBlocked(bool blocked);

  private:
    void EndTimedNotice();

    QWidget* m_view;
    QWidget* m_frame;
    QPointer<MessageBoxDlg> m_loadingBox;
    QPointer<MessageBoxDlg> m_noticeBox;
    QTimer m_timed;
    bool m_timedPaused = false;  // the timed notice asked for a pause
};

}  // namespace kestro
