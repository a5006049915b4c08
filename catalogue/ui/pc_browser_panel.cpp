/*
 * Browses drives and folders: a double click on one changes the path, base and depth, empties the
 * rows and has a worker thread read the file system. The result comes back to the user-interface
 * thread as a queued call, which joins the worker, fills the rows and starts a short delay before
 * the listing counts as complete. A file given by path goes through the same steps and is played
 * when that delay ends. Row names are kept as bytes beside the list, index for index, so both must
 * be filled and emptied together.
 */
#include "catalogue/ui/pc_browser_panel.h"

#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "catalogue/ui/list_messages.h"
#include "controls/report_ctrl.h"
#include "platform/drives.h"
#include "platform/file_attributes.h"

namespace kestro {

namespace {

std::vector<std::string> MachineDriveRoots() {
    std::vector<std::string> roots;
    DriveList drives;
    for (const Drive& drive : drives.Drives()) {
        roots.push_back(drive.root);
    }
    return roots;
}

// Sorted by the names as shown, without regard to case; the same shown names by their bytes.
bool LessWithoutCase(const BrowseItem& a, const BrowseItem& b) {
    // Names that differ in case alone, or whose bytes show as the same replacement characters,
    // compare as 0 here. The bytes then settle the order, so "CLIP.avi" comes before "clip.avi".
    const int order = ShownName(a.text).compare(ShownName(b.text), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.text < b.text;
}

}  // namespace

QString ShownName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

bool IsRecordingName(const std::string& name) {
    for (const char* ext : {".CDR", ".cdr", ".PDR", ".pdr", ".AVI", ".avi"}) {
        if (name.find(ext) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The pictures stand in the order of BrowseItemKind, because AddRow passes the kind as the
// picture's index too: drive 0, folder 1, file 2.
PcBrowserPanel::PcBrowserPanel(QWidget* parent, DriveRoots driveRoots)
    : SkinnedListPanel(parent, {{QString(), 210}, {QString(), 28}},
                       {{Picture::ListDrive, 0x808080},
                        {Picture::ListFolder, 0x00C0FF},
                        {Picture::ListFile, 0xFFFFFF}}),
      m_driveRoots(driveRoots ? std::move(driveRoots) : MachineDriveRoots) {
    m_browsePath.clear();
    m_atDriveList = true;
    m_browseDepth = 0;
    StartListing();
}

PcBrowserPanel::~PcBrowserPanel() {
    // Waits for a listing still being read: destroying a joinable std::thread ends the program,
    // and the worker needs this panel to queue its result.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

QString PcBrowserPanel::RowText(int row) const {
    return List()->GetItemText(row, 0);
}

std::string PcBrowserPanel::RowName(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowNames.size()) ? m_rowNames[row] : std::string();
}

void PcBrowserPanel::AddRow(const std::string& name, int kind) {
    List()->InsertItem(List()->GetItemCount(), ShownName(name), kind, kind);
    m_rowNames.push_back(name);
}

void PcBrowserPanel::ClearRows() {
    List()->DeleteAllItems();
    m_rowNames.clear();
}

// Works from its arguments alone, since it runs on the worker while the user-interface thread may
// change the members. `roots` is called here on the worker and in PlayFile on the user-interface
// thread, so a function given to the constructor must bear both.
PcBrowserPanel::Listing PcBrowserPanel::RunListing(bool drives, const std::string& path,
                                                   const DriveRoots& roots,
                                                   const std::string& alsoFile) {
    namespace fs = std::filesystem;
    Listing listing;
    listing.drives = drives;
    std::error_code ec;
    if (drives) {
        for (const std::string& root : roots()) {
            bool shown = false;
            // One entry with the archive or directory bit is enough to show the drive, so the scan
            // ends there. A drive that cannot be opened sets ec, yields no entry and is left out.
            for (fs::directory_iterator it(root, ec), end; !ec && it != end && !shown;
                 it.increment(ec)) {
                const auto attributes = GetFileAttributesEx(it->path().string());
                shown =
                    attributes && (attributes->attributes & (kAttrArchive | kAttrDirectory)) != 0;
            }
            ec.clear();
            if (shown) {
                listing.driveRoots.push_back(root);
            }
        }
        return listing;
    }
    // A folder that cannot be read gives empty vectors, and ShowListing still adds "..", so the
    // user can leave it again.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") {
            continue;
        }
        const auto attributes = GetFileAttributesEx(path + "/" + name);
        if (!attributes) {
            continue;
        }
        const uint32_t a = attributes->attributes;
        // The archive bit decides first: an entry with it is listed by its name even when it is
        // hidden as well, and is dropped when the name does not pass.
        if (a & kAttrArchive) {
            if (IsRecordingName(name) || name == alsoFile) {
                listing.files.push_back({kBrowseFile, name});
            }
        } else if (a & (kAttrHidden | kAttrSystem | 0x800u | 0x100u | 0x80u)) {
            continue;
        } else {
            listing.folders.push_back({kBrowseFolder, name});
        }
    }
    std::sort(listing.files.begin(), listing.files.end(), LessWithoutCase);
    std::sort(listing.folders.begin(), listing.folders.end(), LessWithoutCase);
    return listing;
}

void PcBrowserPanel::StartListing() {
    m_listingComplete = false;
    // Raised even when the listing has to wait, so the delay started for an earlier one can no
    // longer report completion.
    ++m_generation;
    if (m_listingRunning) {
        m_listingPending = true;  // started when the running one ends
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_listingRunning = true;
    m_listingPending = false;
    const bool drives = m_atDriveList && m_browseDepth == 0;
    // The thread gets copies of the path, roots and file name, because a click may change the
    // members while it reads.
    m_worker = std::thread(
        [this, drives, path = m_browsePath, roots = m_driveRoots, alsoFile = m_pendingFile] {
            auto listing = std::make_shared<Listing>(RunListing(drives, path, roots, alsoFile));
            QMetaObject::invokeMethod(
                this, [this, listing] { ShowListing(std::move(*listing)); }, Qt::QueuedConnection);
        });
}

void PcBrowserPanel::ShowListing(Listing listing) {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Must be cleared before the pending check: StartListing would otherwise set the pending flag
    // again and start no thread. Several requests made during one run end in a single new listing,
    // of the path as it is now.
    m_listingRunning = false;
    if (m_listingPending) {
        // A newer listing was asked for: this result is out of date.
        StartListing();
        return;
    }
    m_browseFolders = std::move(listing.folders);
    m_browseFiles = std::move(listing.files);
    List()->setUpdatesEnabled(false);
    ClearRows();
    if (listing.drives) {
        for (const std::string& root : listing.driveRoots) {
            AddRow(root, kBrowseDrive);
        }
    } else {
        // ".." takes row 0, so with two folders and three files the folders are rows 1 and 2 and
        // the files rows 3 to 5.
        AddRow("..", kBrowseFolder);
        for (const BrowseItem& folder : m_browseFolders) {
            AddRow(folder.text, kBrowseFolder);
        }
        for (const BrowseItem& file : m_browseFiles) {
            AddRow(file.text, kBrowseFile);
        }
    }
    List()->setUpdatesEnabled(true);
    SetItemChosen();
    const int generation = m_generation;
    // If listing 4 is on show and the user enters a folder within the delay, m_generation becomes
    // 5 and this call does nothing.
    QTimer::singleShot(kCompleteDelayMs, this, [this, generation] {
        if (generation == m_generation && !m_listingRunning) {
            m_listingComplete = true;
            PlayPendingFile();
        }
    });
    emit ListingShown();
}

// `path` becomes the process's current directory, and a failure to enter it is ignored. What gets
// listed comes from m_browsePath, m_browseDepth and m_atDriveList, which OnDoubleClick sets before
// the call. With no rows on show no listing is started.
void PcBrowserPanel::NavigateTo(const std::string& path) {
    m_pendingFile.clear();
    std::error_code ignored;
    std::filesystem::current_path(path, ignored);
    const bool hadRows = List()->GetItemCount() > 0;
    ClearRows();
    if (!hadRows) {
        return;
    }
    StartListing();
    m_listingRestarted = true;
}

void PcBrowserPanel::OnDoubleClick() {
    if (m_listsBusy) {
        return;
    }
    const int row = FirstSelectedRow();
    if (row < 0) {
        return;
    }
    m_pendingFile.clear();
    const std::string text = RowName(row);
    // Worked out while m_atDriveList still tells where the click was made; it is set to false
    // further down.
    const bool play = !m_atDriveList && (IsRecordingName(text) || RowData(row) == kBrowseFile);
    if (m_atDriveList) {
        m_browsePath += text;
        m_browseDepth += 1;
        m_browseBase = m_browsePath;
    } else {
        if (m_browseDepth >= 1) {
            // The base is the folder the visible rows belong to, taken before the path moves on;
            // PlayRow builds the full paths from it.
            m_browseBase = m_browsePath;
        }
        if (!IsRecordingName(text)) {
            const int depth = m_browseDepth;
            m_browsePath += "/" + text;
            m_browseDepth += 1;
            if (text == "..") {
                m_browseDepth = depth;
                const size_t slash = m_browseBase.rfind('/');
                // A base of "/" has its only slash at 0 and is kept whole, since cutting there
                // would leave an empty path.
                m_browsePath = (slash == std::string::npos || slash == 0)
                                   ? m_browseBase
                                   : m_browseBase.substr(0, slash);
                if (m_browseDepth >= 1) {
                    m_browseDepth -= 1;
                }
            }
        }
    }
    m_atDriveList = false;

    if (play) {
        PlayRow(row);
        return;
    }
    if (text == ".." && m_browseDepth == 0) {
        m_browsePath.clear();
        m_atDriveList = true;
        NavigateTo(std::string());
    } else if (text == ".." || m_browseDepth >= 1) {
        NavigateTo(m_browsePath);
    }
}

void PcBrowserPanel::PlayRow(int row) {
    const int kind = RowData(row);
    // Sent before m_browseFiles is refilled, so a slot connected directly to PlayFromPc still
    // finds the bare names of the listing there.
    Post(ListMessage::UM_PLAY_FROM_PC, row, kind);
    emit PlayFromPc(row, kind);
    SetItemChosen();
    m_listingRestarted = false;
    m_browseFiles.clear();
    for (int r = 0; r < List()->GetItemCount(); ++r) {
        m_browseFiles.push_back({RowData(r), m_browseBase + "/" + RowName(r)});
    }
}

void PcBrowserPanel::PlayFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return;
    }
    const std::string folder = path.substr(0, slash);  // "" for a file in "/"
    // The drive that holds the folder: the longest root (each ends in "/") before it.
    std::string root = "/";
    // With roots "/" and "/media/usb/", the file "/media/usb/trip/a.avi" belongs to the second.
    // The slash added to the folder lets a file directly in a root match it as well.
    for (const std::string& candidate : m_driveRoots()) {
        if (candidate.size() > root.size() && candidate.ends_with('/') &&
            (folder + "/").starts_with(candidate)) {
            root = candidate;
        }
    }
    // The path a browse from the drive list would have built: the root, then "/" and each
    // folder below it.
    std::string browsePath = root;
    int depth = 1;
    // Continuing that example, "trip/" is left, which gives the path "/media/usb//trip" and depth
    // 2, so two steps up lead to the drive list. Empty parts between doubled slashes are skipped.
    const std::string below = (folder + "/").substr(root.size());
    for (size_t start = 0, end; (end = below.find('/', start)) != std::string::npos;
         start = end + 1) {
        if (end > start) {
            browsePath += "/" + below.substr(start, end - start);
            ++depth;
        }
    }
    m_atDriveList = false;
    m_browsePath = browsePath;
    m_browseBase = browsePath;
    m_browseDepth = depth;
    m_pendingFile = path.substr(slash + 1);
    m_pendingFolder = browsePath;
    std::error_code ignored;
    std::filesystem::current_path(browsePath, ignored);
    // NavigateTo would not do here: it forgets m_pendingFile and starts nothing when the list is
    // empty. The name must be set before StartListing, which hands it to the worker.
    ClearRows();
    StartListing();
}

void PcBrowserPanel::PlayPendingFile() {
    if (m_pendingFile.empty() || m_atDriveList || m_browsePath != m_pendingFolder) {
        return;
    }
    // Emptied before the search, so a file that is not in the folder is given up and not tried
    // again after a later listing.
    const std::string name = std::exchange(m_pendingFile, std::string());
    for (int row = 0; row < RowCount(); ++row) {
        if (RowData(row) == kBrowseFile && RowName(row) == name) {
            SelectRow(row);
            PlayRow(row);
            return;
        }
    }
}

void PcBrowserPanel::ListDoubleClicked() {
    // Leave the list's own handling first, then act on the row it chose.
    QMetaObject::invokeMethod(this, &PcBrowserPanel::OnDoubleClick, Qt::QueuedConnection);
}

bool PcBrowserPanel::RowExportable(int row) const {
    return row >= 0 && row < RowCount() && RowData(row) == kBrowseFile;
}

bool PcBrowserPanel::ListKeyEvent(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace kestro
