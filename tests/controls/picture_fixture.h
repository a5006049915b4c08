// Pictures made for one test: solid PNGs in a temporary folder that the picture loader reads
// instead of the application's artwork.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "controls/bitmap_resource.h"

namespace kestro::test {

class PictureFolder {
  public:
    PictureFolder() : m_saved(BitmapResourceRoot()) { SetBitmapResourceRoot(m_dir.path()); }
    ~PictureFolder() { SetBitmapResourceRoot(m_saved); }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // A picture filled with `color`; the left `magentaColumns` columns are magenta.
    void Add(int number, QSize size, QColor color, int magentaColumns = 0) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QPainter(&image).fillRect(0, 0, magentaColumns, size.height(), QColor(255, 0, 255));
        image.save(m_dir.filePath(QString::number(number) + ".png"));
    }

  private:
    QTemporaryDir m_dir;
    QString m_saved;
};

inline QColor PixelAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

}  // namespace kestro::test
