/*
 * Turns clicks, wheel steps and keys into a pane choice, a zoom rectangle and mirror flags, and
 * reports through the return value whether the caller has to act. Zooming depends on the pane
 * choice: the right button and the wheel do nothing until one pane is enlarged. A double click
 * during a zoom ends the zoom first, and only the next one goes back to four panes. The picture
 * size is remembered at each zoom in, because later resets to the whole picture are not all given
 * one.
 */
#include "app/video_area_zoom.h"

#include <algorithm>
#include <cstdio>

namespace kestro {

namespace {

// Mirror flags of panes 1, 2 and 3 for each flip state.
constexpr int kFlipTable[VideoAreaZoom::kFlipStates][3] = {
    {0, 0, 0},  // 0
    {1, 1, 1},  // 1
    {0, 1, 1},  // 2
    {1, 0, 1},  // 3
    {1, 1, 0},  // 4
    {0, 0, 1},  // 5
    {1, 0, 0},  // 6
    {0, 1, 0},  // 7
};

}  // namespace

// Neighbouring panes share their edge coordinate, and odd sizes leave the extra pixel to the right
// and bottom: an area from 0,0 to 641,481 splits at 320 and 240, so the right panes are 321 wide.
std::array<PaneRect, kPaneCount> VideoAreaZoom::FourPaneLayout(const PaneRect& area) {
    const int midX = area.right / 2;
    const int midY = area.bottom / 2;
    return {PaneRect{area.left, area.top, midX, midY}, PaneRect{midX, area.top, area.right, midY},
            PaneRect{area.left, midY, midX, area.bottom},
            PaneRect{midX, midY, area.right, area.bottom}};
}

std::array<PaneRect, kPaneCount> VideoAreaZoom::PaneLayout(const PaneRect& videoArea) const {
    // The range test also guards the array index below; -1 is the usual way into the four-pane
    // layout.
    if (m_selectedChannel < 0 || m_selectedChannel >= kPaneCount) {
        return FourPaneLayout(videoArea);
    }
    // The panes not chosen keep a default rectangle.
    std::array<PaneRect, kPaneCount> panes{};
    panes[m_selectedChannel] = videoArea;
    return panes;
}

// Right and bottom are excluded, so a point on a shared edge belongs to one pane only: with a
// split at 320, x 319 is left and x 320 is right.
bool VideoAreaZoom::Contains(const PaneRect& rect, ViewPoint point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

bool VideoAreaZoom::ChannelPresent(int pane, const DoubleClickContext& context,
                                   bool testChannels) const {
    // Without the test any pane may be enlarged; this is the case for the PC list until its
    // listing is complete.
    if (!testChannels) {
        return true;
    }
    // Pane p shows channel {0, 3, 2, 1}[p]; the table is its own inverse.
    return context.channels.slot[kChannelPane[pane]] != 0;
}

DoubleClickResult VideoAreaZoom::OnDoubleClick(ViewPoint point, const PaneRect& videoArea,
                                               const std::array<PaneRect, kPaneCount>& panes,
                                               const DoubleClickContext& context) {
    if (!Contains(videoArea, point)) {
        return DoubleClickResult::Ignored;
    }
    // The card list has to be ready and its channels are tested; the PC list needs no readiness,
    // but its channels are tested only once the listing is complete.
    if (context.activeList == 0) {
        if (!context.cardVideoReady) {
            return DoubleClickResult::Ignored;
        }
        return Enlarge(point, panes, context, true);
    }
    if (context.activeList == 1) {
        return Enlarge(point, panes, context, context.pcListingComplete);
    }
    return DoubleClickResult::Ignored;
}

DoubleClickResult VideoAreaZoom::ShowPane(int pane, const DoubleClickContext& context) {
    bool testChannels = true;
    if (context.activeList == 0) {
        if (!context.cardVideoReady) {
            return DoubleClickResult::Ignored;
        }
    } else if (context.activeList == 1) {
        testChannels = context.pcListingComplete;
    } else {
        return DoubleClickResult::Ignored;
    }
    // Comes before the zoom reset, so choosing the pane already shown leaves its zoom alone.
    if (pane < -1 || pane >= kPaneCount || pane == m_selectedChannel) {
        return DoubleClickResult::Ignored;
    }
    // Going back to four panes (-1) needs no channel. A refusal leaves both pane and zoom as they
    // were.
    if (pane >= 0 && !ChannelPresent(pane, context, testChannels)) {
        return DoubleClickResult::Refused;
    }
    // The percentage is tested as well because a double click ends a zoom without resetting it:
    // after a zoom to 150 % the flag can be off with 150 still stored.
    if (m_zoomActive || m_zoomPercent != kMinPercent) {
        m_zoomActive = false;
        m_zoomRect = {0, 0, m_zoomTexWidth, m_zoomTexHeight};
        m_zoomPercent = kMinPercent;
    }
    m_selectedChannel = pane;
    return DoubleClickResult::Relaid;
}

DoubleClickResult VideoAreaZoom::Enlarge(ViewPoint point,
                                         const std::array<PaneRect, kPaneCount>& panes,
                                         const DoubleClickContext& context, bool testChannels) {
    if (m_zoomActive) {
        // A wheel step after this continues from the kept value, for example from 150 to 160.
        m_zoomActive = false;  // the percentage keeps its value until the next zoom
        return DoubleClickResult::ZoomEnded;
    }
    if (m_selectedChannel == -1) {
        int hit = -1;
        for (int p = 0; p < kPaneCount; ++p) {
            if (Contains(panes[p], point)) {
                hit = p;
                break;
            }
        }
        // A point on no pane is refused in the same way as a pane whose channel is absent, and the
        // four panes stay.
        if (hit < 0 || !ChannelPresent(hit, context, testChannels)) {
            return DoubleClickResult::Refused;
        }
        m_selectedChannel = hit;
    } else {
        m_selectedChannel = -1;
    }
    return DoubleClickResult::Relaid;
}

void VideoAreaZoom::ReadPictureSize(int width, int height) {
    m_zoomTexWidth = width;
    m_zoomTexHeight = height;
}

bool VideoAreaZoom::OnRightButtonUp(ViewPoint point, const PaneRect& videoArea, int pictureWidth,
                                    int pictureHeight) {
    if (!Contains(videoArea, point) || m_selectedChannel == -1) {
        return false;
    }
    // Switching off restores the full picture from the size read when the zoom began.
    if (m_zoomActive) {
        m_zoomActive = false;
        m_zoomRect = {0, 0, m_zoomTexWidth, m_zoomTexHeight};
        m_zoomPercent = kMinPercent;
        return true;
    }
    m_zoomActive = true;
    // Must precede the rectangle, whose size is half the picture at 200 %: 1920 x 1080 gives 960 x
    // 540.
    ReadPictureSize(pictureWidth, pictureHeight);
    m_zoomRect.w = m_zoomTexWidth / 2;
    m_zoomRect.h = m_zoomTexHeight / 2;
    // Starts a quarter of the area before the pointer, but not below 0: in an area 800 wide,
    // pointer x 500 gives 300 and x 100 gives 0.
    m_zoomRect.x = std::max(point.x - videoArea.width() / 4, 0);
    m_zoomRect.y = std::max(point.y - videoArea.height() / 4, 0);
    m_zoomPercent = 200;
    return true;
}

bool VideoAreaZoom::OnWheel(ViewPoint point, int delta, const PaneRect& videoArea, int pictureWidth,
                            int pictureHeight) {
    if (!Contains(videoArea, point) || m_selectedChannel == -1) {
        return false;
    }
    // Only the sign of delta counts, not its size; the limits hold the percentage at 400 and 100.
    if (delta > 0) {
        m_zoomPercent = std::min(m_zoomPercent + kWheelStepPercent, kMaxPercent);
    } else {
        m_zoomPercent = std::max(m_zoomPercent - kWheelStepPercent, kMinPercent);
    }
    // Arriving at 100 % switches the zoom off, so an active wheel zoom is at least 110 %.
    if (m_zoomPercent == kMinPercent) {
        m_zoomRect = {0, 0, m_zoomTexWidth, m_zoomTexHeight};
        m_zoomActive = false;
        return true;
    }
    m_zoomActive = true;
    ReadPictureSize(pictureWidth, pictureHeight);
    // At 250 % the factor is 2.5, and a 1920 x 1080 picture gives a rectangle of 768 x 432.
    const double factor = m_zoomPercent / 100.0;
    m_zoomRect.w = static_cast<int>(m_zoomTexWidth / factor);
    m_zoomRect.h = static_cast<int>(m_zoomTexHeight / factor);
    // Half the area divided by the factor lies before the pointer: width 800 at 2.5 takes off 160,
    // so x 500 gives 340. At factor 2 this equals the right button's quarter.
    m_zoomRect.x = std::max(static_cast<int>(point.x - videoArea.width() / (2 * factor)), 0);
    m_zoomRect.y = std::max(static_cast<int>(point.y - videoArea.height() / (2 * factor)), 0);
    return true;
}

// The state wraps after eight presses. The table's three columns go to panes 1 to 3, hence the
// shift by one: the first press mirrors all three, the second only panes 2 and 3.
void VideoAreaZoom::OnFlip() {
    m_flipState = (m_flipState + 1) % kFlipStates;
    for (int i = 0; i < 3; ++i) {
        m_paneFlip[i + 1] = kFlipTable[m_flipState][i];
    }
}

std::string VideoAreaZoom::PercentText() const {
    // The longest text, 400%, takes five bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", m_zoomPercent);
    return text;
}

}  // namespace kestro
