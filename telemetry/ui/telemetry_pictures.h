// Pictures of the telemetry controls: the faces of the graph mode, unit and play buttons for
// the states the display shows. A picture missing from the resources is replaced by a drawn
// placeholder of the picture's size (a framed box with its number), so a missing file shows
// as such instead of leaving a hole or failing.
#pragma once

#include <QPixmap>
#include <QSize>

#include <cstdint>

#include "resources/picture_ids.h"

namespace kestro {

class CBitmapButtonEx;

// The faces of a picture button: normal, selected (pressed), hover.
struct TelemetryButtonFaces {
    Picture normal = Picture::None;
    Picture selected = Picture::None;
    Picture hover = Picture::None;
    friend bool operator==(const TelemetryButtonFaces&, const TelemetryButtonFaces&) = default;
};

// The graph mode button for `graphMode` (0 G-sensor graph, 1 speed graph).
TelemetryButtonFaces GraphModeFaces(uint8_t graphMode);
// The unit button for `speedUnitKmh` (1 km/h, 0 mph): the selected face is the other unit.
TelemetryButtonFaces SpeedUnitFaces(uint8_t speedUnitKmh);
// The play/pause button while playing: the pause faces.
inline constexpr TelemetryButtonFaces kPlayingFaces{Picture::PauseNormal, Picture::PausePressed,
                                                    Picture::PausePressed};

// Size of a telemetry picture: 32 x 13 for the unit pictures, 40 x 40 for the graph mode and
// play pictures and any other.
QSize TelemetryPictureSize(Picture picture);

// The picture from the resources, or its placeholder.
QPixmap TelemetryPicture(Picture picture);

// The placeholder of a picture.
QPixmap PlaceholderPicture(Picture picture);

// Gives `button` the pictures of `faces` and sizes it to its normal picture. When the
// normal picture is missing, the button takes the picture's size and paints its placeholder.
void ApplyButtonFaces(CBitmapButtonEx& button, const TelemetryButtonFaces& faces);

}  // namespace kestro
