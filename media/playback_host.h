// What the playback engine needs from outside: where its recordings come from (the source:
// the recording a play request plays, the trip's next one) and the window's outputs it
// drives (the view: panes, labels, the slider, the play button, the graph, the wait
// notice). Called on the user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "catalogue/recording_entry.h"
#include "media/recording_reader.h"

namespace kestro {

// Which list panel a recording is played from.
enum class ActiveList : int { Card = 0, Pc = 1 };

// A play request: the row of a list and what the request named of it (the card entry, or
// the length the window probed of a PC file).
struct PlayRequest {
    ActiveList list = ActiveList::Card;
    int row = -1;
    int entry = 0;       // card: the entry the request named
    int lengthSec = 0;   // PC: the file's length
    int frameCount = 0;  // PC: its channel-0 frames (0: not known)
};

// What a play request plays, as its list gives it when the recording is opened.
struct PlayItem {
    // A card entry (opened through the source's EntryPaths), or else the file at `path`.
    std::optional<RecordingEntry> entry;
    int entryIndex = -1;
    std::string path;  // bytes, as the file system names them
    // The labels show its length and title (a card row without an entry shows none).
    bool labelled = false;
    int lengthSec = 0;
    int frameLimit = 0;  // channel-0 frames to store; 0: not stated
    std::string title;
};

// The item of card entry `index` (`entry`: none when the catalogue has none, which opens
// nothing and shows no labels).
inline PlayItem CardPlayItem(int index, std::optional<RecordingEntry> entry) {
    PlayItem item;
    item.entryIndex = index;
    if (entry) {
        item.labelled = true;
        item.lengthSec = entry->durationSec;
        item.frameLimit = entry->frameCount;
        item.title = entry->name;
    }
    item.entry = std::move(entry);
    return item;
}

// The item of a PC row: the file at `path`, shown as `text`, of the length the request
// probed.
inline PlayItem FilePlayItem(const PlayRequest& request, std::string path, std::string text) {
    PlayItem item;
    item.path = std::move(path);
    item.labelled = true;
    item.lengthSec = request.lengthSec;
    item.frameLimit = request.frameCount;
    item.title = std::move(text);
    return item;
}

// Where the engine's recordings come from: the window's list panels, or a tool's file.
// Called on the user-interface thread only.
class PlaybackSource {
  public:
    virtual ~PlaybackSource() = default;

    // What `request` plays. None while its list cannot give it yet (card list not ready, PC
    // listing not complete): the request is refused.
    virtual std::optional<PlayItem> Resolve(const PlayRequest& request) = 0;
    // Where the card entries' files are.
    virtual const EntryPathSource& EntryPaths() = 0;
    // The item was opened with `channels` (none when it could not be).
    virtual void RecordingOpened(const PlayItem& item, const ChannelInfo& channels) {
        (void)item;
        (void)channels;
    }

    // Active list: selects its first selected row, scrolls it into view and focuses the
    // list. False when there is none (card list: nothing selected; PC list: a row below 1).
    virtual bool SelectFirstSelectedRow(int& row, intptr_t& rowData) = 0;
    // Row data of `row` in the card list (exercise modes) or the active list.
    virtual intptr_t RowData(ActiveList list, int row) = 0;
    // Number of entries of the catalogue (exercise mode).
    virtual int CatalogueEntryCount() = 0;

    // Trips played as one. The card list's row and entry of the recording that follows the
    // one playing in its trip, when the window plays a trip and the list's next row is that
    // recording; none otherwise (the list's own next row then plays after the end).
    struct NextInTrip {
        int row = 0;
        int entry = 0;
    };
    virtual std::optional<NextInTrip> NextTripRecording() { return std::nullopt; }
    // Playing went on into that recording without a stop: the list marks its row as the
    // play request would have.
    virtual void FollowNextRecording(int row, int entry) {
        (void)row;
        (void)entry;
    }
};

// The window's outputs the engine drives. Called on the user-interface thread only.
class PlaybackView {
  public:
    virtual ~PlaybackView() = default;
    virtual void ShowChannelPanes(const ChannelInfo& channels) = 0;  // shows set, hides others
    virtual void HideAllPanes() = 0;
    virtual void RecreatePaneRenderers() = 0;
    virtual void HideMapWindows() = 0;
    virtual void SetLengthLabel(const std::string& text) = 0;  // control 1044
    virtual void SetTitleLabel(const std::string& text) = 0;   // control 1019
    virtual void SetSpeedLabel(const std::string& text) = 0;   // control 1051
    // The video codec of the recording just opened, before its reader starts.
    virtual void ShowVideoCodec(AVCodecID codec) { (void)codec; }
    virtual void SetSeekRange(int maximum) = 0;      // slider 1023, no redraw
    virtual void SetSeekPosition(int position) = 0;  // with redraw
    virtual bool SeekSliderDragging() = 0;
    virtual void ShowPlayFace(bool playing) = 0;  // button 1000
    virtual void ClearGraphPanel() = 0;
    virtual void RedrawGraph() = 0;  // the current graph mode
    // The notice box asking the user to wait (a seek waits for the recording to load); the
    // view chooses its text.
    virtual void ShowWaitNotice() = 0;
    virtual void CloseWaitNotice() = 0;
};

// A view without window: every change is ignored.
class NullPlaybackView : public PlaybackView {
  public:
    void ShowChannelPanes(const ChannelInfo&) override {}
    void HideAllPanes() override {}
    void RecreatePaneRenderers() override {}
    void HideMapWindows() override {}
    void SetLengthLabel(const std::string&) override {}
    void SetTitleLabel(const std::string&) override {}
    void SetSpeedLabel(const std::string&) override {}
    void SetSeekRange(int) override {}
    void SetSeekPosition(int) override {}
    bool SeekSliderDragging() override { return false; }
    void ShowPlayFace(bool) override {}
    void ClearGraphPanel() override {}
    void RedrawGraph() override {}
    void ShowWaitNotice() override {}
    void CloseWaitNotice() override {}
};

// Where no entry has a file (no card).
inline const EntryPathSource& NoEntryPaths() {
    struct NoPaths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry&) const override {
            return std::nullopt;
        }
    };
    static const NoPaths kNoPaths;
    return kNoPaths;
}

// A source without lists: every request is refused, every question gets "nothing".
class NullPlaybackSource : public PlaybackSource {
  public:
    std::optional<PlayItem> Resolve(const PlayRequest&) override { return std::nullopt; }
    const EntryPathSource& EntryPaths() override { return NoEntryPaths(); }
    bool SelectFirstSelectedRow(int&, intptr_t&) override { return false; }
    intptr_t RowData(ActiveList, int) override { return 0; }
    int CatalogueEntryCount() override { return 0; }
};

// Both, without window or lists. Tools, benchmarks and tests override what they need.
class NullPlaybackHost : public NullPlaybackSource, public NullPlaybackView {};

}  // namespace kestro
