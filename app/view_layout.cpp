/*
 * Computes where everything in the main window goes from the client size alone, then answers a few
 * hit tests from the same size. ComputeViewLayout appends control after control to a list,
 * measuring most positions back from the right edge (cx) and the bottom edge (cy), so these follow
 * their edge when the window grows. Geometry and SetGeometry search that list from the front
 * afterwards. The layout keeps no state between calls, so a new size means computing it again.
 */
#include "app/view_layout.h"

#include <algorithm>

#include "app/control_ids.h"
#include "app/form101.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "media/engine_messages.h"

namespace kestro {

namespace {

constexpr int kColumn = 240;       // right-hand column (map, lists)
constexpr int kPlaybackEnd = 240;  // right end of the six playback buttons

// An id without a spec gets a default QSize, which is -1 by -1, so a control placed with it ends
// up with an invalid rectangle.
QSize NominalSize(ControlId id) {
    const ControlSpec* spec = FindControl(id);
    return spec ? spec->size : QSize();
}

}  // namespace

QRect ViewLayout::Geometry(ControlId id) const {
    for (const auto& [control, rect] : controls) {
        if (control == id) {
            return rect;
        }
    }
    return QRect();
}

// Replaces the first entry found, which is also the one Geometry returns, and leaves its place in
// the order alone.
void ViewLayout::SetGeometry(ControlId id, const QRect& rect) {
    for (auto& [control, placed] : controls) {
        if (control == id) {
            placed = rect;
            return;
        }
    }
    controls.emplace_back(id, rect);
}

ViewLayout ComputeViewLayout(QSize client, int selectedChannel, bool videoOnly) {
    const int cx = client.width();
    const int cy = client.height();
    ViewLayout out;
    const auto sized = [&](ControlId id, int x, int y, int w, int h) {
        out.controls.emplace_back(id, QRect(x, y, w, h));
    };
    const auto at = [&](ControlId id, int x, int y) {
        out.controls.emplace_back(id, QRect(QPoint(x, y), NominalSize(id)));
    };

    // Starts where the map ends (30 + 200) and stops 46 pixels above the bottom: with cy = 720 the
    // height is 444, so it covers y = 230 to 673.
    sized(ControlId::Tab, cx - kColumn, 230, kColumn, cy - 276);
    sized(ControlId::MapPicture, cx - 163, 83, 86, 85);
    out.mapRect = QRect(cx - kColumn, 30, 238, 200);
    sized(ControlId::Title, 0, 0, cx - kColumn, 30);
    at(ControlId::CategoryStrip, cx - kColumn, cy - 60);
    sized(ControlId::Close, cx - 33, 4, 23, 23);
    sized(ControlId::Maximise, cx - 58, 4, 23, 23);
    sized(ControlId::Minimise, cx - 83, 4, 23, 23);
    sized(ControlId::Manual, cx - kColumn, 0, 80, 30);

    const int row = cy - 40;
    // The six buttons stand 40 pixels apart from x = 0, so the sixth slot ends at 240.
    // kPlaybackEnd must change with them.
    at(ControlId::Prev, 0, row);
    at(ControlId::Back10, 40, row);
    at(ControlId::Play, 80, row);
    at(ControlId::Stop, 120, row);
    at(ControlId::Forward10, 160, row);
    at(ControlId::Next, 200, row);

    at(ControlId::SpeedValue, 40, cy - 120);
    at(ControlId::SpeedUnit, 50, cy - 70);
    at(ControlId::GraphScale, cx - 362, cy - 107);
    at(ControlId::GX, cx - 320, cy - 122);
    at(ControlId::GY, cx - 320, cy - 107);
    at(ControlId::GZ, cx - 320, cy - 92);

    at(ControlId::CategoryAll, cx - 240, row);
    at(ControlId::CategoryDriving, cx - 180, row);
    at(ControlId::CategoryEvent, cx - 120, row);
    at(ControlId::CategoryParking, cx - 60, row);

    // The decoding, codec and zoom labels, the mute button and the volume slider keep their
    // places from the right edge; in a window so narrow that the labels would reach the
    // playback buttons the group moves right, and the volume slider gets shorter.
    const int shift = std::max(0, kPlaybackEnd + 4 - (cx - 832));
    // The shift is 1076 - cx, or 0 from cx = 1076 upwards. At cx = 1000 it is 76, which puts
    // DecodeMode, the leftmost of the group, at 1000 - 832 + 76 = 244, four pixels clear of the
    // playback buttons.
    at(ControlId::Zoom, cx - 752 + shift, cy - 30);
    at(ControlId::DecodeMode, cx - 832 + shift, cy - 30);
    at(ControlId::Codec, cx - 792 + shift, cy - 30);

    at(ControlId::Faster, cx - 480, row);
    at(ControlId::SpeedBox, cx - 520, row);
    at(ControlId::Slower, cx - 560, row);
    at(ControlId::Backup, cx - 280, row);
    at(ControlId::Export, cx - 320, row);
    at(ControlId::Flip, cx - 360, row);
    at(ControlId::Capture, cx - 400, row);
    at(ControlId::GraphMode, cx - 440, row);
    at(ControlId::PlaySpeed, cx - 512, cy - 30);

    at(ControlId::Elapsed, cx - 350, cy - 64);
    at(ControlId::Duration, cx - 310, cy - 64);

    // Ends at cx - 370 (120 + cx - 490), 20 pixels before the elapsed time.
    sized(ControlId::Seek, 120, cy - 65, cx - 490, 16);

    const QSize volume = NominalSize(ControlId::Volume);
    // The shift is added to x and taken from the width, so the right end of the slider stays where
    // it was.
    sized(ControlId::Volume, cx - 680 + shift, cy - 30, volume.width() - shift, volume.height());
    at(ControlId::Mute, cx - 700 + shift, cy - 30);

    sized(ControlId::BottomBar, 0, cy - 40, cx, cy);

    out.videoArea = videoOnly ? EdgeRect{0, 0, cx, cy} : EdgeRect{2, 32, cx - kColumn, cy - 131};
    const int l = out.videoArea.left;
    const int t = out.videoArea.top;
    const int r = out.videoArea.right;
    const int b = out.videoArea.bottom;
    // Any channel outside 0 to 3 means all four panes, so the index below stays in range. The
    // split lies at half the right and bottom edge coordinates: for 1280 by 720 the area is 2, 32,
    // 1040, 589 and the panes meet at x = 520, y = 294. Edges are exclusive, so neighbours share
    // them without a gap.
    if (selectedChannel < 0 || selectedChannel > 3) {
        out.paneRect = {EdgeRect{l, t, r / 2, b / 2}, EdgeRect{r / 2, t, r, b / 2},
                        EdgeRect{l, b / 2, r / 2, b}, EdgeRect{r / 2, b / 2, r, b}};
    } else {
        out.paneRect = {};
        out.paneRect[selectedChannel] = out.videoArea;
    }
    // Panes that are not shown are placed too, with an empty rectangle, so Geometry finds an entry
    // for all four.
    for (int p = 0; p < 4; ++p) {
        const EdgeRect& pane = out.paneRect[p];
        sized(PaneControl(p), pane.left, pane.top, pane.width(), pane.height());
    }

    for (int k = 0; k < 26; ++k) {
        sized(DriveLetterControl(k), cx - 410 + 17 * k, 5, 20, 20);
    }
    return out;
}

QRect ResizeCorner(QSize client) {
    const int left = client.width() - 50 > 0 ? client.width() - 50 : 1;
    const int top = client.height() - 130 > 0 ? client.height() - 130 : 1;
    // QRect takes its second point as inclusive, hence the - 1. For 1280 by 720 the corner runs
    // from 1230, 590 to 1279, 719.
    return QRect(QPoint(left, top), QPoint(client.width() - 1, client.height() - 1));
}

bool InResizeCorner(QSize client, QPoint point) {
    return ResizeCorner(client).contains(point);
}

bool PressGoesToMap(QSize client, QPoint point) {
    return point.x() > client.width() - kColumn && point.y() >= 31 && point.y() <= 229;
}

}  // namespace kestro
