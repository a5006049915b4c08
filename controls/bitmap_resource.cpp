/*
 * Loads a numbered PNG from a replaceable root folder and makes one key colour transparent. The
 * root is read afresh on each load, so a change affects later loads only.
 */
#include "controls/bitmap_resource.h"

#include <QImage>

namespace kestro {

namespace {
QString& Root() {
    static QString root = QStringLiteral(":/bitmaps");
    return root;
}
}  // namespace

QString BitmapResourceRoot() {
    return Root();
}

void SetBitmapResourceRoot(const QString& folder) {
    Root() = folder;
}

QPixmap LoadBitmapResource(Picture picture, uint32_t transparentBgr) {
    return LoadBitmapResource(PictureNumber(picture), transparentBgr);
}

QPixmap LoadBitmapResource(int number, uint32_t transparentBgr) {
    QImage image(Root() + u'/' + QString::number(number) + QStringLiteral(".png"));
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so a pixel matches by colour whatever its opacity. The
    // 32-bit format set above is what lets a scan line be read as QRgb.
    const QRgb key = RgbFromBgr(transparentBgr) & 0x00FFFFFFu;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == key) {
                line[x] = 0;
            }
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace kestro
