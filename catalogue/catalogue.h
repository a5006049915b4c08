// The catalogue of the camera card: every file below the card's event, driving and parking
// folders, as full paths per category and as one RecordingEntry per file with its name,
// size and playing time; the card list rows made from it; the four category buttons that
// filter the list; and the lookup of an entry's file for playback.
//
// Fixed limits: 5000 files per category, 255 characters per path, 39 per file name. Files
// beyond them are left out and counted; a build reports the count so that the user learns
// that recordings are missing from the list.
//
// The build also groups the recordings into trips (trips/trips.h), published with the
// entries. The list shows either one row per recording (the files view, the default) or
// the trips, each trip's row followed by the rows of its recordings (the trips view).
//
// Threads: builds run on the drive watcher or the card rescan worker, one at a time (a
// second build waits until the first has ended). A build works on its own copy and
// publishes it when complete, so readers on the user-interface thread always see a whole
// catalogue. The category buttons and the view switch run on the user-interface thread.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/camera_card.h"
#include "catalogue/card_list_sink.h"
#include "catalogue/recording_entry.h"
#include "media/recording_reader.h"
#include "platform/file_attributes.h"
#include "trips/trips.h"

namespace kestro {

inline constexpr int kMaxPathsPerCategory = 5000;
inline constexpr int kMaxPathLength = 255;
inline constexpr int kMaxNameLength = 39;
inline constexpr int kCategoryCount = 3;

// m_listFilter: a category's value, all, or nothing listed yet (before the first build).
inline constexpr int kFilterAll = 7;
inline constexpr int kFilterNone = -1;

// What the card list shows: one row per recording, or the trips with their recordings.
enum class CardListView : int { Files = 0, Trips = 1 };

// m_categoryButton: the highlighted category button.
enum CategoryHighlight : int {
    kHighlightAll = 0,
    kHighlightDriving = 1,
    kHighlightEvent = 2,
    kHighlightParking = 3,
    kHighlightNone = 4,
};

// The 17th character of the entry's name (0 when the name is shorter).
char EntryTypeLetter(const RecordingEntry& entry);
// "E" event, "I" driving, "P" and "T" parking; nothing for any other letter.
std::optional<RecordingCategory> CategoryOfTypeLetter(char letter);
// Row image: 0 event, 1 driving, 2 parking; -1 (no picture) for any other letter.
int RowImageOfTypeLetter(char letter);

// "2022/11/30  12:00:00" from "20221130_120000_E.CDR".
std::string FormatEntryTitle(const RecordingEntry& entry);
// "%02d:%02d" of minutes and seconds: 3725 gives "62:05".
std::string FormatPlayingTime(int seconds);

// The trips of a catalogue: every entry with a name that starts with a date and time and
// has a type letter of a category. The others (empty, ".tmp", other names) are in none.
struct TripIndex {
    std::vector<Trip> trips;     // in time order
    std::vector<int> entryTrip;  // one per entry: the number of its trip, -1 for none

    friend bool operator==(const TripIndex&, const TripIndex&) = default;
};
TripIndex IndexTrips(std::span<const RecordingEntry> entries, const TripRules& rules = {});

// The texts of a trip's row in the card list: "11/30 12:00-12:05" (month and day of the
// start, start and end to the minute: with the year it would not fit the column beside the
// row's picture) and "05:00 x5" (length and number of recordings, with the multiplication
// sign).
std::string FormatTripRowTitle(const Trip& trip);
std::string FormatTripRowLength(const Trip& trip);

// Playing time and frame count of a file (the recording reader's probe in the program).
using DurationProbe = std::function<void(const std::string& path, int& seconds, int& frames)>;

struct CatalogueData {
    std::array<std::vector<std::string>, kCategoryCount> m_categoryPaths;
    std::array<int, kCategoryCount> m_categoryCount{};
    std::vector<RecordingEntry> m_entries;  // m_entryTotal entries, categories one after another
    std::vector<ChannelInfo> m_entryInfo;   // one per entry, zero-filled at each build
    int m_entryTotal = 0;
    int m_listedCount = 0;
    // Event start, event end (driving start), driving end (parking start), parking end.
    std::array<int, 4> m_categoryBounds{-1, -1, -1, -1};
    TripIndex m_trips;  // the trips of m_entries
};

// The work of one build, step by step, on the building thread's own data.
class CatalogueBuilder {
  public:
    CatalogueBuilder(CardSelection card, FileAttributeSource attributes, DurationProbe probe,
                     std::stop_token stop = {});

    // The category's folder on the card ("NORMAL" or "DRIVE" for driving recordings).
    std::string CategoryFolder(RecordingCategory category) const;
    // Walks the category's folder tree depth-first into the category's path list, ordered by
    // file name (ties by full path); the first 5000 take the slots, the rest are counted as
    // skipped. Returns the number of paths stored.
    int EnumerateCategory(RecordingCategory category);
    // Turns `count` path slots of the category from `firstPath` into entries from
    // `firstEntry` on. A file that can no longer be examined uses no entry.
    void FillEntries(RecordingCategory category, int count, int firstPath, int firstEntry);
    // m_entries and m_entryInfo for m_entryTotal entries, zero-filled. False when either
    // cannot be allocated.
    bool AllocateEntries();
    // Fills the entries category by category and sets the bounds and m_listedCount.
    void FillAllEntries();
    // Groups the filled entries into trips.
    void FindTrips();

    bool Stopped() const { return m_stop.stop_requested(); }
    int SkippedFiles() const { return m_skippedFiles; }
    CatalogueData& Data() { return m_data; }

  private:
    void Walk(const std::string& folder, std::vector<std::string>& paths);

    const CardSelection m_card;
    const FileAttributeSource m_attributes;
    const DurationProbe m_probe;
    const std::stop_token m_stop;
    CatalogueData m_data;
    int m_enumIndex = 0;     // next free slot of the category being enumerated
    int m_skippedFiles = 0;  // left out: over the category's slots, path or name too long
};

struct BuildOutcome {
    bool listed = false;   // false: no card files, or the entries could not be allocated
    bool stopped = false;  // cut off by the building thread's stop request: nothing changed
    int skippedFiles = 0;  // files left out by the limits
};

// What the window does to the category buttons after a press: the button `highlighted`
// takes its highlighted faces, then the button `restored` its own faces again.
struct CategoryPress {
    bool changed = false;  // false: nothing to do
    std::optional<CategoryHighlight> highlighted;
    std::optional<CategoryHighlight> restored;
};

// The four category buttons: the filter each lists.
struct CategoryButtonInfo {
    CategoryHighlight highlight;  // m_categoryButton while it is highlighted
    int filter;                   // m_listFilter while it is listed
};
inline constexpr std::array<CategoryButtonInfo, 4> kCategoryButtons = {{
    {kHighlightAll, kFilterAll},
    {kHighlightDriving, static_cast<int>(RecordingCategory::Driving)},
    {kHighlightEvent, static_cast<int>(RecordingCategory::Event)},
    {kHighlightParking, static_cast<int>(RecordingCategory::Parking)},
}};

// How the catalogue examines files (tests hand in their own).
struct CatalogueOptions {
    FileAttributeSource attributes = GetFileAttributesEx;
    DurationProbe probe = ProbeRecordingDuration;
};

class CardCatalogue : public EntryPathSource {
  public:
    explicit CardCatalogue(CardListSink* sink = nullptr, CatalogueOptions options = {});
    ~CardCatalogue() override = default;
    CardCatalogue(const CardCatalogue&) = delete;
    CardCatalogue& operator=(const CardCatalogue&) = delete;

    // The card list panel (null: rows go nowhere). Set before the first build.
    void AttachSink(CardListSink* sink);

    // Enumerates the card and lists all its entries. Waits while another build runs; gives
    // up (stopped, nothing changed) when `stop` is requested.
    BuildOutcome BuildCatalogue(const CardSelection& card, std::stop_token stop = {});
    // Builds waiting for the one that runs.
    int BuildsWaiting() const;

    // Rebuilds the card list's rows from entries `from` to `to` - 1 (clamped to the
    // entries present); entries without a name give no row. In the trips view, every trip
    // that holds one of those entries gives its row followed by the rows of those of its
    // entries, trips in time order; entries in no trip follow at the end in entry order.
    void FillCardList(int from, int to);

    // Switches the list between files and trips and lists the current category again
    // (nothing before the first build). The view stays through later builds.
    void SetListView(CardListView view);
    CardListView ListView() const;

    // The file of a catalogue entry: looked up in the category of its type letter, at its
    // own path slot first, else the first path whose file name is the entry's name.
    std::optional<std::string> FindEntryPath(const RecordingEntry& entry) const override;

    // The category buttons "All", "Driving", "Event", "Parking" (user-interface thread).
    CategoryPress PressCategoryButton(CategoryHighlight button);
    // End of an enumeration: "All" highlighted again.
    CategoryPress HighlightAll();
    // A scan found no card: no button highlighted.
    CategoryPress ClearCategoryHighlight();
    int CategoryButton() const { return m_categoryButton; }

    // Reading the published catalogue (any thread).
    int ListFilter() const;
    int EntryTotal() const;
    int ListedCount() const;
    std::array<int, 4> CategoryBounds() const;
    std::array<int, kCategoryCount> CategoryCounts() const;
    std::vector<std::string> CategoryPaths(RecordingCategory category) const;
    std::optional<RecordingEntry> Entry(int index) const;
    // Trips of the published catalogue: all of them in time order, the trip of an entry
    // (-1 for none), the entries of a trip in playing order (empty for no such trip).
    std::vector<Trip> Trips() const;
    int TripOfEntry(int index) const;
    std::vector<int> TripEntries(int trip) const;
    // The trip of entry `index` as it is played (trip -1 and no recordings for an entry in
    // no trip): its recordings in playing order with their lengths, kinds and files.
    TripPlan TripPlanOf(int index) const;
    // The channels of an entry, stored when playback opens it.
    void StoreEntryChannels(int index, const ChannelInfo& channels);
    std::optional<ChannelInfo> EntryChannels(int index) const;

  private:
    // Replaces the catalogue, sets the filter to all and lists every entry.
    void PublishAndListAll(CatalogueData data);
    std::vector<CardListRow> RowsLocked(int from, int to) const;  // m_dataLock held
    std::vector<CardListRow> FileRowsLocked(int from, int to) const;
    std::vector<CardListRow> TripRowsLocked(int from, int to) const;
    // Entries listed for a filter value (m_dataLock held).
    std::pair<int, int> FilterRangeLocked(int filter) const;
    void DeliverRowsLocked(const std::vector<CardListRow>& rows);  // m_listLock held

    const CatalogueOptions m_options;

    mutable std::mutex m_dataLock;
    CatalogueData m_data;                           // guarded by m_dataLock
    int m_listFilter = kFilterNone;                 // guarded by m_dataLock
    CardListView m_listView = CardListView::Files;  // guarded by m_dataLock

    std::mutex m_listLock;           // one fill at a time; taken before m_dataLock
    CardListSink* m_sink = nullptr;  // guarded by m_listLock

    mutable std::mutex m_buildLock;
    std::condition_variable_any m_buildIdle;
    bool m_building = false;  // guarded by m_buildLock
    int m_buildsWaiting = 0;  // guarded by m_buildLock

    int m_categoryButton = kHighlightNone;  // user-interface thread only
};

}  // namespace kestro
