// The catalogue on real folders: titles and playing times, type letters, the walk of a
// category (sub-folders, dot-folders, any file), the bounds, ".tmp" names, a file deleted
// during a build, the file lookup for playback, the category buttons, the fixed limits,
// empty cards, and builds that never overlap.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "tests/catalogue/list_sink.h"
#include "tests/support/avi_fixture.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using test::RecordingListSink;
using test::TempDir;

// Builds an entry from a name alone, so that title and type-letter code can be tested without a
// file. The other fields keep their defaults, and snprintf cuts a name that is too long for the
// array and still ends it with a zero.
RecordingEntry Named(const std::string& name) {
    RecordingEntry entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
    return entry;
}

// The title is cut from fixed positions of the name: four characters, two, two, one skipped, then
// two, two and two. Nothing checks for digits, so "clip.avi" falls apart into "clip", ".a" and
// "vi". The slashes and colons stay where a short name has run out, as in "2022//  ::".
TEST(EntryTitle, DateAndTimeFromTheName) {
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"20221130_120000_E.CDR", "2022/11/30  12:00:00"},
        {"20221130_120000", "2022/11/30  12:00:00"},
        {"20221130_1234", "2022/11/30  12:34:"},
        {"20221130_12", "2022/11/30  12::"},
        {"20221130_1", "2022/11/30  1::"},
        {"20221130_", "2022/11/30  ::"},  // nine characters: an empty time part
        {"2022113", "2022/11/3  ::"},
        {"2022", "2022//  ::"},
        {"", "//  ::"},
        {"clip.avi", "clip/.a/vi  ::"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatEntryTitle(Named(c.name)), c.title) << c.name;
    }
}

// The text has minutes and seconds but no hours: 3725 s is 62 * 60 + 5, hence "62:05". Minutes are
// padded to two digits and may grow to three, as 6000 s shows with "100:00".
TEST(EntryTitle, PlayingTime) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"},  {9, "00:09"},    {59, "00:59"},
                 {60, "01:00"}, {3725, "62:05"}, {6000, "100:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPlayingTime(c.seconds), c.text) << c.seconds;
    }
}

// The type letter is the character at index 16, after eight digits, an underscore, six digits and
// another underscore. A name of exactly 16 characters therefore has none and gives 0. P and T
// share one category and one picture; other letters, lower case included, give no category and the
// image -1.
TEST(EntryTitle, TypeLetterGivesCategoryAndImage) {
    const struct {
        const char* name;
        char letter;
        std::optional<RecordingCategory> category;
        int image;
    } cases[] = {
        {"20221130_120000_E.CDR", 'E', RecordingCategory::Event, 0},
        {"20221130_120000_I.CDR", 'I', RecordingCategory::Driving, 1},
        {"20221130_120000_P.PDR", 'P', RecordingCategory::Parking, 2},
        {"20221130_120000_T.PDR", 'T', RecordingCategory::Parking, 2},
        {"20221130_120000_X.CDR", 'X', std::nullopt, -1},
        {"20221130_120000_e.CDR", 'e', std::nullopt, -1},
        {"20221130_120000_", 0, std::nullopt, -1},  // 16 characters: no letter
    };
    // The category and the image are asked for the letter in the table, not for the one just
    // extracted, so a mistake in finding the letter does not hide or cause failures in the other
    // two checks.
    for (const auto& c : cases) {
        const RecordingEntry entry = Named(c.name);
        EXPECT_EQ(EntryTypeLetter(entry), c.letter) << c.name;
        EXPECT_EQ(CategoryOfTypeLetter(c.letter), c.category) << c.name;
        EXPECT_EQ(RowImageOfTypeLetter(c.letter), c.image) << c.name;
    }
}

// A card in a temporary folder; files hold their own name so sizes differ.
class Card {
  public:
    // The root ends in a slash because the folder names are appended to it directly, and because
    // tests cut root().size() characters from a path to get its card-relative form.
    std::string root() const { return m_dir.path() + "/"; }
    fs::path folder(const std::string& name) const { return fs::path(m_dir.path()) / name; }
    // Creates the parent folders as needed and returns the full path. Empty content stands for
    // "write the file's own name", so an empty file can't be made this way. Tests rely on the
    // default to know a file's size from its name.
    std::string Add(const std::string& relative, const std::string& content = "") {
        const fs::path path = fs::path(m_dir.path()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << (content.empty() ? path.filename().string() : content);
        return path.string();
    }
    void Folder(const std::string& relative) { fs::create_directories(folder(relative)); }
    // The 1 is the number of cards found. It has to be non-zero for a normal build: with a count
    // of 0 the catalogue is emptied whatever the folder holds, as EmptyCardAndNoCard shows.
    CardSelection Selection(int drivingFolder = kFolderDrive) const {
        return {root(), 1, drivingFolder};
    }

  private:
    TempDir m_dir;
};

// The file system's order of a folder tree, walked like the catalogue does.
void ExpectedWalk(const std::string& folder, std::vector<std::string>& paths) {
    DIR* dir = opendir(folder.c_str());
    // A category folder that does not exist adds no paths, the same result as an empty one.
    if (!dir) {
        return;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const std::string path = folder + "/" + name;
        // symlink_status looks at the link itself, so a link to a folder counts as a file here and
        // is not followed. That also keeps a link cycle from making the walk endless.
        if (fs::is_directory(fs::symlink_status(path))) {
            // Besides hidden folders this drops "." and "..", which readdir returns too. Without
            // the test the recursion would enter the same folder again and again.
            if (name[0] != '.') {
                ExpectedWalk(path, paths);
            }
        } else {
            paths.push_back(path);
        }
    }
    closedir(dir);
}

// Playing time from a table by file name; 0 otherwise.
struct TableProbe {
    // The key is the bare file name, so files of one name in different sub-folders share a playing
    // time.
    std::map<std::string, int> seconds;
    void operator()(const std::string& path, int& s, int& frames) const {
        // The operator is const, so it looks up with find; a name outside the table gives 0
        // seconds instead of adding an element.
        const auto it = seconds.find(fs::path(path).filename().string());
        s = it == seconds.end() ? 0 : it->second;
        frames = 0;
    }
};

// The files that Card writes hold plain text, not recordings, so their lengths have to come from a
// table instead of from their content. Without an argument the table is empty and every file lasts
// 0 seconds.
CatalogueOptions FakeProbe(TableProbe probe = {}) {
    CatalogueOptions options;
    options.probe = probe;
    return options;
}

// Drives the builder directly and stops after the enumeration, so only the walk, its order and its
// counts are tested, with no entries or rows involved.
TEST(Enumeration, WalksSubFoldersAndSkipsDotFolders) {
    Card card;
    card.Add("PARK/20221130_120000_P.PDR");
    card.Add("PARK/20221130_120100_T.PDR");
    card.Add("PARK/sub/20221130_120200_P.PDR");
    card.Add("PARK/sub/deeper/20221130_120300_P.PDR");
    card.Add("PARK/.manifest/20221130_120000_P.PDR.txt");
    card.Add("PARK/sub/.hidden-folder/20221130_120400_P.PDR");
    card.Add("PARK/.hidden-file");  // a file, whatever its name: listed
    card.Add("PARK/notes.txt");
    card.Folder("PARK/empty");

    CatalogueBuilder builder(card.Selection(), GetFileAttributesEx, {});
    // Six is the four recordings outside dot-folders plus ".hidden-file" and "notes.txt". The two
    // files below ".manifest" and ".hidden-folder" do not count, and the empty folder adds
    // nothing.
    EXPECT_EQ(builder.EnumerateCategory(RecordingCategory::Parking), 6);
    // Every file of the walk, in file-name order (the sub-folders' files among the others).
    const std::string park = card.folder("PARK").string();
    // The order compares file names without their folders, by character: the dot comes before the
    // digits and the digits before the letters. So "sub/deeper/20221130_120300_P.PDR" stands ahead
    // of "notes.txt", although its full path would sort after it.
    const std::vector<std::string> expected = {
        park + "/.hidden-file",
        park + "/20221130_120000_P.PDR",
        park + "/20221130_120100_T.PDR",
        park + "/sub/20221130_120200_P.PDR",
        park + "/sub/deeper/20221130_120300_P.PDR",
        park + "/notes.txt",
    };
    // The plain walk yields the directory's own order, so both lists are sorted by full path
    // before they are compared. The expected list is sorted in a copy, because its original order
    // is still needed for the builder's result below.
    std::vector<std::string> walked;
    ExpectedWalk(park, walked);
    std::sort(walked.begin(), walked.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    ASSERT_EQ(walked, sortedExpected);  // the same files as a plain walk finds
    EXPECT_EQ(builder.Data().m_categoryPaths[2], expected);
    EXPECT_EQ(builder.Data().m_categoryCount[2], 6);
    for (const std::string& path : expected) {
        // For an ordinary path both searches give npos, and for ".hidden-file" both give the same
        // position. A dot-folder earlier in the path would make the first search stop sooner than
        // the second, and the two would differ.
        EXPECT_EQ(path.find("/."), path.rfind("/.hidden-file")) << path;  // no dot-folder
    }
    // Dot-folders are left out by rule and are not counted as skipped; the count is for files
    // refused by a limit.
    EXPECT_EQ(builder.SkippedFiles(), 0);
}

// A card copied to another file system lists its files in that system's order (hash order on
// ext4, newest first on tmpfs), not the camera's: each category is ordered by file name, then
// by full path, and rows, entry numbers, path slots and bounds follow that order.
TEST(Enumeration, EachCategoryInFileNameOrderWhateverTheDirectoryOrder) {
    const struct {
        const char* what;
        std::vector<std::string> created;  // in this order
        std::vector<std::string> listed;   // card-relative paths, in list order
        // The first entry number of each category, event, driving, parking, then the total. In the
        // second case 2 event, 4 driving and 2 parking files give 0, 2, 6, 8: driving owns the
        // entries 2 to 5. A category without files has equal start and end.
        std::array<int, 4> bounds;
    } cases[] = {
        {"newest first",
         {"EVENT/20221130_120500_E.CDR", "EVENT/20221130_120400_E.CDR",
          "EVENT/20221130_120300_E.CDR", "EVENT/20221130_120200_E.CDR",
          "EVENT/20221130_120100_E.CDR", "EVENT/20221130_120000_E.CDR"},
         {"EVENT/20221130_120000_E.CDR", "EVENT/20221130_120100_E.CDR",
          "EVENT/20221130_120200_E.CDR", "EVENT/20221130_120300_E.CDR",
          "EVENT/20221130_120400_E.CDR", "EVENT/20221130_120500_E.CDR"},
         {0, 6, 6, 6}},
        {"shuffled, categories keep their order",
         {"PARK/20221130_130100_T.PDR", "DRIVE/20221130_120300_I.CDR",
          "EVENT/20221130_120200_E.CDR", "DRIVE/20221130_120000_I.CDR",
          "PARK/20221130_130000_P.PDR", "DRIVE/20221130_120400_I.CDR",
          "EVENT/20221130_120100_E.CDR", "DRIVE/20221130_120500_I.CDR"},
         {"EVENT/20221130_120100_E.CDR", "EVENT/20221130_120200_E.CDR",
          "DRIVE/20221130_120000_I.CDR", "DRIVE/20221130_120300_I.CDR",
          "DRIVE/20221130_120400_I.CDR", "DRIVE/20221130_120500_I.CDR",
          "PARK/20221130_130000_P.PDR", "PARK/20221130_130100_T.PDR"},
         {0, 2, 6, 8}},
        {"sub-folders: by file name, equal names by full path",
         {"PARK/z/20221130_120000_P.PDR", "PARK/20221130_120300_P.PDR",
          "PARK/b/20221130_120200_T.PDR", "PARK/a/20221130_120000_P.PDR",
          "PARK/b/c/20221130_120100_P.PDR"},
         {"PARK/a/20221130_120000_P.PDR", "PARK/z/20221130_120000_P.PDR",
          "PARK/b/c/20221130_120100_P.PDR", "PARK/b/20221130_120200_T.PDR",
          "PARK/20221130_120300_P.PDR"},
         {0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        for (const std::string& file : c.created) {
            card.Add(file);
        }
        RecordingListSink list;
        CardCatalogue catalogue(&list, FakeProbe());
        ASSERT_TRUE(catalogue.BuildCatalogue(card.Selection()).listed);
        EXPECT_EQ(catalogue.CategoryBounds(), c.bounds);

        // Row by row: the file in the slot of the row's entry.
        std::vector<std::string> rows;
        for (const CardListRow& row : list.rows) {
            const RecordingEntry entry = *catalogue.Entry(row.rowData);
            // An entry stores only its index within one category's path list, so the list has to
            // be chosen first. Taking it from the type letter works here because each file of
            // these cases lies in the folder that matches its letter.
            const auto category = CategoryOfTypeLetter(EntryTypeLetter(entry));
            ASSERT_TRUE(category.has_value()) << entry.name;
            const std::string path = catalogue.CategoryPaths(*category)[entry.pathIndex];
            EXPECT_EQ(fs::path(path).filename(), entry.name);
            rows.push_back(path.substr(card.root().size()));
        }
        EXPECT_EQ(rows, c.listed);
        // The rows have to carry 0, 1, 2 and so on without gaps, which shows that row order and
        // entry order are the same after a build with the filter "all".
        std::vector<int> entryNumbers(c.listed.size());
        std::iota(entryNumbers.begin(), entryNumbers.end(), 0);
        EXPECT_EQ(list.RowData(), entryNumbers);
    }
}

// Only the path is put together here; none of these folders has to exist. The driving folder
// setting changes the driving category alone, and the last case guards against a long root being
// cut.
TEST(Enumeration, CategoryFolders) {
    const struct {
        const char* root;
        int drivingFolder;
        RecordingCategory category;
        const char* folder;
    } cases[] = {
        {"/media/u/SD/", kFolderDrive, RecordingCategory::Event, "/media/u/SD/EVENT"},
        {"/media/u/SD/", kFolderDrive, RecordingCategory::Driving, "/media/u/SD/DRIVE"},
        {"/media/u/SD/", kFolderNormal, RecordingCategory::Driving, "/media/u/SD/NORMAL"},
        {"/media/u/SD/", kFolderNormal, RecordingCategory::Parking, "/media/u/SD/PARK"},
        {"/media/u/a rather long mount path of a card reader/", kFolderDrive,
         RecordingCategory::Event, "/media/u/a rather long mount path of a card reader/EVENT"},
    };
    for (const auto& c : cases) {
        CatalogueBuilder builder({c.root, 1, c.drivingFolder}, GetFileAttributesEx, {});
        EXPECT_EQ(builder.CategoryFolder(c.category), c.folder);
    }
}

TEST(Build, BoundsCountCategoriesOneAfterAnother) {
    Card card;  // 3 event files, no driving folder, 2 parking files
    card.Add("EVENT/20221130_120000_E.CDR");
    card.Add("EVENT/20221130_120100_E.CDR");
    card.Add("EVENT/20221130_120200_E.CDR");
    card.Add("PARK/20221130_130000_P.PDR");
    card.Add("PARK/20221130_130100_T.PDR");
    card.Folder("INFO");
    RecordingListSink list;
    // The table gives one event file a length of 3725 s; the others are missing from it and get 0.
    CardCatalogue catalogue(&list, FakeProbe({{{"20221130_120100_E.CDR", 3725}}}));
    // Before the first build the bounds are -1, which tells "never built" from the zeros of a
    // built but empty catalogue.
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{-1, -1, -1, -1}));

    const BuildOutcome outcome = catalogue.BuildCatalogue(card.Selection());
    EXPECT_TRUE(outcome.listed);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.skippedFiles, 0);
    // Driving has no files, so its range starts and ends at 3, and parking follows directly with
    // the entries 3 and 4.
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 3, 3, 5}));
    EXPECT_EQ(catalogue.CategoryCounts(), (std::array<int, 3>{3, 0, 2}));
    EXPECT_EQ(catalogue.EntryTotal(), 5);
    EXPECT_EQ(catalogue.ListedCount(), 5);
    EXPECT_EQ(catalogue.ListFilter(), kFilterAll);
    ASSERT_EQ(list.fills.size(), 1u);
    EXPECT_EQ(list.RowData(), (std::vector<int>{0, 1, 2, 3, 4}));

    // The rows are looked up by title because each title is unique on this card. The size is
    // checked before any lookup, since operator[] on a missing title would quietly add an empty
    // row.
    std::map<std::string, CardListRow> byTitle;
    for (const CardListRow& row : list.rows) {
        byTitle[row.title] = row;
    }
    ASSERT_EQ(byTitle.size(), 5u);
    EXPECT_EQ(byTitle["2022/11/30  12:01:00"].length, "62:05");
    EXPECT_EQ(byTitle["2022/11/30  12:00:00"].length, "00:00");
    EXPECT_EQ(byTitle["2022/11/30  12:00:00"].image, 0);
    EXPECT_EQ(byTitle["2022/11/30  13:01:00"].image, 2);
    for (int i = 0; i < 5; ++i) {
        const RecordingEntry entry = *catalogue.Entry(i);
        const std::optional<std::string> path = catalogue.FindEntryPath(entry);
        ASSERT_TRUE(path.has_value()) << entry.name;
        EXPECT_EQ(fs::path(*path).filename(), entry.name);
        EXPECT_EQ(entry.sizeLow, std::string(entry.name).size());  // the file holds its name
        // The path index starts again at 0 in each category. The two parking entries 3 and 4
        // therefore have the path indexes 0 and 1.
        EXPECT_EQ(entry.pathIndex, i < 3 ? i : i - 3);
    }

    // "Driving" lists nothing.
    EXPECT_TRUE(catalogue.PressCategoryButton(kHighlightDriving).changed);
    EXPECT_TRUE(list.rows.empty());
}

// A name containing ".tmp" is left blank in its entry, and the blank name is what keeps it from
// getting a row. The entry number stays taken, so four files give four entries but two rows.
TEST(Build, TmpFilesTakeAnEntryButGiveNoRow) {
    Card card;
    card.Add("EVENT/20221130_120000_E.CDR.tmp", "partial");
    card.Add("EVENT/20221130_120000_E.CDR");
    // The text ".tmp" counts wherever it stands in the name, not just as the whole extension, so
    // this file gives no row either.
    card.Add("EVENT/x.tmpfile");
    card.Add("EVENT/20221130_120500_E.TMP");  // only the lower-case form counts
    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    catalogue.BuildCatalogue(card.Selection());
    EXPECT_EQ(catalogue.EntryTotal(), 4);
    ASSERT_EQ(list.rows.size(), 2u);
    int unnamed = 0;
    for (int i = 0; i < 4; ++i) {
        const RecordingEntry entry = *catalogue.Entry(i);
        if (entry.name[0] == '\0') {
            ++unnamed;
            EXPECT_GT(entry.sizeLow, 0u);  // the size is still taken
            EXPECT_FALSE(catalogue.FindEntryPath(entry).has_value());
        }
    }
    EXPECT_EQ(unnamed, 2);
    // The real recording is found as itself, never as its ".tmp" twin.
    for (const CardListRow& row : list.rows) {
        const RecordingEntry entry = *catalogue.Entry(row.rowData);
        EXPECT_EQ(fs::path(*catalogue.FindEntryPath(entry)).filename(), entry.name);
    }
}

// Runs the builder's steps by hand, enumerate, allocate, fill, so that a file can vanish at an
// exact point between listing the paths and reading the files.
TEST(Build, FileDeletedAfterTheEnumerationShiftsTheLaterEntriesUp) {
    Card card;
    const std::vector<std::string> names = {"20221130_120000_E.CDR", "20221130_120100_E.CDR",
                                            "20221130_120200_E.CDR"};
    for (const std::string& name : names) {
        card.Add("EVENT/" + name);
    }
    card.Add("PARK/20221130_130000_P.PDR");
    CatalogueBuilder builder(card.Selection(), GetFileAttributesEx, {});
    ASSERT_EQ(builder.EnumerateCategory(RecordingCategory::Event), 3);
    // All three categories are enumerated before the entries are allocated, because the bounds add
    // up the counts of all of them. There is no driving folder, which counts as 0 files.
    builder.EnumerateCategory(RecordingCategory::Driving);
    builder.EnumerateCategory(RecordingCategory::Parking);
    // This is a copy of the paths in file-name order, so paths[0] is the 12:00 recording and the
    // names stay at hand for the checks after the deletion.
    const std::vector<std::string> paths = builder.Data().m_categoryPaths[0];
    fs::remove(paths[0]);  // the first event file goes away
    ASSERT_TRUE(builder.AllocateEntries());
    builder.FillAllEntries();

    const CatalogueData& data = builder.Data();
    // The bounds keep the counts of the enumeration, three event files, although only two are
    // left. Later categories therefore do not move when a file disappears.
    EXPECT_EQ(data.m_categoryBounds, (std::array<int, 4>{0, 3, 3, 4}));
    EXPECT_EQ(data.m_entries[0].name, fs::path(paths[1]).filename().string());
    // The entry moved up to slot 0 but keeps path index 1, because the path list still holds the
    // deleted file's path at index 0. Using the entry number as path index would open the wrong
    // file.
    EXPECT_EQ(data.m_entries[0].pathIndex, 1);
    EXPECT_EQ(data.m_entries[1].name, fs::path(paths[2]).filename().string());
    EXPECT_EQ(data.m_entries[1].pathIndex, 2);
    EXPECT_STREQ(data.m_entries[2].name, "");  // the last event slot stays empty
    EXPECT_STREQ(data.m_entries[3].name, "20221130_130000_P.PDR");
}

TEST(Build, FileDeletedDuringTheBuildGivesNoRowAndTheOthersKeepTheirFiles) {
    Card card;
    for (const char* name : {"20221130_120000_I.CDR", "20221130_120100_I.CDR",
                             "20221130_120200_I.CDR", "20221130_120300_I.CDR"}) {
        card.Add(std::string("DRIVE/") + name);
    }
    // The probe of the first file deletes a later one, as a camera or a user might.
    std::string deleted;
    CatalogueOptions options;
    // The probe captures "deleted" by reference and is kept in the options, so that variable has
    // to be declared before the catalogue and outlive its builds.
    options.probe = [&](const std::string& path, int& s, int&) {
        s = 1;
        // Only the first call deletes something; later calls find the name set and merely report a
        // length of 1 s.
        if (deleted.empty()) {
            for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
                if (e.path() != path) {
                    deleted = e.path().string();
                    fs::remove(deleted);
                    // The loop ends right after the removal, so exactly one file goes and the
                    // iterator does not move on through a folder that has just changed.
                    break;
                }
            }
        }
    };
    RecordingListSink list;
    CardCatalogue catalogue(&list, options);
    catalogue.BuildCatalogue(card.Selection());
    // Four files were enumerated, so the driving range keeps its width of 4 even if one of them
    // can no longer be read.
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 0, 4, 4}));
    // Whether the deleted file had been examined already depends on the folder's order:
    // either it is listed (its entry was filled first) or its slot is missing at the end.
    std::set<std::string> listed;
    for (const CardListRow& row : list.rows) {
        const RecordingEntry entry = *catalogue.Entry(row.rowData);
        listed.insert(entry.name);
        const std::optional<std::string> path = catalogue.FindEntryPath(entry);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(fs::path(*path).filename(), entry.name);
    }
    EXPECT_GE(listed.size(), 3u);
    if (listed.size() == 3) {
        EXPECT_EQ(listed.count(fs::path(deleted).filename().string()), 0u);
        // The three files left fill the entries 0 to 2, so the unused slot is the last one, and
        // its name is empty.
        EXPECT_STREQ(catalogue.Entry(3)->name, "");
    }
}

TEST(FindEntryPath, LooksUpTheCategoryOfTheTypeLetter) {
    Card card;
    card.Add("EVENT/20221130_120000_E.CDR");
    card.Add("DRIVE/20221130_110000_I.CDR");
    card.Add("PARK/20221130_140000_E.CDR");    // an event name among the parking files
    card.Add("PARK/20221130_150000_X.PDR");    // an unknown type letter
    card.Add("PARK/a/20221130_160000_P.PDR");  // one name in two sub-folders
    card.Add("PARK/b/20221130_160000_P.PDR");
    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    catalogue.BuildCatalogue(card.Selection());
    ASSERT_EQ(list.rows.size(), 6u);

    // Two parked files share a name. If the lookup went by name alone, both entries would give the
    // same path and this set would end with one element instead of two.
    std::set<std::string> parkedTwins;
    for (const CardListRow& row : list.rows) {
        const RecordingEntry entry = *catalogue.Entry(row.rowData);
        const std::string name = entry.name;
        const std::optional<std::string> path = catalogue.FindEntryPath(entry);
        if (name == "20221130_140000_E.CDR") {
            EXPECT_EQ(row.image, 0);         // shown as an event
            EXPECT_FALSE(path.has_value());  // and looked up among the event files
        } else if (name == "20221130_150000_X.PDR") {
            EXPECT_EQ(row.image, -1);
            EXPECT_FALSE(path.has_value());  // listed, but not playable
        } else if (name == "20221130_160000_P.PDR") {
            ASSERT_TRUE(path.has_value());
            parkedTwins.insert(*path);  // each entry finds its own file
        } else {
            ASSERT_TRUE(path.has_value()) << name;
            EXPECT_EQ(fs::path(*path).filename(), name);
        }
    }
    EXPECT_EQ(parkedTwins.size(), 2u);

    // With an event file of that name, the parked one plays the event file.
    Card second;
    second.Add("EVENT/20221130_140000_E.CDR");
    second.Add("PARK/20221130_140000_E.CDR");
    // The second card replaces the first: the event file becomes entry 0 and the parked file of
    // the same name entry 1. Entry 1 carries the letter E, so its path is searched among the event
    // files.
    catalogue.BuildCatalogue(second.Selection());
    const std::optional<std::string> found = catalogue.FindEntryPath(*catalogue.Entry(1));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, second.folder("EVENT/20221130_140000_E.CDR").string());
    // An empty name has no type letter, so there is no category to search and no path.
    EXPECT_FALSE(catalogue.FindEntryPath(Named("")).has_value());
}

TEST(CategoryButtons, FilterRangesAndPictures) {
    Card card;
    card.Add("EVENT/20221130_120000_E.CDR");
    card.Add("EVENT/20221130_120100_E.CDR");
    card.Add("DRIVE/20221130_110000_I.CDR");
    card.Add("PARK/20221130_130000_P.PDR");
    card.Add("PARK/20221130_130100_T.PDR");
    card.Add("PARK/20221130_130200_P.PDR");
    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    EXPECT_EQ(catalogue.ListFilter(), kFilterNone);
    EXPECT_EQ(catalogue.CategoryButton(), kHighlightNone);
    catalogue.BuildCatalogue(card.Selection());
    ASSERT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 2, 3, 6}));

    using Button = std::optional<CategoryHighlight>;
    // The steps form one sequence, and each starts from the filter and highlight left by the one
    // before. "highlighted" is the button to show as pressed, "restored" the one to show as normal
    // again; no value means that no button needs redrawing. For example, Driving after Event lists
    // entry 2, highlights Driving and restores Event.
    const struct {
        CategoryHighlight button;
        bool changed;
        std::vector<int> rows;  // entry numbers listed afterwards
        Button highlighted;
        Button restored;
        // The number of the category listed, 0 event, 1 driving, 2 parking, or kFilterAll. It is
        // kept apart from the highlight, and the two can differ after a rebuild.
        int filter;
        int highlight;
    } steps[] = {
        {kHighlightEvent, true, {0, 1}, kHighlightEvent, std::nullopt, 0, kHighlightEvent},
        {kHighlightEvent, false, {0, 1}, std::nullopt, std::nullopt, 0, kHighlightEvent},  // twice
        {kHighlightDriving, true, {2}, kHighlightDriving, kHighlightEvent, 1, kHighlightDriving},
        {kHighlightParking,
         true,
         {3, 4, 5},
         kHighlightParking,
         kHighlightDriving,
         2,
         kHighlightParking},
        {kHighlightAll,
         true,
         {0, 1, 2, 3, 4, 5},
         kHighlightAll,
         kHighlightParking,
         kFilterAll,
         kHighlightAll},
        {kHighlightEvent, true, {0, 1}, kHighlightEvent, kHighlightAll, 0, kHighlightEvent},
        {kHighlightNone, false, {0, 1}, std::nullopt, std::nullopt, 0, kHighlightEvent},  // none
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.button));
        // A press that changes nothing must not fill the list again, so the number of fills is
        // compared as well as the rows.
        const size_t fillsBefore = list.fills.size();
        const CategoryPress press = catalogue.PressCategoryButton(step.button);
        EXPECT_EQ(press.changed, step.changed);
        EXPECT_EQ(list.fills.size(), fillsBefore + (step.changed ? 1 : 0));
        EXPECT_EQ(list.RowData(), step.rows);
        EXPECT_EQ(press.highlighted, step.highlighted);
        EXPECT_EQ(press.restored, step.restored);
        EXPECT_EQ(catalogue.ListFilter(), step.filter);
        EXPECT_EQ(catalogue.CategoryButton(), step.highlight);
    }

    // End of an enumeration: "All" again; a scan without a card: no highlight.
    CategoryPress all = catalogue.HighlightAll();
    EXPECT_EQ(all.highlighted, Button(kHighlightAll));
    EXPECT_EQ(all.restored, Button(kHighlightEvent));
    EXPECT_FALSE(catalogue.HighlightAll().changed);
    CategoryPress none = catalogue.ClearCategoryHighlight();
    EXPECT_FALSE(none.highlighted.has_value());
    EXPECT_EQ(none.restored, Button(kHighlightAll));
    EXPECT_EQ(catalogue.CategoryButton(), kHighlightNone);
    EXPECT_FALSE(catalogue.ClearCategoryHighlight().changed);
}

TEST(CategoryButtons, BeforeTheFirstBuildEveryButtonListsNothing) {
    // Each button gets a fresh catalogue, since a press in a shared one would change the filter
    // that the next press starts from.
    for (const CategoryHighlight button :
         {kHighlightAll, kHighlightDriving, kHighlightEvent, kHighlightParking}) {
        RecordingListSink list;
        CardCatalogue catalogue(&list, FakeProbe());
        const CategoryPress press = catalogue.PressCategoryButton(button);
        EXPECT_TRUE(press.changed) << button;
        // The list is filled once, with no rows, so a press before any build still leaves the
        // display empty instead of untouched.
        ASSERT_EQ(list.fills.size(), 1u) << button;
        EXPECT_TRUE(list.rows.empty()) << button;
    }
}

TEST(CategoryButtons, PressingTheHighlightedButtonAfterARebuildKeepsItsHighlight) {
    Card card;
    card.Add("DRIVE/20221130_110000_I.CDR");
    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    catalogue.BuildCatalogue(card.Selection());
    catalogue.PressCategoryButton(kHighlightDriving);
    // The rebuild resets the filter but not the remembered highlight. The next press of Driving is
    // therefore a real change of filter on a button that is already highlighted, a case in which
    // old and new button are the same.
    catalogue.BuildCatalogue(card.Selection());  // the filter is "all" again
    const CategoryPress press = catalogue.PressCategoryButton(kHighlightDriving);
    EXPECT_TRUE(press.changed);
    EXPECT_TRUE(press.highlighted.has_value());
    EXPECT_FALSE(press.restored.has_value());  // would take the highlight away again
}

// The trips view: each trip's row (date, start-end, length and count, the event picture
// when it holds an event, the entry of its first listed recording) heads the rows of its
// recordings in time order; recordings in no trip follow. The category buttons and a
// rebuild keep the view, and the files view is as before.
TEST(TripsView, TripRowsHeadTheirRecordings) {
    Card card;
    card.Add("EVENT/20221130_120100_E.CDR");
    card.Add("DRIVE/20221130_120200_I.CDR");
    card.Add("DRIVE/20221130_120000_I.CDR");
    card.Add("DRIVE/clip.avi");
    card.Add("PARK/20221130_130000_P.PDR");
    RecordingListSink list;
    // The names and lengths make one unbroken drive: 12:00:00 + 60 s reaches 12:01:00, another 60
    // s reaches 12:02:00, and 45 s more end it at 12:02:45. The parked recording is nearly an hour
    // later and forms a second trip. "clip.avi" has no time in its name and joins none.
    CardCatalogue catalogue(&list, FakeProbe({{{"20221130_120100_E.CDR", 60},
                                               {"20221130_120200_I.CDR", 45},
                                               {"20221130_120000_I.CDR", 60},
                                               {"clip.avi", 10},
                                               {"20221130_130000_P.PDR", 60}}}));
    catalogue.SetListView(CardListView::Trips);  // before any build: nothing to list
    EXPECT_TRUE(list.fills.empty());
    catalogue.SetListView(CardListView::Files);
    catalogue.BuildCatalogue(card.Selection());
    // A copy, because the sink's rows change with the next fill. It serves at the end to show that
    // the files view comes back unchanged.
    const std::vector<CardListRow> files = list.rows;
    // The driving folder's order is the file system's; find the entries by name.
    const auto entryOf = [&](const std::string& name) {
        // Searches all entries and gives -1 for an unknown name, which no entry number can equal.
        for (int i = 0; i < catalogue.EntryTotal(); ++i) {
            if (catalogue.Entry(i)->name == name) {
                return i;
            }
        }
        return -1;
    };
    const int e1201 = entryOf("20221130_120100_E.CDR");
    const int i1200 = entryOf("20221130_120000_I.CDR");
    const int i1202 = entryOf("20221130_120200_I.CDR");
    const int clip = entryOf("clip.avi");
    const int p1300 = entryOf("20221130_130000_P.PDR");
    ASSERT_EQ(catalogue.Trips().size(), 2u);
    EXPECT_EQ(catalogue.TripEntries(0), (std::vector<int>{i1200, e1201, i1202}));
    EXPECT_EQ(catalogue.TripEntries(1), (std::vector<int>{p1300}));
    // A trip number past the last trip gives an empty list, not an error.
    EXPECT_TRUE(catalogue.TripEntries(2).empty());
    EXPECT_EQ(catalogue.TripOfEntry(e1201), 0);
    EXPECT_EQ(catalogue.TripOfEntry(p1300), 1);
    EXPECT_EQ(catalogue.TripOfEntry(clip), -1);
    // The files view tells each row's trip too.
    for (const CardListRow& row : files) {
        EXPECT_EQ(row.trip, catalogue.TripOfEntry(row.rowData)) << row.title;
        EXPECT_FALSE(row.tripHead);
    }

    catalogue.SetListView(CardListView::Trips);
    EXPECT_EQ(catalogue.ListView(), CardListView::Trips);
    // Each row holds title, length, image, entry number, trip number and whether it heads a trip.
    // The first length is the sum 60 + 60 + 45 = 165 s, shown as 02:45, with the number of
    // recordings after it. The end time drops its seconds, so 12:02:45 reads 12:02. The recording
    // in no trip keeps its full title and has trip -1.
    const std::vector<CardListRow> trips = {
        {"11/30 12:00-12:02", "02:45 \u00D73", 0, i1200, 0, true},
        {"    12:00:00", "01:00", 1, i1200, 0, false},
        {"    12:01:00", "01:00", 0, e1201, 0, false},
        {"    12:02:00", "00:45", 1, i1202, 0, false},
        {"11/30 13:00-13:01", "01:00 \u00D71", 2, p1300, 1, true},
        {"    13:00:00", "01:00", 2, p1300, 1, false},
        {"clip/.a/vi  ::", "00:10", -1, clip, -1, false},
    };
    EXPECT_EQ(list.rows, trips);

    // "Driving": the drive trip with its driving recordings only; "Event": with its event.
    catalogue.PressCategoryButton(kHighlightDriving);
    // The head row points to the first recording that is listed under the filter, so i1200 appears
    // twice, once for the trip and once for itself. The parking trip has no driving recording and
    // loses its head too. "clip.avi" is listed because it lies in the driving folder, although it
    // has no type letter.
    EXPECT_EQ(list.RowData(), (std::vector<int>{i1200, i1200, i1202, clip}));
    catalogue.PressCategoryButton(kHighlightEvent);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].title, "11/30 12:00-12:02");
    // With events only, the head moves to the event's entry, while its title still gives the time
    // of the whole trip.
    EXPECT_EQ(list.rows[0].rowData, e1201);
    EXPECT_EQ(list.rows[1].rowData, e1201);

    // A rebuild lists everything, still as trips; the files view is the list of before.
    catalogue.BuildCatalogue(card.Selection());
    EXPECT_EQ(list.rows, trips);
    const size_t fills = list.fills.size();
    catalogue.SetListView(CardListView::Trips);  // already: nothing happens
    EXPECT_EQ(list.fills.size(), fills);
    catalogue.SetListView(CardListView::Files);
    EXPECT_EQ(list.rows, files);
}

TEST(Limits, LongPathsAndNamesAreSkippedAndCounted) {
    Card card;
    const std::string eventFolder = card.root() + "EVENT/";
    // Sub-folder names that bring a file path to exactly `length` characters.
    const auto pathOfLength = [&](size_t length, const std::string& name) {
        std::string folder = eventFolder;
        // The length asked for has to exceed folder and name together; the subtraction is unsigned
        // and would wrap to a huge number otherwise. What remains is filled with sub-folders, each
        // counted with its slash.
        size_t remaining = length - folder.size() - name.size();
        while (remaining > 0) {
            size_t segment = std::min<size_t>(remaining, 61);
            // A remainder of 1 would leave a slash without a folder name. With 62 characters to
            // fill, a segment of 61 would do that, so 60 is taken and the last 2 become "d/".
            if (remaining - segment == 1) {
                --segment;  // leave room for one more "d/"
            }
            folder += std::string(segment - 1, 'd') + "/";
            remaining -= segment;
        }
        return folder + name;
    };
    const std::string at255 = pathOfLength(255, "20221130_120000_E.CDR");
    const std::string at256 = pathOfLength(256, "20221130_120100_E.CDR");
    ASSERT_EQ(at255.size(), 255u);
    ASSERT_EQ(at256.size(), 256u);
    // Add takes a path relative to the card, so the root is cut off again. The limit applies to
    // the full path, which is why the lengths were computed with the root included.
    card.Add(at255.substr(card.root().size()));
    card.Add(at256.substr(card.root().size()));
    // The part before the filler is 18 characters long, so 21 and 22 more give names of 39 and 40
    // characters, one on each side of the limit.
    const std::string name39 = "20221130_120200_E_" + std::string(21, 'n');
    const std::string name40 = "20221130_120300_E_" + std::string(22, 'n');
    ASSERT_EQ(name39.size(), 39u);
    ASSERT_EQ(name40.size(), 40u);
    card.Add("EVENT/" + name39);
    card.Add("PARK/" + name40);

    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    const BuildOutcome outcome = catalogue.BuildCatalogue(card.Selection());
    // One file is skipped for its path of 256 characters and one for its name of 40. Each has a
    // neighbour one character shorter that is accepted.
    EXPECT_EQ(outcome.skippedFiles, 2);
    std::vector<std::string> events = catalogue.CategoryPaths(RecordingCategory::Event);
    // The catalogue orders by file name and this comparison by full path, so both lists are sorted
    // the same way; only which files were kept matters here.
    std::sort(events.begin(), events.end());
    std::vector<std::string> expected = {at255, eventFolder + name39};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(catalogue.CategoryPaths(RecordingCategory::Parking).empty());
    EXPECT_EQ(list.rows.size(), 2u);
}

TEST(Limits, AtMost5000FilesPerCategory) {
    Card card;
    card.Folder("DRIVE");
    card.Folder("EVENT");
    const fs::path drive = card.folder("DRIVE");
    const fs::path event = card.folder("EVENT");
    for (int i = 0; i < 5003; ++i) {
        char name[32];
        // The number is not a real time of day, but its zero padding makes name order equal number
        // order, so the files that should be kept can be told in advance: 000000 to 004999.
        std::snprintf(name, sizeof name, "20221130_%06d_I.CDR", i);
        std::ofstream(drive / name).put('x');
    }
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "20221130_%06d_E.CDR", i);
        std::ofstream(event / name).put('x');
    }
    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    const BuildOutcome outcome = catalogue.BuildCatalogue(card.Selection());
    EXPECT_TRUE(outcome.listed);
    // The driving folder is 3 files over the limit, and the event folder meets it exactly and
    // loses none. The limit holds for each category by itself, so 10000 entries fit in all.
    EXPECT_EQ(outcome.skippedFiles, 3);
    EXPECT_EQ(catalogue.CategoryCounts(), (std::array<int, 3>{5000, 5000, 0}));
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 5000, 10000, 10000}));
    EXPECT_EQ(list.rows.size(), 10000u);
    // The slots go to the first 5000 names, whatever order the folder lists them in.
    const std::vector<std::string> driving = catalogue.CategoryPaths(RecordingCategory::Driving);
    ASSERT_EQ(driving.size(), 5000u);
    EXPECT_EQ(fs::path(driving.front()).filename(), "20221130_000000_I.CDR");
    EXPECT_EQ(fs::path(driving.back()).filename(), "20221130_004999_I.CDR");
}

TEST(Build, EmptyCardAndNoCard) {
    Card full;
    full.Add("EVENT/20221130_120000_E.CDR");
    Card empty;
    empty.Folder("EVENT");
    empty.Folder("DRIVE");

    RecordingListSink list;
    CardCatalogue catalogue(&list, FakeProbe());
    catalogue.BuildCatalogue(full.Selection());
    // The filter is moved off "all" first, so that the press after the empty build can show that
    // even a build without files resets it.
    catalogue.PressCategoryButton(kHighlightEvent);
    ASSERT_EQ(list.rows.size(), 1u);

    // A card without files: an empty catalogue and list; the buttons list nothing.
    const BuildOutcome outcome = catalogue.BuildCatalogue(empty.Selection());
    // For a card without files "listed" is false, unlike the build without a card further down,
    // although both leave an empty list.
    EXPECT_FALSE(outcome.listed);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(catalogue.EntryTotal(), 0);
    EXPECT_EQ(catalogue.ListedCount(), 0);
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(catalogue.PressCategoryButton(kHighlightEvent).changed);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_FALSE(catalogue.Entry(0).has_value());

    // No card counted: the list is emptied, the result is true.
    catalogue.BuildCatalogue(full.Selection());
    CardSelection none = full.Selection();
    none.cardCount = 0;
    EXPECT_TRUE(catalogue.BuildCatalogue(none).listed);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(catalogue.EntryTotal(), 0);
}

TEST(Build, ChannelsOfAnEntryAreKeptUntilTheNextBuild) {
    Card card;
    card.Add("EVENT/20221130_120000_E.CDR");
    // A catalogue may be built without a list to fill; entries and channels work as usual.
    CardCatalogue catalogue(nullptr, FakeProbe());
    catalogue.BuildCatalogue(card.Selection());
    EXPECT_EQ(catalogue.EntryChannels(0)->slot[0], 0);
    ChannelInfo info;
    info.slot[0] = info.slot[2] = 1;
    catalogue.StoreEntryChannels(0, info);
    catalogue.StoreEntryChannels(7, info);  // no such entry: ignored
    EXPECT_EQ(catalogue.EntryChannels(0)->slot[2], 1);
    EXPECT_FALSE(catalogue.EntryChannels(7).has_value());
    catalogue.BuildCatalogue(card.Selection());
    EXPECT_EQ(catalogue.EntryChannels(0)->slot[2], 0);  // zero-filled again
}

// Two builds at once: the second waits until the first has published its catalogue.
TEST(Build, ASecondBuildWaitsForTheFirst) {
    Card first;
    first.Add("EVENT/20221130_120000_E.CDR");
    first.Add("EVENT/20221130_120100_E.CDR");
    Card second;
    second.Add("PARK/20221130_130000_P.PDR");

    // The probe runs on whichever thread is building, and this thread reads the log while both
    // builds are pending, so access is locked until the threads are joined.
    std::mutex logLock;
    std::vector<std::string> probed;  // guarded by logLock
    std::atomic<bool> firstInside{false};
    std::atomic<bool> release{false};
    CatalogueOptions options;
    options.probe = [&](const std::string& path, int& s, int&) {
        s = 1;
        {
            std::lock_guard lock(logLock);
            probed.push_back(fs::path(path).filename().string());
        }
        // exchange returns the old value, so only the first probe of the first card waits here.
        // Its second file and the second card pass straight through.
        if (path.find(first.root()) == 0 && !firstInside.exchange(true)) {
            while (!release) {
                std::this_thread::yield();
            }
        }
    };
    RecordingListSink list;
    CardCatalogue catalogue(&list, options);

    std::thread a([&] { catalogue.BuildCatalogue(first.Selection()); });
    // The first build has to be inside its probe before the second thread starts; otherwise the
    // second could get the turn first and the order checked below would be a matter of luck.
    while (!firstInside) {
        std::this_thread::yield();
    }
    std::thread b([&] { catalogue.BuildCatalogue(second.Selection()); });
    // Waits until the second build is counted as waiting. Without this the check below could pass
    // simply because that thread had not yet run.
    while (catalogue.BuildsWaiting() != 1) {
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(logLock);
        // EXPECT instead of ASSERT, because ASSERT would leave the function with both threads
        // still joinable, and destroying a joinable std::thread ends the program.
        EXPECT_EQ(probed.size(), 1u);  // the second build has not begun
    }
    release = true;
    a.join();
    b.join();
    // Two files of the first card and one of the second. The threads are joined by now, so the log
    // can be read without its lock.
    ASSERT_EQ(probed.size(), 3u);
    EXPECT_EQ(probed[2], "20221130_130000_P.PDR");  // after both files of the first card
    EXPECT_EQ(list.fills.size(), 2u);
    EXPECT_EQ(catalogue.EntryTotal(), 1);  // the second card's catalogue is the one left
    EXPECT_EQ(catalogue.CategoryBounds(), (std::array<int, 4>{0, 0, 0, 1}));
}

// A category button pressed while a build runs filters the old catalogue; the finished
// build then lists everything with the filter "all", so the button works again.
TEST(Build, AButtonPressedDuringABuildIsOverriddenByItsResult) {
    Card card;
    card.Add("EVENT/20221130_120000_E.CDR");
    card.Add("DRIVE/20221130_110000_I.CDR");
    // "hold" is off during the first build, which has to finish normally. Once it is on, exchange
    // on "held" makes just one probe of the second build wait for "release".
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    CatalogueOptions options;
    options.probe = [&](const std::string&, int& s, int&) {
        s = 1;
        if (hold && !held.exchange(true)) {
            while (!release) {
                std::this_thread::yield();
            }
        }
    };
    RecordingListSink list;
    CardCatalogue catalogue(&list, options);
    catalogue.BuildCatalogue(card.Selection());
    // Added between the two builds, so the old catalogue has two entries and the new one three.
    // This tells which of them a button press has filtered.
    card.Add("DRIVE/20221130_110100_I.CDR");
    hold = true;
    std::thread build([&] { catalogue.BuildCatalogue(card.Selection()); });
    while (!held) {
        std::this_thread::yield();
    }
    // The press has to return while the build is held in its probe, since "release" is set only
    // afterwards. If buttons waited for a running build, this test would never end.
    EXPECT_TRUE(catalogue.PressCategoryButton(kHighlightDriving).changed);
    EXPECT_EQ(list.RowData(), (std::vector<int>{1}));  // the old catalogue's driving row
    release = true;
    build.join();
    EXPECT_EQ(catalogue.ListFilter(), kFilterAll);
    EXPECT_EQ(list.RowData(), (std::vector<int>{0, 1, 2}));
    // Driving was pressed before, but the build set the filter back to "all", so the same button
    // changes the list again and now finds both driving files.
    EXPECT_TRUE(catalogue.PressCategoryButton(kHighlightDriving).changed);
    EXPECT_EQ(list.RowData(), (std::vector<int>{1, 2}));
}

TEST(Build, AStoppedBuildChangesNothing) {
    Card kept;
    kept.Add("DRIVE/20221130_110000_I.CDR");
    Card cut;
    cut.Add("EVENT/20221130_120000_E.CDR");
    cut.Add("EVENT/20221130_120100_E.CDR");
    std::stop_source stop;
    CatalogueOptions options;
    options.probe = [&](const std::string& path, int& s, int&) {
        s = 1;
        // Only files of the second card trigger the stop, so the first build completes and leaves
        // a catalogue to compare with. The request comes at the first of two files, while the
        // build still has work to do.
        if (path.find(cut.root()) == 0) {
            stop.request_stop();  // the owner tears down during the build
        }
    };
    RecordingListSink list;
    CardCatalogue catalogue(&list, options);
    catalogue.BuildCatalogue(kept.Selection());
    catalogue.PressCategoryButton(kHighlightDriving);
    const BuildOutcome outcome = catalogue.BuildCatalogue(cut.Selection(), stop.get_token());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(catalogue.EntryTotal(), 1);
    EXPECT_STREQ(catalogue.Entry(0)->name, "20221130_110000_I.CDR");
    EXPECT_EQ(list.fills.size(), 2u);  // the build and the button; nothing from the cut one
    // The filter is still driving, so a stopped build leaves the user's choice alone as well as
    // the entries and the list.
    EXPECT_EQ(catalogue.ListFilter(), 1);

    // A build asked to stop while it waits for its turn gives up at once.
    std::stop_source already;
    already.request_stop();
    // The token is already stopped when the build starts, so it reports "stopped" without
    // replacing the catalogue, even for a card that was built without trouble before.
    EXPECT_TRUE(catalogue.BuildCatalogue(kept.Selection(), already.get_token()).stopped);
}

}  // namespace
}  // namespace kestro
