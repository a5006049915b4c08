// What the playback engine needs from the window and its list panels: the recording a row
// plays, the trip's next recording, and the window's outputs (panes, labels, the slider,
// the play button, the graph, the wait notice). Called on the user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "catalogue/recording_entry.h"
#include "media/recording_reader.h"

namespace kestro {

// Which list panel a recording is played from.
enum class ActiveList : int { Card = 0, Pc = 1 };

// What the engine needs from the window and its list panels. Called on the user-interface
// thread only.
class PlaybackHost {
  public:
    virtual ~PlaybackHost() = default;

    // Card list.
    virtual bool CardListReady() = 0;
    // Catalogue entry `index`, if there is one.
    virtual std::optional<RecordingEntry> CardEntry(int index) = 0;
    // Entry number shown in the first row of the card list.
    virtual int FirstRowEntry() = 0;
    virtual const EntryPathSource& EntryPaths() = 0;
    // Keeps the channels of the card entry that was opened (also when nothing opened).
    virtual void StoreEntryChannels(int index, const ChannelInfo& channels) = 0;

    // PC list.
    virtual bool PcListingComplete() = 0;
    virtual std::string PcRowPath(int row) = 0;
    virtual std::string PcRowText(int row) = 0;

    // Active list: selects its first selected row, scrolls it into view and focuses the
    // list. False when there is none (card list: nothing selected; PC list: a row below 1).
    virtual bool SelectFirstSelectedRow(int& row, intptr_t& rowData) = 0;
    // Row data of `row` in the card list (exercise modes) or the active list.
    virtual intptr_t RowData(ActiveList list, int row) = 0;
    // Number of entries of the catalogue (exercise mode).
    virtual int CatalogueEntryCount() = 0;

    // Window.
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
    // host chooses its text.
    virtual void ShowWaitNotice() = 0;
    virtual void CloseWaitNotice() = 0;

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

// A host without window or lists: every question gets "nothing", every change is
// ignored. Tools, benchmarks and tests override what they need.
class NullPlaybackHost : public PlaybackHost {
  public:
    bool CardListReady() override { return false; }
    std::optional<RecordingEntry> CardEntry(int) override { return std::nullopt; }
    int FirstRowEntry() override { return 0; }
    const EntryPathSource& EntryPaths() override { return m_noPaths; }
    void StoreEntryChannels(int, const ChannelInfo&) override {}
    bool PcListingComplete() override { return false; }
    std::string PcRowPath(int) override { return {}; }
    std::string PcRowText(int) override { return {}; }
    bool SelectFirstSelectedRow(int&, intptr_t&) override { return false; }
    intptr_t RowData(ActiveList, int) override { return 0; }
    int CatalogueEntryCount() override { return 0; }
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

  private:
    struct NoPaths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry&) const override {
            return std::nullopt;
        }
    } m_noPaths;
};

}  // namespace kestro
