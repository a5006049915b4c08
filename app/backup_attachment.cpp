#include "app/backup_attachment.h"

#include <QFile>

#include <algorithm>

#include "archive/ui/backup_progress_box.h"
#include "archive/ui/backup_texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/ui/card_list_panel.h"
#include "controls/report_ctrl.h"
#include "platform/backup_folder.h"

namespace kestro {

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
                                   const CardCatalogue& catalogue, BackupHooks hooks,
                                   BackupOptions options)
    : m_owner(owner),
      m_cardList(cardList),
      m_catalogue(catalogue),
      m_hooks(std::move(hooks)),
      m_fileOps(std::move(options.fileOps)) {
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
    if (m_hooks.visibleTab && m_hooks.visibleTab() == 1) {
        return;
    }
    if (!m_cardList.CardListReady() || m_cardList.RowCount() == 0) {
        return;
    }
    if (CopyRunning()) {
        return;  // one copy at a time
    }
    if (m_hooks.stopPlayback) {
        m_hooks.stopPlayback();
    }
    const int row = MarkSelectedRowsForBackup(*m_cardList.List());
    const std::optional<RecordingEntry> entry = m_catalogue.Entry(m_cardList.RowData(row));
    if (m_hooks.closeNotice) {
        m_hooks.closeNotice();  // the folder question comes whatever notice is up
    }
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
    if (!m_progress) {
        m_progress = new BackupProgressBox(m_owner, m_fileOps);
        QObject::connect(m_progress.data(), &BackupProgressBox::Finished, m_progress.data(),
                         [this](const CopyResult& result) { OnCopyEnded(result); });
    }
    m_progress->Start(BackupRequest{*source, folder + name});
}

void BackupAttachment::OnCopyEnded(const CopyResult& result) {
    m_lastResult = result;
    const QString notice = BackupTexts::FailureNotice(result);
    if (!notice.isEmpty() && m_hooks.giveNotice) {
        m_hooks.giveNotice(notice);
    }
}

}  // namespace kestro
