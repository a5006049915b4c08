/*
 * Decides which removable drives are camera cards and keeps track of the current one. A scan lists
 * the drives, puts each through the folder test, then stores the outcome under m_stateLock in one
 * step; a later letter choice picks among the drives of that stored scan. The folder test hands
 * its driving folder on through the atomic m_drivingFolder, so that value has to be read right
 * after the test.
 */
#include "catalogue/camera_card.h"

#include <cstring>
#include <utility>

namespace kestro {

std::string JoinPath(const std::string& root, const std::string& name) {
    if (root.empty()) {
        // An empty root has no last character to look at, and adding "/" would turn the name into
        // an absolute path.
        return name;
    }
    return root.back() == '/' ? root + name : root + "/" + name;
}

CardDiscovery::CardDiscovery(DriveSource drives, FileAttributeSource attributes)
    : m_listDrives(std::move(drives)), m_attributes(std::move(attributes)) {}

// A missing folder does not reject the drive here; FindCards checks afterwards that the driving
// folder exists. With both DRIVE and NORMAL present, the later index 4 wins.
bool CardDiscovery::IsCameraCard(const std::string& root) {
    for (int index = 0; index < static_cast<int>(CardFolderNames.size()); ++index) {
        const char* name = CardFolderNames[index];
        const std::optional<FileAttributeData> data = m_attributes(JoinPath(root, name));
        const bool drivingName = index == kFolderDrive || index == kFolderNormal;
        if (drivingName && data && data->attributes == kAttrDirectory) {
            m_drivingFolder = index;  // kept even when a later name rejects the drive
            continue;
        }
        if (data && (data->attributes & kAttrDirectory) == 0) {
            return false;  // an ordinary file where the camera keeps a folder
        }
    }
    return true;
}

bool CardDiscovery::FindCameraCards(const std::vector<Drive>& drives, std::string& root,
                                    CardLetters* letters, int& count) {
    FindCards(drives, root, letters, count, nullptr);
    return true;
}

void CardDiscovery::FindCards(const std::vector<Drive>& drives, std::string& root,
                              CardLetters* letters, int& count,
                              std::vector<AcceptedCard>* accepted) {
    if (letters) {
        letters->fill(0);
    }
    count = 0;
    for (const Drive& drive : drives) {
        // An empty root ends the list: drives after it are not tested.
        if (drive.root.empty()) {
            break;
        }
        if (drive.type != DriveType::Removable || !IsCameraCard(drive.root)) {
            continue;
        }
        // A drive with neither driving folder leaves the value of an earlier test: after a NORMAL
        // card it is still 4, so NORMAL is looked up here, not found, and the drive skipped.
        const int drivingFolder = m_drivingFolder.load();
        if (!m_attributes(JoinPath(drive.root, CardFolderNames[drivingFolder]))) {
            continue;
        }
        root = drive.root;
        if (letters && count < static_cast<int>(letters->size())) {
            (*letters)[count] = drive.letter;
            ++count;
        }
        if (accepted) {
            accepted->push_back({drive.letter, drivingFolder});
        }
    }
}

CardScan CardDiscovery::ScanDrives() {
    std::vector<Drive> drives = m_listDrives ? m_listDrives() : std::vector<Drive>();
    // Read before the lock below, since DriveRoot takes the same non-recursive mutex. Starting
    // from the present root keeps it when no card is found.
    std::string root = DriveRoot();
    CardScan scan;
    std::vector<AcceptedCard> accepted;
    FindCards(drives, root, &scan.letters, scan.count, &accepted);
    scan.driveRoot = root;
    std::lock_guard lock(m_stateLock);
    m_driveRoot = root;
    m_cardLetters = scan.letters;
    m_cardCount = scan.count;
    m_drives = std::move(drives);
    m_acceptedCards = std::move(accepted);
    if (!m_acceptedCards.empty()) {
        m_currentCardFolder = m_acceptedCards.back().drivingFolder;  // the last card found
    }
    return scan;
}

bool CardDiscovery::ChooseCard(char letter) {
    std::lock_guard lock(m_stateLock);
    for (const Drive& drive : m_drives) {
        if (drive.letter == letter) {
            m_driveRoot = drive.root;
            // Cleared first, or a drive the scan did not accept would inherit the previous card's
            // folder.
            m_currentCardFolder = -1;
            for (const AcceptedCard& card : m_acceptedCards) {
                if (card.letter == letter) {
                    m_currentCardFolder = card.drivingFolder;
                }
            }
            return true;
        }
    }
    return false;
}

int CardDiscovery::CurrentCardDrivingFolder() const {
    std::lock_guard lock(m_stateLock);
    return m_currentCardFolder >= 0 ? m_currentCardFolder : m_drivingFolder.load();
}

std::string CardDiscovery::DriveRoot() const {
    std::lock_guard lock(m_stateLock);
    return m_driveRoot;
}

CardScan CardDiscovery::LastScan() const {
    std::lock_guard lock(m_stateLock);
    return {m_cardLetters, m_cardCount, m_driveRoot};
}

// One lock covers all three values, so a scan cannot change them halfway.
CardSelection CardDiscovery::Selection() const {
    std::lock_guard lock(m_stateLock);
    return {m_driveRoot, m_cardCount,
            m_currentCardFolder >= 0 ? m_currentCardFolder : m_drivingFolder.load()};
}

std::vector<Drive> CardDiscovery::LastDrives() const {
    std::lock_guard lock(m_stateLock);
    return m_drives;
}

// shownCount is also the index of the next letter to match, so letters must ascend. For D and F at
// width 1000, x is 700 and 724; the 0 that follows matches nothing.
LetterButtonLayout PlaceDriveLetterButtons(int clientWidth, const CardLetters& letters) {
    LetterButtonLayout layout;
    for (int i = 0; i < 26; ++i) {
        LetterButtonPlacement& button = layout.buttons[i];
        if (layout.shownCount < 26 && letters[layout.shownCount] == 'A' + i) {
            button.visible = true;
            button.x = clientWidth - 300 + 24 * layout.shownCount;
            button.y = 4;
            ++layout.shownCount;
        }
    }
    return layout;
}

}  // namespace kestro
