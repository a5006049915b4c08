// The Backup command: copies the chosen recording of the card list to a folder on
// the PC. The user confirms the folder in BackupFolderDialog (kept between backups, so a picked
// folder stays proposed); the copy runs on a worker thread behind a progress box that can
// cancel it; a copy that fails is reported in a notice with its reason.
//
// Which recording: the selected rows of the card list are walked from first to last, each
// marked selected and focused in turn, so all stay selected and the focus ends on the last;
// that last selected row is copied (row 0 when none is selected), only that one. Its file is
// the path slot `pathIndex` of the category named by the entry's type letter.
//
// A file of the recording's name in the target folder is replaced only when the user agrees
// (Replace / Cancel); the copy never takes the recording's own place. The progress box is the
// export's (not modal, over the list column, never taking the window's keys), so the window
// stays in use while a copy runs; a Backup while one runs is told so, and a cancel ends in a
// passing notice "Backup cancelled".
//
// What it needs of the main window comes through BackupHost, which the owner implements, so
// it runs without the view.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

#include "archive/backup_copy.h"
#include "archive/ui/backup_folder_dialog.h"
#include "catalogue/recording_entry.h"

class QWidget;

namespace kestro {

class BackupProgressBox;
class CardListPanel;
class CardCatalogue;
class CReportCtrl;

// What the backup asks of the main window; the owner implements it (the tools attachment, or
// a test). User-interface thread only.
class BackupHost {
  public:
    virtual ~BackupHost() = default;
    virtual int VisibleTab() = 0;                      // 0 card tab, 1 PC tab
    virtual void CloseNotice() = 0;                    // whatever notice box is up
    virtual void StopPlayback() = 0;                   // the Stop command
    virtual void GiveNotice(const QString& text) = 0;  // the window's timed notice
    // A notice that passes without holding playback or the keys.
    virtual void PassNotice(const QString& text) = 0;
    // Where the progress box goes: the list column, in screen coordinates (empty: over the
    // window).
    virtual QRect ProgressArea() = 0;
};

struct BackupOptions {
    QString defaultFolder;  // empty: $HOME/Blackbox
    BackupFolderDialog::FolderPicker picker = BackupFolderDialog::SystemFolderPicker;
    BackupFolderDialog::ReplaceQuestion replaceQuestion = BackupFolderDialog::SystemReplaceQuestion;
    CopyFileOps fileOps = SystemCopyFileOps();
};

// Marks the selected rows of `list` selected and focused, first to last, and focuses the
// list. Returns the last selected row, or 0 when none is selected.
int MarkSelectedRowsForBackup(CReportCtrl& list);

// The file of `entry` for a backup: slot `pathIndex` of the category of its type letter.
// Nothing for a letter outside "E", "I", "P", "T" or an empty slot.
std::optional<std::string> BackupSourcePath(const RecordingEntry& entry,
                                            const CardCatalogue& catalogue);

class BackupAttachment {
  public:
    // `owner`: the window the dialog and the progress box belong to (the main view); `host`
    // must outlive this object.
    BackupAttachment(QWidget* owner, CardListPanel& cardList, const CardCatalogue& catalogue,
                     BackupHost& host, BackupOptions options = {});
    // Cancels a running copy (its temporary file is removed) and waits for its thread.
    ~BackupAttachment();
    BackupAttachment(const BackupAttachment&) = delete;
    BackupAttachment& operator=(const BackupAttachment&) = delete;

    // The Backup button.
    void BackupSelectedRecording();

    BackupFolderDialog& Dialog() { return *m_dialog; }
    // The box of the running or last copy; null before the first copy.
    BackupProgressBox* ProgressBox() const;
    bool CopyRunning() const;
    // The outcome of the last copy that ended (or could not start).
    std::optional<CopyResult> LastResult() const { return m_lastResult; }

  private:
    void OnCopyEnded(const CopyResult& result);

    QWidget* const m_owner;
    CardListPanel& m_cardList;
    const CardCatalogue& m_catalogue;
    BackupHost& m_host;
    const CopyFileOps m_fileOps;
    const BackupFolderDialog::ReplaceQuestion m_replaceQuestion;
    QPointer<BackupFolderDialog> m_dialog;   // lives as long as this object
    QPointer<BackupProgressBox> m_progress;  // made for the first copy, then reused
    std::optional<CopyResult> m_lastResult;
};

}  // namespace kestro
