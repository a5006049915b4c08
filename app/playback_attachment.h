// Attaches the playback engine to the main view: the view owns this object, which owns the
// engine state, the presentation of the four panes and the engine, fills the view's
// message, command and timer entries of playback, and answers the engine's questions to
// the window (PlaybackHost). The logic stays in the engine; this is routing only.
#pragma once

#include <memory>

#include "media/playback_engine.h"
#include "media/presentation.h"

namespace kestro {

class CKestroUIView;

class PlaybackAttachment : public PlaybackHost {
  public:
    explicit PlaybackAttachment(CKestroUIView& view);
    ~PlaybackAttachment() override;
    PlaybackAttachment(const PlaybackAttachment&) = delete;
    PlaybackAttachment& operator=(const PlaybackAttachment&) = delete;

    PlaybackEngine& engine() { return *m_engine; }
    EngineState& state() { return m_state; }

    // PlaybackHost. The list panels attach later; until then no list offers a row.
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
    NoPaths m_noPaths;
    EngineState m_state;
    VideoPresentation m_presentation{m_state};
    std::unique_ptr<PlaybackEngine> m_engine;
};

}  // namespace kestro
