// The video area's viewing tools: a double click enlarges one pane to the whole video area
// (and back), the right button toggles a 200 % zoom around the pointer, the wheel zooms in
// steps of 10 % between 100 % and 400 %, and the flip button mirrors the rear panes in a
// cycle of eight combinations.
//
// Pure logic on the user-interface thread: it keeps the pane choice, the zoom rectangle and
// the mirror flags and says what changed; the window moves the panes, arms its timers,
// shows the percentage and hands the zoom and mirror flags to the presentation, which
// applies them to every picture it presents.
#pragma once

#include <array>
#include <string>

#include "media/engine_state.h"
#include "media/recording_reader.h"

namespace kestro {

// A point in the main window's client coordinates.
struct ViewPoint {
    int x = 0;
    int y = 0;
};

// What the double click reads of the lists and the playing recording.
struct DoubleClickContext {
    bool cardVideoReady = false;     // m_cardVideoReady: the card list has been filled
    int activeList = 0;              // m_activeList: 0 card list, 1 PC list
    bool pcListingComplete = false;  // the PC list's m_listingComplete
    ChannelInfo channels;            // the playing recording's channels
};

enum class DoubleClickResult {
    Ignored,    // not in the video area, or no list applies: nothing changed
    ZoomEnded,  // only the zoom ended (the percentage stays as shown)
    Refused,    // no pane there, or its channel is absent: output resumes (EngineTimer::Resume)
    Relaid,     // one pane enlarged or four panes back: move the panes (EngineTimer::RecreatePanes)
};

class VideoAreaZoom {
  public:
    static constexpr int kMinPercent = 100;
    static constexpr int kMaxPercent = 400;
    static constexpr int kWheelStepPercent = 10;
    static constexpr int kFlipStates = 8;

    // The four-pane layout of a video area: halves of the coordinates, truncated.
    static std::array<PaneRect, kPaneCount> FourPaneLayout(const PaneRect& videoArea);
    // The layout for the current pane choice.
    std::array<PaneRect, kPaneCount> PaneLayout(const PaneRect& videoArea) const;

    // Left double click at `point`; `panes` are the pane rectangles now shown. Ends a zoom,
    // or enlarges the pane under the point, or returns to four panes; the caller holds the
    // decoder for every result but Ignored and ZoomEnded.
    DoubleClickResult OnDoubleClick(ViewPoint point, const PaneRect& videoArea,
                                    const std::array<PaneRect, kPaneCount>& panes,
                                    const DoubleClickContext& context);
    // A key's pane choice: `pane` (0..3) alone, or all four for -1, by the double click's
    // rules for the lists (nothing while the card list is not ready; a pane whose channel is
    // absent is Refused). A zoom ends with it. Ignored when that choice is already shown.
    DoubleClickResult ShowPane(int pane, const DoubleClickContext& context);
    // Right button released at `point`: zoom in to 200 % around it, or back to 100 %.
    // `picture` is the enlarged pane's picture size. False when nothing changed.
    bool OnRightButtonUp(ViewPoint point, const PaneRect& videoArea, int pictureWidth,
                         int pictureHeight);
    // One wheel step (`delta` > 0 zooms in) at `point`. False when nothing changed.
    bool OnWheel(ViewPoint point, int delta, const PaneRect& videoArea, int pictureWidth,
                 int pictureHeight);
    // The flip button: the next of the eight mirror combinations of panes 1, 2 and 3.
    void OnFlip();

    // Text of the zoom label, "%d%%".
    std::string PercentText() const;

    // -1 while four panes are shown, else the enlarged pane.
    int selectedChannel() const { return m_selectedChannel; }
    bool zoomActive() const { return m_zoomActive; }
    ZoomRect zoomRect() const { return m_zoomRect; }
    int zoomPercent() const { return m_zoomPercent; }
    int flipState() const { return m_flipState; }
    int paneFlip(int pane) const { return m_paneFlip[pane]; }

  private:
    static bool Contains(const PaneRect& rect, ViewPoint point);
    bool ChannelPresent(int pane, const DoubleClickContext& context, bool testChannels) const;
    DoubleClickResult Enlarge(ViewPoint point, const std::array<PaneRect, kPaneCount>& panes,
                              const DoubleClickContext& context, bool testChannels);
    void ReadPictureSize(int width, int height);

    int m_selectedChannel = -1;  // -1 four panes; 0..3 the pane filling the video area
    bool m_zoomActive = false;   // the enlarged pane shows m_zoomRect of its picture
    ZoomRect m_zoomRect;         // picture pixels; not limited to the picture here
    int m_zoomPercent = 100;     // 100..400
    int m_zoomTexWidth = 0;      // the enlarged pane's picture, read when zooming in
    int m_zoomTexHeight = 0;
    int m_flipState = 0;                          // 0..7
    std::array<int, kPaneCount> m_paneFlip = {};  // 1 mirrored; pane 0 never changes
};

}  // namespace kestro
