// Attaches the playback engine to the main view: the view owns this object, which owns the
// engine state, the presentation of the four panes and the engine, fills the view's
// message, command and timer entries of playback, and answers the engine's questions to
// the window (PlaybackHost). The logic stays in the engine; this is routing only.
#pragma once

#include <memory>

#include "media/playback_engine.h"
#include "media/presentation.h"

namespace kestro {

class CardAttachment;
class CKestroUIView;

class PlaybackAttachment : public PlaybackHost {
  public:
    explicit PlaybackAttachment(CKestroUIView& view);
    ~PlaybackAttachment() override;
    PlaybackAttachment(const PlaybackAttachment&) = delete;
    PlaybackAttachment& operator=(const PlaybackAttachment&) = delete;

    PlaybackEngine& engine() { return *m_engine; }
    EngineState& state() { return m_state; }

    // The card list and its catalogue (null: none attached, no list offers a row).
    void SetLists(CardAttachment* lists) { m_lists = lists; }

    // PlaybackHost.
    bool CardListReady() override;
    std::optional<RecordingEntry> CardEntry(int index) override;
    int FirstRowEntry() override;
    const EntryPathSource& EntryPaths() override;
    void StoreEntryChannels(int index, const ChannelInfo& channels) override;
    bool PcListingComplete() override;
    std::string PcRowPath(int row) override;
    std::string PcRowText(int row) override;
    bool SelectFirstSelectedRow(int& row, intptr_t& rowData) override;
    intptr_t RowData(ActiveList list, int row) override;
    int CatalogueEntryCount() override;
    void ShowChannelPanes(const ChannelInfo& channels) override;
    void HideAllPanes() override;
    void RecreatePaneRenderers() override;
    void HideMapWindows() override;
    void SetLengthLabel(const std::string& text) override;
    void SetTitleLabel(const std::string& text) override;
    void SetSpeedLabel(const std::string& text) override;
    void SetSeekRange(int maximum) override;
    void SetSeekPosition(int position) override;
    bool SeekSliderDragging() override;
    void ShowPlayFace(bool playing) override;
    void ClearGraphPanel() override {}
    void RedrawGraph() override {}
    void ShowWaitNotice(const std::string& text) override;
    void CloseWaitNotice() override;
    bool KoreanInterface() override;

  private:
    struct NoPaths : EntryPathSource {
        std::optional<std::string> FindEntryPath(const RecordingEntry&) const override {
            return std::nullopt;
        }
    };

    void AttachPanes();
    void FillTables();

    CKestroUIView& m_view;
    CardAttachment* m_lists = nullptr;
    NoPaths m_noPaths;
    EngineState m_state;
    VideoPresentation m_presentation{m_state};
    std::unique_ptr<PlaybackEngine> m_engine;
};

}  // namespace kestro
