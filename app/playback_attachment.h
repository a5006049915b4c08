// Attaches the playback engine to the main view: the view owns this object, which owns the
// engine state, the presentation of the four panes, the engine and the video area's zoom
// and flip (VideoAreaZoom), fills the view's message, command and timer entries of
// playback, forwards the video area's mouse to the zoom, and answers the engine's questions
// to the window (PlaybackSource, PlaybackView). The logic stays in the engine, the zoom and
// NowPlaying; this is routing only.
//
// What is playing is the view's NowPlaying, fed from here: the recording opened, the trip's
// next recording, the frame reports (with the engine's tag of the recording playing), Stop,
// and the engine's range, length text and slider position. The seek slider's range, event
// spans, position and marks and the length label have one writer, ShowSlider and ShowMarks,
// from what NowPlaying says: the recording's, or the whole trip's while a recording of a
// trip plays from the card list's trips view. A seek into another recording of the trip
// plays that recording from the frame sought (SeekTrip).
#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

#include "app/now_playing.h"
#include "app/video_area_zoom.h"
#include "media/playback_engine.h"
#include "media/presentation.h"

namespace kestro {

class CardAttachment;
class CKestroUIView;
class TelemetryAttachment;
struct ViewLayout;

class PlaybackAttachment : public QObject, public PlaybackSource, public PlaybackView {
    Q_OBJECT

  public:
    explicit PlaybackAttachment(CKestroUIView& view);
    ~PlaybackAttachment() override;
    PlaybackAttachment(const PlaybackAttachment&) = delete;
    PlaybackAttachment& operator=(const PlaybackAttachment&) = delete;

    PlaybackEngine& engine() { return *m_engine; }
    EngineState& state() { return m_state; }
    VideoPresentation& presentation() { return m_presentation; }
    const VideoAreaZoom& zoom() const { return m_zoom; }

    // What the view asks: the pane shown alone (-1 all four), whether the decoding and
    // sound threads run.
    int SelectedPane() const { return m_zoom.selectedChannel(); }
    bool PlaybackRunning() const { return m_state.m_playbackRunning.load(); }
    // The view's teardown: the engine's threads end, the sound device closes, the store is
    // emptied.
    void TeardownEngine() { m_engine->Teardown(); }

    // The video area's mouse and the flip button (view client coordinates).
    void OnDoubleClick(QPoint point);
    void OnRightButtonUp(QPoint point);
    void OnWheel(QPoint point, int delta);
    void OnFlip();
    // The keys 1..4 and 0: pane `pane` alone (-1 all four), as a double click on it would.
    void ShowPane(int pane);
    // Home: the playing recording from its first frame (a seek to 0).
    void FromStart();

    // Plays the trip's recording and frame `target`: a seek when it is the recording
    // playing, else that recording from that frame.
    void SeekTrip(const TripEntryTarget& target);

    // PlaybackSource: the card list and the PC list.
    std::optional<PlayItem> Resolve(const PlayRequest& request) override;
    const EntryPathSource& EntryPaths() override;
    void RecordingOpened(const PlayItem& item, const ChannelInfo& channels) override;
    bool SelectFirstSelectedRow(int& row, intptr_t& rowData) override;
    intptr_t RowData(ActiveList list, int row) override;
    int CatalogueEntryCount() override;
    // PlaybackView: the window.
    void ShowChannelPanes(const ChannelInfo& channels) override;
    void HideAllPanes() override;
    void RecreatePaneRenderers() override;
    void HideMapWindows() override;
    void SetLengthLabel(const std::string& text) override;
    void SetTitleLabel(const std::string& text) override;
    void ShowVideoCodec(AVCodecID codec) override;
    void SetSpeedLabel(const std::string& text) override;
    void SetSeekRange(int maximum) override;
    void SetSeekPosition(int position) override;
    bool SeekSliderDragging() override;
    void ShowPlayFace(bool playing) override;
    void ClearGraphPanel() override;
    void RedrawGraph() override;
    void ShowWaitNotice() override;
    void CloseWaitNotice() override;
    std::optional<NextInTrip> NextTripRecording() override;
    void FollowNextRecording(int row, int entry) override;

    // The codec label's tooltip: what playing has come to (pictures shown, dropped, not
    // decoded to catch up, the sound-to-picture offset), read when the tooltip opens.
    QString CountersText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AttachPanes();
    void FillTables();
    void Connect();
    void OnLayout(const ViewLayout& layout);
    // The card list and its catalogue, the graph and the map: null while not attached (no
    // list offers a row; the engine's graph and map calls do nothing).
    CardAttachment* Lists() const;
    TelemetryAttachment* Telemetry() const;
    // What the pane choice reads of the lists and the recording playing.
    DoubleClickContext PaneContext();
    PaneRect VideoArea() const;
    std::array<PaneRect, kPaneCount> ShownPanes() const;
    // Puts the panes where the zoom's pane choice wants them (EngineTimer::RecreatePanes rebuilds
    // them).
    void MovePanes();
    // Hands the zoom rectangle to the presentation; shows the percentage when asked.
    void ApplyZoom(bool showPercent);
    // A new recording opened (UM_SEEK_RESET): NowPlaying follows it and its trip.
    void OnRecordingOpened();
    // The one writer of the slider's range, event spans and the length label (and, while a
    // trip plays as one, the thumb: the frames of a recording read move it), and of the
    // marks the slider draws.
    void ShowSlider();
    void ShowMarks();
    // The seek slider moved by the user (HScroll code and position).
    void OnSeekSlider(int code, int position);

    CKestroUIView& m_view;
    VideoAreaZoom m_zoom;
    EngineState m_state;
    VideoPresentation m_presentation{m_state};
    std::unique_ptr<PlaybackEngine> m_engine;
    NowPlaying& m_now;
    bool m_writingMarks = false;  // ShowMarks is drawing them: the slider's report is its own
};

}  // namespace kestro
