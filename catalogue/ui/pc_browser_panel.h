// PcBrowserPanel: the PC list panel, a small folder browser over the machine's drives that shows
// folders and recording files in a SkinnedListPanel (two columns without titles, a picture
// per row for drive, folder and file, the row's kind behind it).
//
// It starts at the drive list (every drive root that holds at least one file or folder).
// A double click on a drive or folder lists it (paths are built with "/", so below a drive
// root they hold a doubled "/"); ".." goes up, and from a drive root back to the drive
// list. A double click on a recording file posts UM_PLAY_FROM_PC (catalogue/ui/list_messages.h,
// wParam row, lParam the row's kind 2) to the message target and emits PlayFromPc; BrowseFiles()
// then holds one element per row with the full path of every file row.
//
// Names and paths stay the file system's bytes from the listing to the path handed to
// playback and the current directory, so names that are not UTF-8 can be entered and
// played; the list shows them with replacement characters.
//
// PlayFile(path) lists the folder of a file given by path (the command line, a later copy's
// hand-over) as if the user had browsed to it from its drive, and plays the file as a double
// click on its row would once the listing is complete.
//
// Each listing runs on a PcListingWorker thread that only reads the file system; the rows
// are replaced on the user-interface thread when it ends. Listings never overlap: one
// asked for while another runs starts when that one ends (the older result is dropped).
// ListingComplete() becomes true 250 ms after a listing has been shown.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/ui/skinned_list_panel.h"

namespace kestro {

enum BrowseItemKind : int { kBrowseDrive = 0, kBrowseFolder = 1, kBrowseFile = 2 };

struct BrowseItem {
    int kind = kBrowseFolder;
    std::string text;  // a name, or a full path after a play
};

// A file-system name as the list shows it: bytes that are not UTF-8 become replacement
// characters. The name itself (the bytes) is what paths are built from.
QString ShownName(const std::string& name);

// True when `name` holds ".CDR", ".cdr", ".PDR", ".pdr", ".AVI" or ".avi" anywhere.
bool IsRecordingName(const std::string& name);

class PcBrowserPanel : public SkinnedListPanel {
    Q_OBJECT

  public:
    static constexpr int kCompleteDelayMs = 250;

    using DriveRoots = std::function<std::vector<std::string>()>;

    // `driveRoots` lists the drive roots (each ending in "/"); the machine's drives when
    // empty. The drive listing starts at once.
    explicit PcBrowserPanel(QWidget* parent = nullptr, DriveRoots driveRoots = {});
    ~PcBrowserPanel() override;

    // Starts a listing of `path` (the drive list when the panel is at it).
    void NavigateTo(const std::string& path);

    // The row's name as shown, and as the bytes the file system gave (what paths are built
    // from).
    QString RowText(int row) const;
    std::string RowName(int row) const;

    const std::string& BrowsePath() const { return m_browsePath; }
    const std::string& BrowseBase() const { return m_browseBase; }
    int BrowseDepth() const { return m_browseDepth; }
    bool AtDriveList() const { return m_atDriveList; }
    const std::vector<BrowseItem>& BrowseFolders() const { return m_browseFolders; }
    const std::vector<BrowseItem>& BrowseFiles() const { return m_browseFiles; }
    bool ListingComplete() const { return m_listingComplete; }
    bool ListingRestarted() const { return m_listingRestarted; }
    bool ListingRunning() const { return m_listingRunning; }
    void SetListsBusy(bool busy) { m_listsBusy = busy; }
    bool ListsBusy() const { return m_listsBusy; }

    // What a double click on the first selected row does.
    void OnDoubleClick();

    // Lists the folder of `path` (absolute, the file system's bytes) as if the user had
    // browsed to it from the drive that holds it (the longest drive root before it), lists
    // the file there even when its name has no recording mark, and once the listing is
    // complete selects the file's row and plays it as a double click would. A navigation
    // before then forgets the play.
    void PlayFile(const std::string& path);

  signals:
    void PlayFromPc(int row, int kind);
    void ListingShown();

  protected:
    bool ListKeyEvent(QKeyEvent* event) override;
    void ListDoubleClicked() override;
    bool RowExportable(int row) const override;  // file rows only

  private:
    struct Listing {
        bool drives = false;
        std::vector<std::string> driveRoots;
        std::vector<BrowseItem> folders;
        std::vector<BrowseItem> files;
    };
    // `alsoFile`: a name listed as a file whatever its mark (the file PlayFile plays).
    static Listing RunListing(bool drives, const std::string& path, const DriveRoots& roots,
                              const std::string& alsoFile);

    void StartListing();
    void ShowListing(Listing listing);
    void AddRow(const std::string& name, int kind);
    void ClearRows();
    // Plays file row `row` as a double click does: UM_PLAY_FROM_PC, and BrowseFiles() then
    // holds every row's full path.
    void PlayRow(int row);
    void PlayPendingFile();

    DriveRoots m_driveRoots;

    std::string m_browsePath;
    std::string m_browseBase;
    int m_browseDepth = 0;
    bool m_atDriveList = true;
    std::vector<BrowseItem> m_browseFolders;
    std::vector<BrowseItem> m_browseFiles;
    std::vector<std::string> m_rowNames;  // the file-system name (bytes) of every row
    bool m_listingComplete = false;
    bool m_listingRestarted = false;
    bool m_listsBusy = false;

    // Listing thread: started and joined on the user-interface thread only.
    std::thread m_worker;
    bool m_listingRunning = false;
    bool m_listingPending = false;  // another listing was asked for while one ran
    int m_generation = 0;           // cancels the completion delay of an older listing
    // The file PlayFile plays once the listing of m_pendingFolder is complete (empty: none).
    std::string m_pendingFile;
    std::string m_pendingFolder;
};

}  // namespace kestro
