/*
 * Turns the folders of a card into a sorted list that can be filtered. BuildCatalogue runs the
 * CatalogueBuilder steps in a fixed order (enumerate, allocate, fill, find trips), because each
 * one reads what the step before it left behind, and then swaps the finished data in. Every fill
 * of the list takes m_listLock, makes its rows under m_dataLock, releases that and only then calls
 * the sink, so readers do not wait for the panel. Bounds, trips and rows all refer to entries by
 * their index in m_entries, where unnamed entries stay as gaps.
 */
#include "catalogue/catalogue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace kestro {
namespace {

// The length is bounded by the array, so a name without a terminator is not read past its end. The
// view points into `entry` and is valid only as long as that is.
std::string_view EntryName(const RecordingEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, sizeof entry.name));
}

std::string_view LastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDirectoryEntry(const dirent& entry, const std::string& path) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_UNKNOWN) {
        return false;  // symbolic links are not followed: no walk can loop
    }
    // Some file systems do not report a type, so the file itself is asked. lstat keeps links
    // unfollowed here too, and a failure counts as "not a directory".
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Null for kHighlightNone, which has no row in the table; callers take that as "no button to
// restore".
const CategoryButtonInfo* ButtonByHighlight(int highlight) {
    for (const CategoryButtonInfo& info : kCategoryButtons) {
        if (info.highlight == highlight) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

// ---- Names and titles -------------------------------------------------------------------

char EntryTypeLetter(const RecordingEntry& entry) {
    // In "20221130_120000_E.CDR" the date fills positions 0 to 7, the time 9 to 14, and the letter
    // stands at 16.
    const std::string_view name = EntryName(entry);
    return name.size() > 16 ? name[16] : 0;
}

std::optional<RecordingCategory> CategoryOfTypeLetter(char letter) {
    switch (letter) {
        case 'E':
            return RecordingCategory::Event;
        case 'I':
            return RecordingCategory::Driving;
        case 'P':
        case 'T':
            return RecordingCategory::Parking;
        default:
            return std::nullopt;
    }
}

int RowImageOfTypeLetter(char letter) {
    const std::optional<RecordingCategory> category = CategoryOfTypeLetter(letter);
    // The cast relies on the category values being the same numbers as the row images.
    return category ? static_cast<int>(*category) : -1;
}

std::string FormatEntryTitle(const RecordingEntry& entry) {
    const std::string_view name = EntryName(entry);
    std::string date(name.substr(0, std::min<size_t>(8, name.size())));
    // substr throws when its start lies beyond the end, so the time is taken only when the name
    // reaches position 9.
    std::string time = name.size() >= 10 ? std::string(name.substr(9, 6)) : std::string();
    const auto insertAt = [](std::string& text, size_t at, char c) {
        text.insert(std::min(at, text.size()), 1, c);
    };
    // Each second position counts the separator already inserted: "20221130" becomes "2022/1130",
    // then "2022/11/30". Positions are clamped to the text's end, so a short name such as "ab"
    // gives "ab//  ::" instead of an exception.
    insertAt(date, 4, '/');
    insertAt(date, 7, '/');
    insertAt(time, 2, ':');
    insertAt(time, 5, ':');
    return date + "  " + time;
}

std::string FormatPlayingTime(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// ---- One build ----------------------------------------------------------------------------

CatalogueBuilder::CatalogueBuilder(CardSelection card, FileAttributeSource attributes,
                                   DurationProbe probe, std::stop_token stop)
    : m_card(std::move(card)),
      m_attributes(std::move(attributes)),
      m_probe(std::move(probe)),
      m_stop(std::move(stop)) {}

std::string CatalogueBuilder::CategoryFolder(RecordingCategory category) const {
    int folder = kFolderEvent;
    switch (category) {
        case RecordingCategory::Event:
            folder = kFolderEvent;
            break;
        case RecordingCategory::Driving:
            // Any value other than kFolderNormal selects kFolderDrive. If that folder does not
            // exist, Walk cannot open it and the category stays empty.
            folder = m_card.drivingFolder == kFolderNormal ? kFolderNormal : kFolderDrive;
            break;
        case RecordingCategory::Parking:
            folder = kFolderPark;
            break;
    }
    return JoinPath(m_card.driveRoot, CardFolderNames[folder]);
}

int CatalogueBuilder::EnumerateCategory(RecordingCategory category) {
    const int c = static_cast<int>(category);
    std::vector<std::string>& paths = m_data.m_categoryPaths[c];
    // Walk only appends, so a repeated enumeration has to start from an empty list.
    paths.clear();
    m_enumIndex = 0;
    if (!m_card.driveRoot.empty()) {
        Walk(CategoryFolder(category), paths);
    }
    // The file system's order is the camera's write order only on the camera's own card; a
    // copy on another file system lists in hash or creation order. File names are the
    // recording times, so ordering by name (then by full path, for equal names in different
    // sub-folders) gives the camera's order wherever the card lives. The slots go to the
    // first paths of that order.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        const std::string_view nameA = LastComponent(a);
        const std::string_view nameB = LastComponent(b);
        return nameA != nameB ? nameA < nameB : a < b;
    });
    // Cutting must follow the sort, or the directory order would decide which files are lost. With
    // 5003 paths, 3 are added to the skipped count and the last three in name order are dropped.
    if (paths.size() > static_cast<size_t>(kMaxPathsPerCategory)) {
        m_skippedFiles += static_cast<int>(paths.size()) - kMaxPathsPerCategory;
        paths.resize(kMaxPathsPerCategory);
    }
    m_enumIndex = static_cast<int>(paths.size());
    m_data.m_categoryCount[c] = m_enumIndex;
    return m_enumIndex;
}

void CatalogueBuilder::Walk(const std::string& folder, std::vector<std::string>& paths) {
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
        return;  // an unreadable folder contributes nothing
    }
    // The directory stays open while its sub-folders are walked, so each level of depth holds one
    // more handle. DirHandle closes it on every way out.
    while (const dirent* entry = readdir(dir.get())) {
        // A stop leaves `paths` incomplete. BuildCatalogue checks Stopped() after the enumeration
        // and throws the partial result away.
        if (Stopped()) {
            return;
        }
        const std::string_view name = entry->d_name;
        std::string path = folder + "/";
        path += name;
        if (IsDirectoryEntry(*entry, path)) {
            // Keeps out "." and "..", which would make the recursion endless, and with them every
            // hidden folder. Files whose names start with a dot are not affected.
            if (name.front() != '.') {
                Walk(path, paths);  // at the point where it is met
            }
            continue;
        }
        // Both limits are inclusive and count bytes: a name of 39 bytes passes, one of 40 is
        // skipped, and a non-ASCII character can use up several.
        if (name.size() > static_cast<size_t>(kMaxNameLength) ||
            path.size() > static_cast<size_t>(kMaxPathLength)) {
            ++m_skippedFiles;
            continue;
        }
        paths.push_back(std::move(path));  // the slot limit applies once the paths are ordered
    }
}

// The slot advances with every turn, the entry only when the file could be examined. With count 3,
// firstPath 0 and firstEntry 10, and the second file gone, slots 0 and 2 land in entries 10 and
// 11, while entry 12 keeps its zeroed state and empty name. Entries therefore need pathIndex to
// get back to their slot.
void CatalogueBuilder::FillEntries(RecordingCategory category, int count, int firstPath,
                                   int firstEntry) {
    const std::vector<std::string>& paths = m_data.m_categoryPaths[static_cast<int>(category)];
    int entryIndex = firstEntry;
    for (int i = 0; i < count; ++i) {
        if (Stopped()) {
            return;
        }
        const int slot = firstPath + i;
        if (slot < 0 || slot >= static_cast<int>(paths.size()) ||
            entryIndex >= static_cast<int>(m_data.m_entries.size())) {
            return;
        }
        const std::string& path = paths[slot];
        const std::optional<FileAttributeData> data = m_attributes(path);
        if (!data) {
            continue;  // gone since the enumeration: later entries move up
        }
        RecordingEntry& entry = m_data.m_entries[entryIndex];
        // Only the low 32 bits are kept, so a file of 4294967301 bytes is stored as 5.
        entry.sizeLow = static_cast<uint32_t>(data->size & 0xFFFFFFFFu);
        const std::string_view name = LastComponent(path);
        // A file with ".tmp" anywhere in its name uses up an entry but gets no name. The empty
        // name is the mark by which the row makers, the trip grouping and the path lookup pass
        // over an entry.
        if (name.find(".tmp") == std::string_view::npos) {
            const size_t length = std::min(name.size(), sizeof entry.name - 1);
            std::memcpy(entry.name, name.data(), length);
            entry.name[length] = '\0';
            entry.pathIndex = slot;
            // An empty std::function throws when called; without a probe the playing time and
            // frame count stay zero.
            if (m_probe) {
                m_probe(path, entry.durationSec, entry.frameCount);
            }
        }
        ++entryIndex;
    }
}

bool CatalogueBuilder::AllocateEntries() {
    const int total =
        m_data.m_categoryCount[0] + m_data.m_categoryCount[1] + m_data.m_categoryCount[2];
    m_data.m_entryTotal = total;
    try {
        // Both vectors get the same size because one index addresses them together. If either
        // allocation fails both are emptied, but m_entryTotal keeps its value until publishEmpty
        // resets it.
        m_data.m_entries.assign(total, RecordingEntry{});
        m_data.m_entryInfo.assign(total, ChannelInfo{});
    } catch (const std::bad_alloc&) {
        m_data.m_entries.clear();
        m_data.m_entryInfo.clear();
        return false;
    }
    return true;
}

void CatalogueBuilder::FillAllEntries() {
    m_data.m_listedCount = 0;
    m_data.m_categoryBounds[0] = 0;
    for (int c = 0; c < kCategoryCount; ++c) {
        const int count = m_data.m_categoryCount[c];
        // Each category starts at its bound, whatever the one before really filled. Counts of 3, 2
        // and 4 give the bounds 0, 3, 5, 9; if an event file has vanished, entry 2 stays unnamed
        // and driving still begins at 3.
        FillEntries(static_cast<RecordingCategory>(c), count, 0, m_data.m_listedCount);
        // The bounds count path slots, not the entries that received a name.
        m_data.m_listedCount += count;
        m_data.m_categoryBounds[c + 1] = m_data.m_listedCount;
    }
}

void CatalogueBuilder::FindTrips() {
    try {
        // Needs the filled entries, since the grouping reads their names and playing times.
        m_data.m_trips = IndexTrips(m_data.m_entries);
    } catch (const std::bad_alloc&) {
        m_data.m_trips = {};  // the list still works, without trips
    }
}

// ---- The catalogue ------------------------------------------------------------------------

CardCatalogue::CardCatalogue(CardListSink* sink, CatalogueOptions options)
    : m_options(std::move(options)), m_sink(sink) {}

void CardCatalogue::AttachSink(CardListSink* sink) {
    // Waits for a fill in progress, so the previous sink gets no further calls from the catalogue
    // once this returns.
    std::lock_guard lock(m_listLock);
    m_sink = sink;
}

BuildOutcome CardCatalogue::BuildCatalogue(const CardSelection& card, std::stop_token stop) {
    BuildOutcome outcome;
    {
        std::unique_lock lock(m_buildLock);
        ++m_buildsWaiting;
        // The wait releases the lock, which lets BuildsWaiting() see this build. It returns the
        // condition's value, so false means that the stop came while another build was still
        // running.
        const bool turn = m_buildIdle.wait(lock, stop, [this] { return !m_building; });
        --m_buildsWaiting;
        if (!turn) {
            outcome.stopped = true;
            return outcome;
        }
        m_building = true;
    }
    // Gives the turn back on every return and on an exception; otherwise later builds would wait
    // forever. It is declared before the builder, so it is destroyed after it, once publishing is
    // over. The lock is released before the notification so that a woken build can take it at
    // once.
    struct EndOfTurn {
        CardCatalogue& self;
        ~EndOfTurn() {
            {
                std::lock_guard lock(self.m_buildLock);
                self.m_building = false;
            }
            self.m_buildIdle.notify_all();
        }
    } endOfTurn{*this};

    CatalogueBuilder builder(card, m_options.attributes, m_options.probe, stop);
    // Keeps the category paths and counts of the enumeration and empties all that depends on
    // entries. The builder's data is moved out, so the builder must not be used afterwards.
    const auto publishEmpty = [&] {
        CatalogueData empty = std::move(builder.Data());
        empty.m_entries.clear();
        empty.m_entryInfo.clear();
        empty.m_entryTotal = 0;
        empty.m_listedCount = 0;
        empty.m_categoryBounds = {0, 0, 0, 0};
        empty.m_trips = {};
        PublishAndListAll(std::move(empty));
    };

    // Without a card the empty list is the complete result, so `listed` is true. A card without
    // files, or a failed allocation, publishes an equally empty list further down but leaves
    // `listed` false.
    if (card.cardCount == 0) {
        publishEmpty();
        outcome.listed = true;
        return outcome;
    }
    for (int c = 0; c < kCategoryCount; ++c) {
        builder.EnumerateCategory(static_cast<RecordingCategory>(c));
    }
    // Taken before the stop check, so a stopped build also reports what it had skipped by then.
    // The later steps add nothing to this count.
    outcome.skippedFiles = builder.SkippedFiles();
    if (builder.Stopped()) {
        outcome.stopped = true;
        return outcome;
    }
    const std::array<int, kCategoryCount>& counts = builder.Data().m_categoryCount;
    if (counts[0] + counts[1] + counts[2] == 0 || !builder.AllocateEntries()) {
        publishEmpty();
        return outcome;
    }
    builder.FillAllEntries();
    builder.FindTrips();
    // FillEntries returns early on a stop and leaves the remaining entries unnamed, so publishing
    // now would show a partial card. From here on a stop request no longer has any effect.
    if (builder.Stopped()) {
        outcome.stopped = true;
        return outcome;
    }
    PublishAndListAll(std::move(builder.Data()));
    outcome.listed = true;
    return outcome;
}

int CardCatalogue::BuildsWaiting() const {
    std::lock_guard lock(m_buildLock);
    return m_buildsWaiting;
}

void CardCatalogue::PublishAndListAll(CatalogueData data) {
    // One step for the list: a category button pressed meanwhile sees either the old
    // catalogue with its filter or the new one listed in full.
    std::lock_guard listLock(m_listLock);
    std::vector<CardListRow> rows;
    {
        std::lock_guard lock(m_dataLock);
        // Data, filter and rows change under one hold of m_dataLock, so the rows match the
        // catalogue that readers see. The view is left as it was.
        m_data = std::move(data);
        m_listFilter = kFilterAll;
        rows = RowsLocked(0, m_data.m_listedCount);
    }
    DeliverRowsLocked(rows);
}

std::vector<CardListRow> CardCatalogue::RowsLocked(int from, int to) const {
    return m_listView == CardListView::Trips ? TripRowsLocked(from, to) : FileRowsLocked(from, to);
}

std::vector<CardListRow> CardCatalogue::FileRowsLocked(int from, int to) const {
    std::vector<CardListRow> rows;
    // The clamping also covers the bounds before the first build: -1 to -1 becomes 0 to -1, and
    // the loop does not run.
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(m_data.m_entries.size()));
    const std::vector<int>& entryTrip = m_data.m_trips.entryTrip;
    for (int i = from; i < to; ++i) {
        const RecordingEntry& entry = m_data.m_entries[i];
        if (entry.name[0] == '\0') {
            continue;
        }
        // entryTrip is empty when FindTrips ran out of memory; every row then belongs to no trip.
        const int trip = i < static_cast<int>(entryTrip.size()) ? entryTrip[i] : -1;
        rows.push_back({FormatEntryTitle(entry), FormatPlayingTime(entry.durationSec),
                        RowImageOfTypeLetter(EntryTypeLetter(entry)), i, trip, false});
    }
    return rows;
}

// Goes through the trips in order and shows only those with a listed entry in the range. If a trip
// holds entries 1 and 7 and the range is 0 to 3, its heading carries entry 1 and only that
// recording follows, while the heading's length and number still describe the whole trip.
std::vector<CardListRow> CardCatalogue::TripRowsLocked(int from, int to) const {
    std::vector<CardListRow> rows;
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(m_data.m_entries.size()));
    const auto listed = [&](int entry) {
        return entry >= from && entry < to && m_data.m_entries[entry].name[0] != '\0';
    };
    const std::vector<Trip>& trips = m_data.m_trips.trips;
    for (size_t t = 0; t < trips.size(); ++t) {
        const Trip& trip = trips[t];
        const auto first = std::find_if(trip.entries.begin(), trip.entries.end(), listed);
        if (first == trip.entries.end()) {
            continue;
        }
        // The trip's picture is its category's, the event picture when it holds an event.
        const int image = trip.category == TripCategory::Park ? 2 : trip.eventCount > 0 ? 0 : 1;
        rows.push_back({FormatTripRowTitle(trip), FormatTripRowLength(trip), image, *first,
                        static_cast<int>(t), true});
        for (auto it = first; it != trip.entries.end(); ++it) {
            if (!listed(*it)) {
                continue;
            }
            const RecordingEntry& entry = m_data.m_entries[*it];
            // Below its trip a recording shows its time, indented.
            std::string title = FormatEntryTitle(entry);
            // FormatEntryTitle separates date and time with two spaces, so "2022/11/30  12:00:00"
            // is cut to "12:00:00" before the indent is added.
            const size_t time = title.find("  ");
            title = "    " + (time == std::string::npos ? title : title.substr(time + 2));
            rows.push_back({std::move(title), FormatPlayingTime(entry.durationSec),
                            RowImageOfTypeLetter(EntryTypeLetter(entry)), *it, static_cast<int>(t),
                            false});
        }
    }
    // Recordings that belong to no trip (no date and time in the name, an unknown type
    // letter) are still listed, as in the files view.
    const std::vector<int>& entryTrip = m_data.m_trips.entryTrip;
    for (int i = from; i < to; ++i) {
        if (listed(i) && (i >= static_cast<int>(entryTrip.size()) || entryTrip[i] < 0)) {
            const RecordingEntry& entry = m_data.m_entries[i];
            rows.push_back({FormatEntryTitle(entry), FormatPlayingTime(entry.durationSec),
                            RowImageOfTypeLetter(EntryTypeLetter(entry)), i, -1, false});
        }
    }
    return rows;
}

// Ranges are half open, the end being the first index not listed. The cases 0 to 2 are the
// category values, which also index the bounds; kFilterNone falls to the default and lists
// nothing.
std::pair<int, int> CardCatalogue::FilterRangeLocked(int filter) const {
    const std::array<int, 4>& b = m_data.m_categoryBounds;
    switch (filter) {
        case kFilterAll:
            return {0, m_data.m_listedCount};
        case 0:
            return {b[0], b[1]};
        case 1:
            return {b[1], b[2]};
        case 2:
            return {b[2], b[3]};
        default:
            return {0, 0};
    }
}

void CardCatalogue::SetListView(CardListView view) {
    std::lock_guard listLock(m_listLock);
    std::vector<CardListRow> rows;
    {
        std::lock_guard lock(m_dataLock);
        if (m_listView == view) {
            return;
        }
        m_listView = view;
        // The view has been stored already, so the first build will list in it.
        if (m_listFilter == kFilterNone) {
            return;  // nothing listed yet
        }
        const auto [from, to] = FilterRangeLocked(m_listFilter);
        rows = RowsLocked(from, to);
    }
    DeliverRowsLocked(rows);
}

CardListView CardCatalogue::ListView() const {
    std::lock_guard lock(m_dataLock);
    return m_listView;
}

// Leaves m_listFilter alone: a later change of view lists the filter's range again, not the range
// given here.
void CardCatalogue::FillCardList(int from, int to) {
    std::lock_guard listLock(m_listLock);
    std::vector<CardListRow> rows;
    {
        std::lock_guard dataLock(m_dataLock);
        rows = RowsLocked(from, to);
    }
    DeliverRowsLocked(rows);
}

// The sink is called while m_listLock is held, so it must not call back into a method that fills
// the list, as that would deadlock. Reading methods such as Entry() need only m_dataLock and can
// be used.
void CardCatalogue::DeliverRowsLocked(const std::vector<CardListRow>& rows) {
    if (!m_sink) {
        return;
    }
    m_sink->BeginUpdate();
    m_sink->Clear();
    for (const CardListRow& row : rows) {
        m_sink->AppendRow(row);
    }
    m_sink->EndUpdate();
}

std::optional<std::string> CardCatalogue::FindEntryPath(const RecordingEntry& entry) const {
    // The type letter alone chooses the list to search; the other two categories are not tried.
    const std::optional<RecordingCategory> category = CategoryOfTypeLetter(EntryTypeLetter(entry));
    const std::string_view name = EntryName(entry);
    if (!category || name.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(m_dataLock);
    const std::vector<std::string>& paths = m_data.m_categoryPaths[static_cast<int>(*category)];
    const int count =
        std::min<int>(m_data.m_categoryCount[static_cast<int>(*category)], paths.size());
    // Its own slot first: two files of one name in different sub-folders stay apart.
    if (entry.pathIndex >= 0 && entry.pathIndex < count &&
        LastComponent(paths[entry.pathIndex]) == name) {
        return paths[entry.pathIndex];
    }
    for (int i = 0; i < count; ++i) {
        if (LastComponent(paths[i]) == name) {
            return paths[i];
        }
    }
    return std::nullopt;
}

// ---- Category buttons ---------------------------------------------------------------------

CategoryPress CardCatalogue::PressCategoryButton(CategoryHighlight highlight) {
    CategoryPress press;
    const CategoryButtonInfo* button = ButtonByHighlight(highlight);
    if (!button) {
        return press;
    }
    // The range and its rows are taken together, so a build that publishes meanwhile
    // cannot slip between them.
    std::lock_guard listLock(m_listLock);
    std::vector<CardListRow> rows;
    {
        std::lock_guard lock(m_dataLock);
        // Compares the filter, not the highlight. Right after a build the filter is kFilterAll, so
        // pressing "All" changes nothing here; HighlightAll moves the highlight in that case.
        if (m_listFilter == button->filter) {
            return press;
        }
        m_listFilter = button->filter;
        const auto [from, to] = FilterRangeLocked(button->filter);
        rows = RowsLocked(from, to);
    }
    DeliverRowsLocked(rows);
    press.changed = true;
    press.highlighted = button->highlight;
    // Going from driving to event gives highlighted = event and restored = driving. When the
    // pressed button is already the highlighted one, `restored` stays empty; the window restores
    // after it highlights, so naming it would undo the highlight.
    if (m_categoryButton != button->highlight) {
        if (const CategoryButtonInfo* previous = ButtonByHighlight(m_categoryButton)) {
            press.restored = previous->highlight;
        }
    }
    m_categoryButton = button->highlight;
    return press;
}

// Moves only the highlight. The filter and the rows were already set when the build published.
CategoryPress CardCatalogue::HighlightAll() {
    CategoryPress press;
    if (m_categoryButton == kHighlightAll) {
        return press;
    }
    press.changed = true;
    press.highlighted = kHighlightAll;
    if (const CategoryButtonInfo* previous = ButtonByHighlight(m_categoryButton)) {
        press.restored = previous->highlight;
    }
    m_categoryButton = kHighlightAll;
    return press;
}

// The list and its filter stay as they are; only the highlight goes.
CategoryPress CardCatalogue::ClearCategoryHighlight() {
    CategoryPress press;
    if (const CategoryButtonInfo* previous = ButtonByHighlight(m_categoryButton)) {
        press.changed = true;
        press.restored = previous->highlight;
    }
    m_categoryButton = kHighlightNone;
    return press;
}

// ---- Reading ------------------------------------------------------------------------------

int CardCatalogue::ListFilter() const {
    std::lock_guard lock(m_dataLock);
    return m_listFilter;
}

int CardCatalogue::EntryTotal() const {
    std::lock_guard lock(m_dataLock);
    return m_data.m_entryTotal;
}

int CardCatalogue::ListedCount() const {
    std::lock_guard lock(m_dataLock);
    return m_data.m_listedCount;
}

std::array<int, 4> CardCatalogue::CategoryBounds() const {
    std::lock_guard lock(m_dataLock);
    return m_data.m_categoryBounds;
}

std::array<int, kCategoryCount> CardCatalogue::CategoryCounts() const {
    std::lock_guard lock(m_dataLock);
    return m_data.m_categoryCount;
}

std::vector<std::string> CardCatalogue::CategoryPaths(RecordingCategory category) const {
    std::lock_guard lock(m_dataLock);
    // Returns a copy, which the caller can go on using after the lock is released and another
    // build has published.
    return m_data.m_categoryPaths[static_cast<int>(category)];
}

std::vector<Trip> CardCatalogue::Trips() const {
    std::lock_guard lock(m_dataLock);
    return m_data.m_trips.trips;
}

TripPlan CardCatalogue::TripPlanOf(int index) const {
    TripPlan plan;
    plan.trip = TripOfEntry(index);
    // For an entry in no trip TripOfEntry gives -1, TripEntries then gives an empty list, and the
    // plan stays without recordings.
    for (const int entry : TripEntries(plan.trip)) {
        TripPlanRecording recording;
        recording.entry = entry;
        if (const std::optional<RecordingEntry> found = Entry(entry)) {
            recording.durationSec = std::max(found->durationSec, 0);
            recording.frameCount = std::max(found->frameCount, 0);
            recording.event =
                CategoryOfTypeLetter(EntryTypeLetter(*found)) == RecordingCategory::Event;
            // An empty path marks a recording whose file was not found. It is still added, so the
            // plan keeps every entry of the trip in its place.
            recording.path = FindEntryPath(*found).value_or(std::string());
        }
        plan.recordings.push_back(std::move(recording));
    }
    return plan;
}

int CardCatalogue::TripOfEntry(int index) const {
    std::lock_guard lock(m_dataLock);
    const std::vector<int>& entryTrip = m_data.m_trips.entryTrip;
    return index >= 0 && index < static_cast<int>(entryTrip.size()) ? entryTrip[index] : -1;
}

std::vector<int> CardCatalogue::TripEntries(int trip) const {
    std::lock_guard lock(m_dataLock);
    const std::vector<Trip>& trips = m_data.m_trips.trips;
    return trip >= 0 && trip < static_cast<int>(trips.size()) ? trips[trip].entries
                                                              : std::vector<int>{};
}

std::optional<RecordingEntry> CardCatalogue::Entry(int index) const {
    std::lock_guard lock(m_dataLock);
    if (index < 0 || index >= static_cast<int>(m_data.m_entries.size())) {
        return std::nullopt;
    }
    return m_data.m_entries[index];
}

void CardCatalogue::StoreEntryChannels(int index, const ChannelInfo& channels) {
    std::lock_guard lock(m_dataLock);
    // An index outside the current catalogue is ignored. Stored channels last until the next build
    // publishes fresh, zeroed ones.
    if (index >= 0 && index < static_cast<int>(m_data.m_entryInfo.size())) {
        m_data.m_entryInfo[index] = channels;
    }
}

std::optional<ChannelInfo> CardCatalogue::EntryChannels(int index) const {
    std::lock_guard lock(m_dataLock);
    // Nothing is returned only for an index out of range; an entry whose channels were never
    // stored gives the zeroed ChannelInfo.
    if (index < 0 || index >= static_cast<int>(m_data.m_entryInfo.size())) {
        return std::nullopt;
    }
    return m_data.m_entryInfo[index];
}

// ---- Trips of the catalogue ------------------------------------------------------------

TripIndex IndexTrips(std::span<const RecordingEntry> entries, const TripRules& rules) {
    std::vector<TripRecording> recordings;
    recordings.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const RecordingEntry& entry = entries[i];
        const std::string_view name(entry.name, strnlen(entry.name, sizeof entry.name));
        const std::optional<RecordingCategory> category =
            CategoryOfTypeLetter(EntryTypeLetter(entry));
        const std::optional<int64_t> start = RecordingNameTime(name);
        // An unnamed entry fails here because its type letter is 0. Skipped entries keep their
        // place in the numbering, since each recording carries its own index `i`.
        if (!category || !start) {
            continue;
        }
        recordings.push_back(
            {static_cast<int>(i), *category, *start, std::max(entry.durationSec, 0), {}});
    }
    TripIndex index;
    index.trips = GroupTrips(std::move(recordings), rules);
    // Every entry starts in no trip, and the loop then marks the members of each trip. This makes
    // entryTrip the inverse of the trips' entry lists, so the two must be built together.
    index.entryTrip.assign(entries.size(), -1);
    for (size_t t = 0; t < index.trips.size(); ++t) {
        for (const int entry : index.trips[t].entries) {
            index.entryTrip[entry] = static_cast<int>(t);
        }
    }
    return index;
}

std::string FormatTripRowTitle(const Trip& trip) {
    // FormatTripTime is "YYYY/MM/DD HH:MM:SS".
    const std::string start = FormatTripTime(trip.startSec);
    // Position 5 starts month and day, position 11 hours and minutes. The end's date is not shown,
    // so a trip past midnight reads like "11/30 23:50-00:10".
    return start.substr(5, 5) + " " + start.substr(11, 5) + "-" +
           FormatTripTime(trip.endSec).substr(11, 5);
}

std::string FormatTripRowLength(const Trip& trip) {
    // A negative length becomes "00:00", and the upper limit keeps the 64-bit value within the int
    // that FormatPlayingTime takes.
    const int64_t length = std::max<int64_t>(trip.LengthSec(), 0);
    return FormatPlayingTime(static_cast<int>(std::min<int64_t>(length, INT32_MAX))) + " \u00D7" +
           std::to_string(trip.entries.size());
}

}  // namespace kestro
