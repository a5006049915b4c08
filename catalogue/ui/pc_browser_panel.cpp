#include "catalogue/ui/pc_browser_panel.h"

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "controls/bitmap_resource.h"
#include "controls/report_ctrl.h"
#include "controls/skin_scroll.h"
#include "platform/drives.h"
#include "platform/file_attributes.h"
#include "platform/window_message.h"

namespace kestro {

namespace {

constexpr int kSkinBitmap = 495;
constexpr int kImageDrive = 565;
constexpr int kImageFolder = 558;
constexpr int kImageFile = 566;
constexpr uint32_t kBackgroundBgr = 0x1B1B1B;

QPixmap RowImage(int number, uint32_t fallbackBgr) {
    QPixmap picture = LoadBitmapResource(number, 0xFFFFFF);
    if (!picture.isNull()) {
        return picture;
    }
    QPixmap placeholder(24, 20);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    painter.fillRect(QRect(6, 4, 12, 12), ColorFromBgr(fallbackBgr));
    return placeholder;
}

std::vector<std::string> MachineDriveRoots() {
    std::vector<std::string> roots;
    DriveList drives;
    for (const Drive& drive : drives.Drives()) {
        roots.push_back(drive.root);
    }
    return roots;
}

bool LessWithoutCase(const BrowseItem& a, const BrowseItem& b) {
    return QString::fromStdString(a.text).compare(QString::fromStdString(b.text),
                                                  Qt::CaseInsensitive) < 0;
}

}  // namespace

bool IsRecordingName(const std::string& name) {
    for (const char* ext : {".CDR", ".cdr", ".PDR", ".pdr", ".AVI", ".avi"}) {
        if (name.find(ext) != std::string::npos) {
            return true;
        }
    }
    return false;
}

PcBrowserPanel::PcBrowserPanel(QWidget* parent, DriveRoots driveRoots)
    : QWidget(parent), m_driveRoots(driveRoots ? std::move(driveRoots) : MachineDriveRoots) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromBgr(kBackgroundBgr));
    setPalette(pal);

    m_list = new CReportCtrl(this, kListId);
    m_list->SetBackgroundColor(kBackgroundBgr);
    m_list->SetImageList({RowImage(kImageDrive, 0x808080), RowImage(kImageFolder, 0x00C0FF),
                          RowImage(kImageFile, 0xFFFFFF)});
    m_list->InsertColumn(0, QString(), Qt::AlignHCenter, 210);
    m_list->InsertColumn(1, QString(), Qt::AlignHCenter, 28);
    m_list->header()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_host = new CSkinScrollWnd(this);
    m_host->Wrap(m_list, LoadBitmapResource(kSkinBitmap), rect());

    m_browsePath.clear();
    m_atDriveList = true;
    m_browseDepth = 0;
    StartListing();
}

PcBrowserPanel::~PcBrowserPanel() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_list) {
        m_list->removeEventFilter(this);
        m_list->viewport()->removeEventFilter(this);
    }
}

void PcBrowserPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_host->setGeometry(rect());
}

int PcBrowserPanel::RowCount() const {
    return m_list->GetItemCount();
}

int PcBrowserPanel::FirstSelectedRow() const {
    return m_list->GetFirstSelectedItem();
}

int PcBrowserPanel::RowData(int row) const {
    return static_cast<int>(m_list->GetItemData(row));
}

QString PcBrowserPanel::RowText(int row) const {
    return m_list->GetItemText(row, 0);
}

void PcBrowserPanel::SelectRow(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) {
        return;
    }
    m_list->SetAllItemStates(CReportCtrl::RC_ITEM_SELECTED, CReportCtrl::RC_ITEM_UNSELECTED);
    m_list->SetItemStates(row, CReportCtrl::RC_ITEM_SELECTED | CReportCtrl::RC_ITEM_FOCUSED);
    m_list->EnsureVisible(row);
    m_list->setFocus(Qt::OtherFocusReason);
}

int PcBrowserPanel::AddRow(const QString& text, int kind) {
    return m_list->InsertItem(m_list->GetItemCount(), text, kind, kind);
}

PcBrowserPanel::Listing PcBrowserPanel::RunListing(bool drives, const std::string& path,
                                                   const DriveRoots& roots) {
    namespace fs = std::filesystem;
    Listing listing;
    listing.drives = drives;
    std::error_code ec;
    if (drives) {
        for (const std::string& root : roots()) {
            bool shown = false;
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
        if (a & kAttrArchive) {
            if (IsRecordingName(name)) {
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
    m_worker = std::thread([this, drives, path = m_browsePath, roots = m_driveRoots] {
        auto listing = std::make_shared<Listing>(RunListing(drives, path, roots));
        QMetaObject::invokeMethod(
            this, [this, listing] { ShowListing(std::move(*listing)); }, Qt::QueuedConnection);
    });
}

void PcBrowserPanel::ShowListing(Listing listing) {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_listingRunning = false;
    if (m_listingPending) {
        // A newer listing was asked for: this result is out of date.
        StartListing();
        return;
    }
    m_browseFolders = std::move(listing.folders);
    m_browseFiles = std::move(listing.files);
    m_list->setUpdatesEnabled(false);
    m_list->DeleteAllItems();
    if (listing.drives) {
        for (const std::string& root : listing.driveRoots) {
            AddRow(QString::fromStdString(root), kBrowseDrive);
        }
    } else {
        AddRow("..", kBrowseFolder);
        for (const BrowseItem& folder : m_browseFolders) {
            AddRow(QString::fromStdString(folder.text), kBrowseFolder);
        }
        for (const BrowseItem& file : m_browseFiles) {
            AddRow(QString::fromStdString(file.text), kBrowseFile);
        }
    }
    m_list->setUpdatesEnabled(true);
    m_itemChosen = true;
    const int generation = m_generation;
    QTimer::singleShot(kCompleteDelayMs, this, [this, generation] {
        if (generation == m_generation && !m_listingRunning) {
            m_listingComplete = true;
        }
    });
    emit ListingShown();
}

void PcBrowserPanel::NavigateTo(const std::string& path) {
    QDir::setCurrent(QString::fromStdString(path));
    const bool hadRows = m_list->GetItemCount() > 0;
    m_list->DeleteAllItems();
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
    const std::string text = RowText(row).toStdString();
    const bool play = !m_atDriveList && IsRecordingName(text);
    if (m_atDriveList) {
        m_browsePath += text;
        m_browseDepth += 1;
        m_browseBase = m_browsePath;
    } else {
        if (m_browseDepth >= 1) {
            m_browseBase = m_browsePath;
        }
        if (!IsRecordingName(text)) {
            const int depth = m_browseDepth;
            m_browsePath += "/" + text;
            m_browseDepth += 1;
            if (text == "..") {
                m_browseDepth = depth;
                const size_t slash = m_browseBase.rfind('/');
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
        const int kind = RowData(row);
        if (m_target) {
            PostWindowMessage(m_target, UM_PLAY_FROM_PC, row, kind);
        }
        emit PlayFromPc(row, kind);
        m_itemChosen = true;
        m_listingRestarted = false;
        m_browseFiles.clear();
        for (int r = 0; r < m_list->GetItemCount(); ++r) {
            m_browseFiles.push_back({RowData(r), m_browseBase + "/" + RowText(r).toStdString()});
        }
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

bool PcBrowserPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Leave the list's own handling first, then act on the row it chose.
            QMetaObject::invokeMethod(this, &PcBrowserPanel::OnDoubleClick, Qt::QueuedConnection);
        }
        return false;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestro
