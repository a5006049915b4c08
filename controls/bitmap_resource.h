// Pictures by number: the PNG ":/bitmaps/<number>.png" of the application's resources.
// Pixels of the transparent colour (magenta unless told otherwise) come out fully
// transparent, so whatever lies behind the control shows through them.
#pragma once

#include <QPixmap>
#include <QString>

#include <cstdint>

#include "controls/bgr_color.h"
#include "resources/picture_ids.h"

namespace kestro {

// A null pixmap when the picture does not exist.
QPixmap LoadBitmapResource(Picture picture, uint32_t transparentBgr = kTransparentBgr);
// The same by the picture's number.
QPixmap LoadBitmapResource(int number, uint32_t transparentBgr = kTransparentBgr);

// The folder the pictures are read from (":/bitmaps" unless changed).
QString BitmapResourceRoot();
// Reads pictures from another folder (tests).
void SetBitmapResourceRoot(const QString& folder);

}  // namespace kestro
