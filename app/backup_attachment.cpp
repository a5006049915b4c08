#include "app/backup_attachment.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>

#include "archive/ui/backup_progress_box.h"
#include "archive/ui/backup_texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/ui/card_list_panel.h"
#include "controls/report_ctrl.h"
#include "platform/atomic_file.h"
#include "platform/backup_folder.h"

namespace kestro {

namespace {

// Something of that name that a copy could replace: a file or a link, also a dangling one
// (a folder is no such thing: the copy reports it).
bool NamesFileOrLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

int MarkSelectedRowsForBackup(CReportCtrl& list) {
    QVector<int> selected = list.GetSelectedItems();
    std::sort(selected.begin(), selected.end());
    int row = 0;
    for (const int r : selected) {
        list.SetItemStates(r, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_FOCUSED);
        list.setFocus(Qt::OtherFocusReason);
        row = r;
    }
    return row;
}

std::optional<std::string> BackupSourcePath(const RecordingEntry& entry,
                                            const CardCatalogue& catalogue) {
    const std::optional<RecordingCategory> category = CategoryOfTypeLetter(EntryTypeLetter(entry));
    if (!category) {
        return std::nullopt;
    }
    const std::vector<std::string> paths = catalogue.CategoryPaths(*category);
    if (entry.pathIndex < 0 || entry.pathIndex >= static_cast<int>(paths.size()) ||
        paths[entry.pathIndex].empty()) {
        return std::nullopt;
    }
    return paths[entry.pathIndex];
}

BackupAttachment::BackupAttachment(QWidget* owner, CardListPanel& cardList,
                                   const CardCatalogue& catalogue, BackupHost& host,
                                   BackupOptions options)
    : m_owner(owner),
      m_cardList(cardList),
      m_catalogue(catalogue),
      m_host(host),
      m_fileOps(std::move(options.fileOps)),
      m_replaceQuestion(std::move(options.replaceQuestion)) {
    m_dialog = new BackupFolderDialog(
        owner, options.defaultFolder.isEmpty() ? BackupFolderPath() : options.defaultFolder,
        std::move(options.picker));
}

BackupAttachment::~BackupAttachment() {
    delete m_progress.data();  // cancels and joins a running copy
    delete m_dialog.data();
}

BackupProgressBox* BackupAttachment::ProgressBox() const {
    return m_progress.data();
}

bool BackupAttachment::CopyRunning() const {
    return m_progress && m_progress->Running();
}

void BackupAttachment::BackupSelectedRecording() {
    if (m_host.VisibleTab() == 1) {
        return;
    }
    if (!m_cardList.CardListReady() || m_cardList.RowCount() == 0) {
        return;
    }
    if (CopyRunning()) {
        // One copy at a time; the box is not modal, so the button can be pressed meanwhile.
        m_host.GiveNotice(BackupTexts::AlreadyRunning());
        return;
    }
    m_host.StopPlayback();
    const int row = MarkSelectedRowsForBackup(*m_cardList.List());
    const std::optional<RecordingEntry> entry = m_catalogue.Entry(m_cardList.RowData(row));
    m_host.CloseNotice();  // the folder question comes whatever notice is up
    if (m_dialog->RunModal() != BackupFolderDialog::IDOK) {
        return;
    }

    std::optional<std::string> source;
    std::string name;
    if (entry && entry->name[0] != '\0') {
        name = entry->name;
        source = BackupSourcePath(*entry, m_catalogue);
    }
    if (!source) {
        OnCopyEnded(CopyResult{CopyStatus::NoSource});
        return;
    }
    std::string folder = QFile::encodeName(m_dialog->m_targetFolder).toStdString();
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    BackupRequest request{*source, folder + name, ExistingFile::Keep};
    if (NamesFileOrLink(request.destinationPath)) {
        // The recording itself (the card's own folder chosen) is never a target; anything
        // else of its name is replaced only when the user agrees.
        const FileIdentity target = IdentityOf(request.destinationPath);
        const FileIdentity recording = IdentityOf(request.sourcePath);
        if (target.known && recording.known && recording.device == target.device &&
            recording.inode == target.inode) {
            OnCopyEnded(CopyResult{CopyStatus::TargetIsSource});
            return;
        }
        if (!m_replaceQuestion ||
            !m_replaceQuestion(m_owner, QFile::decodeName(QByteArray::fromStdString(name)))) {
            return;
        }
        request.existing = ExistingFile::Replace;
    }
    if (!m_progress) {
        m_progress = new BackupProgressBox(m_owner, m_fileOps);
        QObject::connect(m_progress.data(), &BackupProgressBox::Finished, m_progress.data(),
                         [this](const CopyResult& result) { OnCopyEnded(result); });
    }
    m_progress->PlaceOver(m_host.ProgressArea());
    m_progress->Start(request);
}

void BackupAttachment::OnCopyEnded(const CopyResult& result) {
    m_lastResult = result;
    const QString notice = BackupTexts::EndNotice(result);
    if (notice.isEmpty()) {
        return;
    }
    // The user's own cancel needs only a word; failures hold the window.
    if (result.status == CopyStatus::Cancelled) {
        m_host.PassNotice(notice);
    } else {
        m_host.GiveNotice(notice);
    }
}

}  // namespace kestro
