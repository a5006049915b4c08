// Pictures of the telemetry controls by number. A picture missing from the resources is
// replaced by a drawn placeholder of the picture's size (a framed box with its number), so a
// missing file shows as such instead of leaving a hole or failing.
#pragma once

#include <QPixmap>
#include <QSize>

#include "telemetry/telemetry_display.h"

namespace kestro {

class CBitmapButtonEx;

// Size of a telemetry picture: 40 x 40 for the graph mode and play pictures, 32 x 13 for the
// unit pictures (627, 628); 40 x 40 for any other number.
QSize TelemetryPictureSize(int number);

// The picture `number` from the resources, or its placeholder.
QPixmap TelemetryPicture(int number);

// The placeholder of picture `number`.
QPixmap PlaceholderPicture(int number);

// Gives `button` the pictures of `faces` and sizes it to its normal picture. When the
// normal picture is missing, the button takes the picture's size and paints its placeholder.
void ApplyButtonFaces(CBitmapButtonEx& button, const TelemetryButtonFaces& faces);

}  // namespace kestro
