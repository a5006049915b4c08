// The box shown while a backup copy runs: the recording's name, a progress bar and a
// Cancel picture button, white on the dark dialog grey. It owns the copy's worker thread:
// the window stays responsive during a long copy, and closing or destroying the box
// cancels the copy (its temporary file is removed) and waits for the thread.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

#include "archive/backup_worker.h"

class QLabel;
class QProgressBar;

namespace kestro {

class CBitmapButtonEx;

class BackupProgressBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr uint32_t kBackgroundBgr = 0x313131;

    explicit BackupProgressBox(QWidget* owner, CopyFileOps ops = SystemCopyFileOps());
    ~BackupProgressBox() override;

    // Shows the box (modal to its owner's window, without blocking the caller) and starts
    // the copy. False when a copy of this box still runs.
    bool Start(const BackupRequest& request);
    // Asks the copy to stop; Finished follows once the worker has removed its file.
    void Cancel();
    bool Running() const { return m_worker.Running(); }

    int Percent() const;
    QString Title() const;
    QProgressBar* Bar() const { return m_bar; }
    CBitmapButtonEx* CancelButton() const { return m_cancel; }

  signals:
    // The copy has ended and its thread is gone (user-interface thread). The box is hidden.
    void Finished(const kestro::CopyResult& result);

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnProgress(uint64_t copiedBytes, uint64_t totalBytes);
    void OnEnded(const CopyResult& result);

    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    CBitmapButtonEx* m_cancel = nullptr;
    // Last member: destroyed first, so its thread has ended before the widgets go.
    BackupWorker m_worker;
};

}  // namespace kestro
