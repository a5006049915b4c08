// Recognising the camera's card among the drives, and the result of a scan.
//
// A removable drive is a camera card when none of the five folder names of the card is an
// ordinary file at its root and the folder that holds the driving recordings exists. The
// driving folder is "DRIVE" or "NORMAL", whichever the last folder test found as a plain
// folder (one value for the whole program, starting at "DRIVE").
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/file_attributes.h"

namespace kestro {

// The card's top-level folders, in the order the card test visits them; the index is used
// elsewhere (the driving folder is index 1 or 4).
inline constexpr std::array<const char*, 5> CardFolderNames = {"EVENT", "DRIVE", "PARK", "INFO",
                                                               "NORMAL"};
enum CardFolder : int {
    kFolderEvent = 0,
    kFolderDrive = 1,
    kFolderPark = 2,
    kFolderInfo = 3,
    kFolderNormal = 4,
};

// Letters of the drives recognised as cards, in drive order, from the front; the rest 0.
using CardLetters = std::array<char, 26>;

// `root` followed by `name`, with one "/" between them.
std::string JoinPath(const std::string& root, const std::string& name);

// What a catalogue build needs to know about the current card.
struct CardSelection {
    std::string driveRoot;  // root of the card, ending in "/"; empty before the first card
    int cardCount = 0;      // cards found by the last scan
    int drivingFolder = kFolderDrive;  // index into CardFolderNames
};

// The result of one scan of the drives, by value.
struct CardScan {
    CardLetters letters{};  // m_cardLetters
    int count = 0;          // m_cardCount
    std::string driveRoot;  // m_driveRoot after the scan (an earlier card's when none found)
};

// The drive discovery's state: `m_driveRoot`, `m_drivingFolder`, `m_cardLetters`,
// `m_cardCount`, `m_noCard`. Owned by the main window; scanned on the drive watcher's
// thread, read anywhere.
class CardDiscovery {
  public:
    using DriveSource = std::function<std::vector<Drive>()>;

    // `drives` lists the machine's drives in letter order (called on the scanning thread);
    // `attributes` reads an attribute word.
    explicit CardDiscovery(DriveSource drives,
                           FileAttributeSource attributes = GetFileAttributesEx);

    // The folder test of one removable drive root; may set the driving folder.
    bool IsCameraCard(const std::string& root);

    // The scan over `drives`: clears `letters` (may be null: then nothing is counted), sets
    // `count`, and `root` to each card accepted (the last one wins). Always succeeds.
    bool FindCameraCards(const std::vector<Drive>& drives, std::string& root, CardLetters* letters,
                         int& count);

    // A full scan: lists the drives and runs FindCameraCards into the members.
    CardScan ScanDrives();

    // A drive-letter button: the current card becomes the drive with that letter (folder
    // test not repeated). False when the last scan saw no drive with the letter.
    bool ChooseCard(char letter);

    // The driving folder a catalogue build of the current card uses: the one with which
    // the scan accepted that card (the program-wide value may have changed since, through
    // the folder test of another drive); the program-wide value for a drive the scan did
    // not accept.
    int CurrentCardDrivingFolder() const;

    std::string DriveRoot() const;
    int DrivingFolder() const { return m_drivingFolder.load(); }
    bool NoCard() const { return m_noCard.load(); }
    void SetNoCard(bool noCard) { m_noCard = noCard; }
    CardScan LastScan() const;
    CardSelection Selection() const;  // for a catalogue build
    std::vector<Drive> LastDrives() const;

  private:
    struct AcceptedCard {
        char letter;
        int drivingFolder;
    };
    void FindCards(const std::vector<Drive>& drives, std::string& root, CardLetters* letters,
                   int& count, std::vector<AcceptedCard>* accepted);

    const DriveSource m_listDrives;
    const FileAttributeSource m_attributes;

    mutable std::mutex m_stateLock;
    std::string m_driveRoot;                    // guarded by m_stateLock
    CardLetters m_cardLetters{};                // guarded by m_stateLock
    int m_cardCount = 0;                        // guarded by m_stateLock
    std::vector<Drive> m_drives;                // guarded by m_stateLock: drives of the last scan
    std::vector<AcceptedCard> m_acceptedCards;  // guarded by m_stateLock: of the last scan
    int m_currentCardFolder = -1;  // guarded by m_stateLock: the current card's; -1 not known
    std::atomic<int> m_drivingFolder{kFolderDrive};  // written by every folder test
    std::atomic<bool> m_noCard{false};               // read by the speed and G-sensor display
};

// Where the drive-letter buttons stand after a scan: the visible ones packed in letter
// order, 24 pixels apart, the first 300 pixels left of the client area's right edge.
struct LetterButtonPlacement {
    bool visible = false;
    int x = 0;
    int y = 0;
};
struct LetterButtonLayout {
    std::array<LetterButtonPlacement, 26> buttons;  // letter A = 0
    int shownCount = 0;                             // m_shownDriveCount
};
LetterButtonLayout PlaceDriveLetterButtons(int clientWidth, const CardLetters& letters);

}  // namespace kestro
