// Recognising camera cards: the folder test and the driving folder it leaves behind, the
// scan over the drives (removable only, several cards, none), the drive-letter buttons,
// choosing a card, and "--card" folders found through the real drive list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "catalogue/camera_card.h"
#include "platform/drives.h"
#include "tests/catalogue/fake_files.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using test::FakeAttributes;
using test::TempDir;

constexpr uint32_t kDir = kAttrDirectory;
constexpr uint32_t kFile = kAttrArchive;
// Still a folder, but its attribute word is more than the bare directory flag. The cases below
// expect such a DRIVE or NORMAL to pass the folder test without changing the driving folder;
// kHiddenDir serves the same purpose.
constexpr uint32_t kArchivedDir = kAttrDirectory | kAttrArchive;
constexpr uint32_t kHiddenDir = kAttrDirectory | kAttrHidden;

// Root entries of one drive "/r/": name -> attribute word.
FakeAttributes DriveWith(const std::map<std::string, uint32_t>& entries,
                         const std::string& root = "/r/") {
    // Keys are formed by plain concatenation, so root has to end with a slash.
    FakeAttributes fake;
    for (const auto& [name, word] : entries) {
        fake.words[root + name] = word;
    }
    return fake;
}

TEST(CardFolderTest, FolderNamesInTheirFixedOrder) {
    // The order affects results as well as display: in the cases below DRIVE takes effect before a
    // file named PARK rejects the card, while NORMAL, which comes after PARK, does not.
    const std::vector<std::string> names(CardFolderNames.begin(), CardFolderNames.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT", "DRIVE", "PARK", "INFO", "NORMAL"}));
}

// Each case gives the attribute words of one drive, the driving folder in force before the folder
// test, and the expected verdict and driving folder afterwards. A drive with none of the names
// still passes, so the folder test alone does not make a drive a card.
TEST(CardFolderTest, ResultAndDrivingFolder) {
    const struct {
        const char* what;
        std::map<std::string, uint32_t> entries;
        // kFolderDrive is what a new CardDiscovery starts with; kFolderNormal has to be brought
        // about by testing another card first.
        int drivingBefore;
        bool card;
        // Checked for rejected drives too, because a rejection does not undo a change made earlier
        // in the same folder test.
        int drivingAfter;
    } cases[] = {
        {"EVENT NORMAL PARK INFO",
         {{"EVENT", kDir}, {"NORMAL", kDir}, {"PARK", kDir}, {"INFO", kDir}},
         kFolderDrive,
         true,
         kFolderNormal},
        {"EVENT DRIVE PARK INFO",
         {{"EVENT", kDir}, {"DRIVE", kDir}, {"PARK", kDir}, {"INFO", kDir}},
         kFolderNormal,
         true,
         kFolderDrive},
        {"DRIVE and NORMAL: the later wins",
         {{"DRIVE", kDir}, {"NORMAL", kDir}},
         kFolderDrive,
         true,
         kFolderNormal},
        {"none of the names", {{"DCIM", kDir}}, kFolderDrive, true, kFolderDrive},
        {"empty drive", {}, kFolderNormal, true, kFolderNormal},
        {"DRIVE with the archive flag",
         {{"DRIVE", kArchivedDir}},
         kFolderDrive,
         true,
         kFolderDrive},
        {"DRIVE with the archive flag keeps NORMAL",
         {{"DRIVE", kArchivedDir}},
         kFolderNormal,
         true,
         kFolderNormal},
        {"hidden NORMAL", {{"NORMAL", kHiddenDir}}, kFolderDrive, true, kFolderDrive},
        {"PARK is a file",
         {{"EVENT", kDir}, {"DRIVE", kDir}, {"PARK", kFile}, {"INFO", kDir}},
         kFolderNormal,
         false,
         kFolderDrive},  // DRIVE was visited before PARK rejected
        {"PARK a file before NORMAL",
         {{"PARK", kFile}, {"NORMAL", kDir}},
         kFolderDrive,
         false,
         kFolderDrive},
        {"INFO is a file", {{"INFO", kFile | kAttrReadOnly}}, kFolderDrive, false, kFolderDrive},
        {"EVENT is a read-only file",
         {{"EVENT", kAttrReadOnly}},
         kFolderDrive,
         false,
         kFolderDrive},
        {"DRIVE is a file",
         {{"DRIVE", kFile}, {"NORMAL", kDir}},
         kFolderDrive,
         false,
         kFolderDrive},
    };
    for (const auto& c : cases) {
        FakeAttributes files = DriveWith(c.entries);
        // It lies outside "/r/", so it cannot alter the verdict on the drive under test.
        files.words["/setter/NORMAL"] = kDir;  // a card that leaves NORMAL behind
        CardDiscovery cards({}, files);
        if (c.drivingBefore == kFolderNormal) {
            ASSERT_TRUE(cards.IsCameraCard("/setter/"));
        }
        // Guards the starting state: without it a case whose folder is expected to stay the same
        // could pass for the wrong reason.
        ASSERT_EQ(cards.DrivingFolder(), c.drivingBefore);
        EXPECT_EQ(cards.IsCameraCard("/r/"), c.card) << c.what;
        EXPECT_EQ(cards.DrivingFolder(), c.drivingAfter) << c.what;
    }
}

std::string Letters(const CardLetters& letters) {
    // The length is bounded by the array size because 26 letters would fill the array and leave no
    // terminating zero.
    return std::string(letters.data(), strnlen(letters.data(), letters.size()));
}

// Drives of a test machine: C fixed, then the given ones.
std::vector<Drive> Machine(std::vector<Drive> drives) {
    // C comes first in each list and is fixed, so scans must pass over it; it also serves as a
    // listed drive that is no card.
    drives.insert(drives.begin(), Drive{'C', "/", DriveType::Fixed});
    return drives;
}

TEST(FindCameraCards, OnlyRemovableDrivesWithTheDrivingFolderAreCards) {
    FakeAttributes files;
    const std::map<std::string, uint32_t> card = {
        {"EVENT", kDir}, {"DRIVE", kDir}, {"PARK", kDir}, {"INFO", kDir}};
    // The fixed and remote drives get the same complete set of folders as the real card, so only
    // their drive type can keep them out.
    for (const char* root : {"/", "/fixed/", "/net/", "/sd/", "/plain/", "/filepark/"}) {
        for (const auto& [name, word] : card) {
            files.words[std::string(root) + name] = word;
        }
    }
    // Replaces the folder entered by the loop, so this removable drive has its driving folder and
    // fails only because of PARK.
    files.words["/filepark/PARK"] = kFile;
    files.words["/plain/DRIVE"] = kArchivedDir;  // found while the driving folder is DRIVE
    const std::vector<Drive> drives = Machine({{'D', "/fixed/", DriveType::Fixed},
                                               {'E', "/net/", DriveType::Remote},
                                               {'F', "/sd/", DriveType::Removable},
                                               {'G', "/empty/", DriveType::Removable},
                                               {'H', "/plain/", DriveType::Removable},
                                               {'I', "/filepark/", DriveType::Removable}});
    CardDiscovery cards([&] { return drives; }, files);
    // The root, letters and count start with values no scan would produce, so the checks show that
    // the call really overwrites them.
    std::string root = "(unchanged)";
    CardLetters letters;
    letters.fill('x');
    int count = -1;
    EXPECT_TRUE(cards.FindCameraCards(drives, root, &letters, count));
    EXPECT_EQ(Letters(letters), "FH");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(root, "/plain/");  // the last card in drive order
    // Two letters in an array of 26 leave 24 zeros, so the unused places were cleared of the 'x'
    // filling.
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 0), 24);

    // Without a letter array nothing is counted, but the card still becomes current.
    root.clear();
    EXPECT_TRUE(cards.FindCameraCards(drives, root, nullptr, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(root, "/plain/");
}

TEST(FindCameraCards, ArchivedDriveFolderIsFoundUntilANormalCardChangesTheDrivingFolder) {
    FakeAttributes files;
    files.words["/e/EVENT"] = kDir;
    files.words["/e/DRIVE"] = kArchivedDir;
    files.words["/f/NORMAL"] = kDir;
    std::vector<Drive> drives = Machine({{'E', "/e/", DriveType::Removable}});
    // The lambda captures the list by reference, so a drive added later shows up in the next scan
    // without a new CardDiscovery.
    CardDiscovery cards([&] { return drives; }, files);

    CardScan scan = cards.ScanDrives();
    EXPECT_EQ(Letters(scan.letters), "E");
    EXPECT_EQ(cards.DriveRoot(), "/e/");

    drives.push_back({'F', "/f/", DriveType::Removable});
    scan = cards.ScanDrives();  // E is tested before F sets NORMAL: both are cards
    EXPECT_EQ(Letters(scan.letters), "EF");
    EXPECT_EQ(cards.DrivingFolder(), kFolderNormal);

    // E's archived DRIVE passes the folder test but cannot switch the driving folder back from
    // NORMAL, so the scan looks for a NORMAL folder on E and drops it. F has one and stays.
    scan = cards.ScanDrives();  // now E's driving folder "NORMAL" is missing
    EXPECT_EQ(Letters(scan.letters), "F");
    EXPECT_EQ(scan.count, 1);
    EXPECT_EQ(cards.DrivingFolder(), kFolderNormal);  // never reset
}

TEST(FindCameraCards, TwoCardsEAndF) {
    FakeAttributes files;
    for (const char* root : {"/media/u/E/", "/media/u/F/"}) {
        for (const char* name : {"EVENT", "DRIVE", "PARK", "INFO"}) {
            files.words[std::string(root) + name] = kDir;
        }
    }
    const std::vector<Drive> drives = Machine({{'D', "/home/", DriveType::Fixed},
                                               {'E', "/media/u/E/", DriveType::Removable},
                                               {'F', "/media/u/F/", DriveType::Removable}});
    CardDiscovery cards([&] { return drives; }, files);
    const CardScan scan = cards.ScanDrives();
    EXPECT_EQ(Letters(scan.letters), "EF");
    EXPECT_EQ(scan.count, 2);
    EXPECT_EQ(scan.driveRoot, "/media/u/F/");
    EXPECT_EQ(cards.DriveRoot(), "/media/u/F/");
    EXPECT_FALSE(cards.NoCard());
    EXPECT_EQ(cards.Selection().cardCount, 2);

    // The first button sits 300 pixels left of the window's width, 1200 - 300 = 900, and each
    // further shown letter adds 24.
    const LetterButtonLayout layout = PlaceDriveLetterButtons(1200, scan.letters);
    EXPECT_EQ(layout.shownCount, 2);
    // The layout has one slot per letter of the alphabet, indexed from 'A', so E is slot 4;
    // checking all 26 also catches buttons shown by mistake.
    for (int i = 0; i < 26; ++i) {
        const LetterButtonPlacement& b = layout.buttons[i];
        if (i == 'E' - 'A') {
            EXPECT_TRUE(b.visible);
            EXPECT_EQ(b.x, 900);
            EXPECT_EQ(b.y, 4);
        } else if (i == 'F' - 'A') {
            EXPECT_TRUE(b.visible);
            EXPECT_EQ(b.x, 924);  // 24 pixels right of E
            EXPECT_EQ(b.y, 4);
        } else {
            EXPECT_FALSE(b.visible) << char('A' + i);
        }
    }

    // A letter button makes E current again, without a new folder test.
    EXPECT_TRUE(cards.ChooseCard('E'));
    EXPECT_EQ(cards.DriveRoot(), "/media/u/E/");
    // Q is not in the drive list, so the choice fails and the current card stays as it was. Being
    // listed is enough to be chosen: the next test picks C, which is no card.
    EXPECT_FALSE(cards.ChooseCard('Q'));
    EXPECT_EQ(cards.DriveRoot(), "/media/u/E/");
}

// The program-wide driving folder follows every folder test; a build of a card uses the
// folder with which that card was accepted.
TEST(FindCameraCards, EachCardIsBuiltWithItsOwnDrivingFolder) {
    FakeAttributes files;
    files.words["/e/DRIVE"] = kDir;
    files.words["/f/NORMAL"] = kDir;
    files.words["/g/DRIVE"] = kDir;  // sets DRIVE, then is rejected by its file PARK
    files.words["/g/PARK"] = kFile;
    const std::vector<Drive> drives = Machine({{'E', "/e/", DriveType::Removable},
                                               {'F', "/f/", DriveType::Removable},
                                               {'G', "/g/", DriveType::Removable}});
    CardDiscovery cards([&] { return drives; }, files);
    EXPECT_EQ(cards.Selection().drivingFolder, kFolderDrive);  // nothing known yet

    // The driving folder goes from DRIVE (E) to NORMAL (F) and back to DRIVE (G, before its
    // rejection). The last accepted card and the program-wide value therefore disagree after this
    // scan, which the checks below depend on.
    const CardScan scan = cards.ScanDrives();
    EXPECT_EQ(Letters(scan.letters), "EF");
    EXPECT_EQ(cards.DrivingFolder(), kFolderDrive);  // left by G's folder test
    EXPECT_EQ(cards.DriveRoot(), "/f/");
    EXPECT_EQ(cards.Selection().drivingFolder, kFolderNormal);

    ASSERT_TRUE(cards.ChooseCard('E'));
    EXPECT_EQ(cards.Selection().driveRoot, "/e/");
    EXPECT_EQ(cards.Selection().drivingFolder, kFolderDrive);
    ASSERT_TRUE(cards.ChooseCard('F'));
    // The program-wide value is DRIVE here, so NORMAL can only come from what was kept when F was
    // accepted.
    EXPECT_EQ(cards.CurrentCardDrivingFolder(), kFolderNormal);
    ASSERT_TRUE(cards.ChooseCard('C'));  // a drive that is no card: the program-wide value
    EXPECT_EQ(cards.CurrentCardDrivingFolder(), kFolderDrive);
}

TEST(FindCameraCards, NoCardLeavesTheLastCardCurrent) {
    FakeAttributes files;
    files.words["/sd/DRIVE"] = kDir;
    std::vector<Drive> drives = Machine({{'E', "/sd/", DriveType::Removable}});
    CardDiscovery cards([&] { return drives; }, files);
    EXPECT_EQ(cards.DriveRoot(), "");
    EXPECT_EQ(cards.ScanDrives().count, 1);

    // The letter stays E but the root now leads to a drive without entries, which passes the
    // folder test yet lacks the driving folder.
    drives = Machine({{'E', "/other/", DriveType::Removable}});  // the card was removed
    const CardScan scan = cards.ScanDrives();
    EXPECT_EQ(scan.count, 0);
    EXPECT_EQ(Letters(scan.letters), "");
    // A scan without cards reports a count of 0 but does not clear the root, so callers must not
    // take a non-empty root as proof that a card is present.
    EXPECT_EQ(cards.DriveRoot(), "/sd/");

    drives.clear();  // even the drive list is empty
    EXPECT_EQ(cards.ScanDrives().count, 0);
    EXPECT_EQ(PlaceDriveLetterButtons(1200, cards.LastScan().letters).shownCount, 0);
}

// Places depend on the window width and on how many shown letters come before, not on the letter
// itself: with 1300 pixels D, G and Z stand at 1000, 1024 and 1048 despite the gaps in the
// alphabet.
TEST(DriveLetterButtons, PackedInLetterOrderFromTheRightEdge) {
    const struct {
        const char* letters;
        int width;
        std::vector<std::pair<char, int>> shown;  // letter, x
    } cases[] = {
        {"", 1200, {}},
        {"D", 1010, {{'D', 710}}},
        {"DGZ", 1300, {{'D', 1000}, {'G', 1024}, {'Z', 1048}}},
        {"AB", 200, {{'A', -100}, {'B', -76}}},  // a narrow window: placed as computed
    };
    for (const auto& c : cases) {
        // Zero-initialised so that the places after the copied letters read as unused.
        CardLetters letters{};
        std::copy(c.letters, c.letters + strlen(c.letters), letters.begin());
        const LetterButtonLayout layout = PlaceDriveLetterButtons(c.width, letters);
        std::vector<std::pair<char, int>> shown;
        for (int i = 0; i < 26; ++i) {
            if (layout.buttons[i].visible) {
                shown.push_back({char('A' + i), layout.buttons[i].x});
                EXPECT_EQ(layout.buttons[i].y, 4);
            }
        }
        // Comparing the whole list checks the order, the positions and that no other letter is
        // visible.
        EXPECT_EQ(shown, c.shown) << c.letters;
        EXPECT_EQ(layout.shownCount, static_cast<int>(c.shown.size()));
    }
}

void MakeCardFolders(const fs::path& root, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Creates the card's root along with its first folder, so the roots need not exist
        // beforehand.
        fs::create_directories(root / name);
    }
}

// "--card" folders through the drive list of this machine and real attribute words.
TEST(FindCameraCards, CardFoldersOfTheCommandLine) {
    TempDir dir;
    const fs::path e = fs::path(dir.path()) / "e";
    const fs::path f = fs::path(dir.path()) / "f";
    const fs::path g = fs::path(dir.path()) / "g";
    MakeCardFolders(e, {"EVENT", "DRIVE", "PARK", "INFO"});
    MakeCardFolders(f, {"EVENT", "DRIVE", "PARK"});
    MakeCardFolders(g, {"EVENT", "PARK", "INFO"});  // no driving folder
    std::ofstream(e / "DRIVE" / "20221130_120000_I.CDR") << "x";

    DriveListOptions options;
    options.cardFolders = {e.string(), f.string(), g.string()};
    DriveList list(options);
    CardDiscovery cards([&] { return list.Drives(); });
    // This list is a copy held by the test, so the references to its elements below stay valid and
    // keep the old letters while later scans ask for the drives again.
    const std::vector<Drive> drives = list.Drives();
    ASSERT_GE(drives.size(), 4u);
    // Counted from the end because the machine's own drives come first and their number varies;
    // the three card folders follow in the order given.
    const Drive& driveE = drives[drives.size() - 3];
    const Drive& driveF = drives[drives.size() - 2];
    EXPECT_EQ(driveE.root, e.string() + "/");
    // A folder given on the command line is listed as removable even though it lies on an ordinary
    // disk; otherwise the scan would pass over it.
    EXPECT_EQ(driveE.type, DriveType::Removable);

    CardScan scan = cards.ScanDrives();
    EXPECT_EQ(Letters(scan.letters), std::string({driveE.letter, driveF.letter}));
    EXPECT_EQ(cards.DriveRoot(), f.string() + "/");

    // The card F is taken out (its folder goes away): it leaves the drive list, and E and G
    // keep their letters.
    const Drive driveG = drives.back();
    fs::remove_all(f);
    scan = cards.ScanDrives();
    EXPECT_EQ(Letters(scan.letters), std::string(1, driveE.letter));
    // With F gone, E is the last card in drive order and becomes current; G is still listed but
    // has no driving folder.
    EXPECT_EQ(cards.DriveRoot(), e.string() + "/");
    const std::vector<Drive> left = cards.LastDrives();
    ASSERT_EQ(left.size(), drives.size() - 1);
    // Only F's entry is gone, so E has moved up to second from the end, with G still last.
    EXPECT_EQ(left[left.size() - 2].root, driveE.root);
    EXPECT_EQ(left[left.size() - 2].letter, driveE.letter);
    EXPECT_EQ(left.back().root, driveG.root);
    EXPECT_EQ(left.back().letter, driveG.letter);

    // A plain file named PARK makes it no card.
    fs::remove_all(e / "PARK");
    // The folder has to be removed first, since a file cannot be opened under a folder's name. The
    // temporary stream closes at the end of the statement, so the file exists before the scan.
    std::ofstream(e / "PARK") << "not a folder";
    // No card is left: E is rejected for its file, F is gone and G never had a driving folder.
    EXPECT_EQ(cards.ScanDrives().count, 0);
}

}  // namespace
}  // namespace kestro
