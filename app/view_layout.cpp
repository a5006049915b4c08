#include "app/view_layout.h"

#include <algorithm>

#include "app/form101.h"
#include "app/view_ids.h"

namespace kestro {

namespace {

constexpr int kColumn = 240;       // right-hand column (map, lists)
constexpr int kPlaybackEnd = 240;  // right end of the six playback buttons

QSize NominalSize(int id) {
    const ControlSpec* spec = FindControl(id);
    return spec ? spec->size : QSize();
}

}  // namespace

QRect ViewLayout::Geometry(int id) const {
    for (const auto& [control, rect] : controls) {
        if (control == id) {
            return rect;
        }
    }
    return QRect();
}

void ViewLayout::SetGeometry(int id, const QRect& rect) {
    for (auto& [control, placed] : controls) {
        if (control == id) {
            placed = rect;
            return;
        }
    }
    controls.emplace_back(id, rect);
}

ViewLayout ComputeViewLayout(QSize client, int selectedChannel) {
    const int cx = client.width();
    const int cy = client.height();
    ViewLayout out;
    const auto sized = [&](int id, int x, int y, int w, int h) {
        out.controls.emplace_back(id, QRect(x, y, w, h));
    };
    const auto at = [&](int id, int x, int y) {
        out.controls.emplace_back(id, QRect(QPoint(x, y), NominalSize(id)));
    };

    sized(idc::kTab, cx - kColumn, 230, kColumn, cy - 276);
    sized(idc::kMapPicture, cx - 163, 83, 86, 85);
    out.mapRect = QRect(cx - kColumn, 30, 238, 200);
    sized(idc::kTitle, 0, 0, cx - kColumn, 30);
    at(idc::kCategoryStrip, cx - kColumn, cy - 60);
    sized(idc::kClose, cx - 33, 4, 23, 23);
    sized(idc::kMaximise, cx - 58, 4, 23, 23);
    sized(idc::kMinimise, cx - 83, 4, 23, 23);
    sized(idc::kManual, cx - kColumn, 0, 80, 30);

    const int row = cy - 40;
    at(idc::kPrev, 0, row);
    at(idc::kBack10, 40, row);
    at(idc::kPlay, 80, row);
    at(idc::kStop, 120, row);
    at(idc::kForward10, 160, row);
    at(idc::kNext, 200, row);

    at(idc::kSpeedValue, 40, cy - 120);
    at(idc::kSpeedUnit, 50, cy - 70);
    at(idc::kGraphValue, cx - 362, cy - 107);
    at(idc::kGX, cx - 320, cy - 122);
    at(idc::kGY, cx - 320, cy - 107);
    at(idc::kGZ, cx - 320, cy - 92);

    at(idc::kCategoryAll, cx - 240, row);
    at(idc::kCategoryDriving, cx - 180, row);
    at(idc::kCategoryEvent, cx - 120, row);
    at(idc::kCategoryParking, cx - 60, row);

    // The decoding, codec and zoom labels, the mute button and the volume slider keep their
    // places from the right edge; in a window so narrow that the labels would reach the
    // playback buttons the group moves right, and the volume slider gets shorter.
    const int shift = std::max(0, kPlaybackEnd + 4 - (cx - 792));
    at(idc::kZoom, cx - 712 + shift, cy - 30);
    at(idc::kDecodeMode, cx - 792 + shift, cy - 30);
    at(idc::kCodec, cx - 752 + shift, cy - 30);

    at(idc::kFaster, cx - 440, row);
    at(idc::kSpeedBox, cx - 480, row);
    at(idc::kSlower, cx - 520, row);
    at(idc::kBackup, cx - 280, row);
    at(idc::kFlip, cx - 320, row);
    at(idc::kCapture, cx - 360, row);
    at(idc::kGraphMode, cx - 400, row);
    at(idc::kPlaySpeed, cx - 472, cy - 30);

    at(idc::kElapsed, cx - 350, cy - 64);
    at(idc::kDuration, cx - 310, cy - 64);

    sized(idc::kSeek, 120, cy - 65, cx - 490, 16);

    const QSize volume = NominalSize(idc::kVolume);
    sized(idc::kVolume, cx - 640 + shift, cy - 30, volume.width() - shift, volume.height());
    at(idc::kMute, cx - 660 + shift, cy - 30);

    sized(idc::kBottomBar, 0, cy - 40, cx, cy);

    out.videoArea = {2, 32, cx - kColumn, cy - 131};
    const int r = out.videoArea.right;
    const int b = out.videoArea.bottom;
    if (selectedChannel < 0 || selectedChannel > 3) {
        out.paneRect = {EdgeRect{2, 32, r / 2, b / 2}, EdgeRect{r / 2, 32, r, b / 2},
                        EdgeRect{2, b / 2, r / 2, b}, EdgeRect{r / 2, b / 2, r, b}};
    } else {
        out.paneRect = {};
        out.paneRect[selectedChannel] = out.videoArea;
    }
    for (int p = 0; p < 4; ++p) {
        const EdgeRect& pane = out.paneRect[p];
        sized(idc::kPane0 + p, pane.left, pane.top, pane.width(), pane.height());
    }

    for (int k = 0; k < 26; ++k) {
        sized(idc::kDriveA + k, cx - 410 + 17 * k, 5, 20, 20);
    }
    return out;
}

QRect ResizeCorner(QSize client) {
    const int left = client.width() - 50 > 0 ? client.width() - 50 : 1;
    const int top = client.height() - 130 > 0 ? client.height() - 130 : 1;
    return QRect(QPoint(left, top), QPoint(client.width() - 1, client.height() - 1));
}

bool InResizeCorner(QSize client, QPoint point) {
    return ResizeCorner(client).contains(point);
}

bool PressGoesToMap(QSize client, QPoint point) {
    return point.x() > client.width() - kColumn && point.y() >= 31 && point.y() <= 229;
}

}  // namespace kestro
