#include "telemetry/ui/telemetry_pictures.h"

#include <QEvent>
#include <QPainter>

#include "controls/bgr_color.h"
#include "controls/bitmap_button_ex.h"
#include "controls/bitmap_resource.h"
#include "controls/ui_font.h"

namespace kestro {

namespace {

constexpr char kPlaceholderPainterName[] = "kestroPlaceholderPainter";

// Paints the placeholder of the requested normal picture while the button has no picture
// of its own to show.
class PlaceholderPainter : public QObject {
  public:
    // The button is the QObject parent, so it owns the filter and deletes it, and the reference
    // kept here cannot outlive the button.
    explicit PlaceholderPainter(CBitmapButtonEx& button) : QObject(&button), m_button(button) {
        setObjectName(QLatin1String(kPlaceholderPainterName));
        button.installEventFilter(this);
    }
    void setPicture(Picture picture) { m_picture = picture; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // With a real picture shown, or the painter's picture set to None, the event goes on to
        // the button's own painting. Returning true below ends the event, so the button does not
        // paint over the placeholder.
        if (watched == &m_button && event->type() == QEvent::Paint &&
            m_button.ShownBitmap() == Picture::None && m_picture != Picture::None) {
            QPainter painter(&m_button);
            painter.drawPixmap(0, 0, PlaceholderPicture(m_picture));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    CBitmapButtonEx& m_button;
    Picture m_picture = Picture::None;
};

}  // namespace

TelemetryButtonFaces GraphModeFaces(uint8_t graphMode) {
    return graphMode == 1
               ? TelemetryButtonFaces{Picture::GraphSpeedNormal, Picture::GraphSpeedPressed,
                                      Picture::GraphSpeedPressed}
               : TelemetryButtonFaces{Picture::GraphGSensorNormal, Picture::GraphGSensorPressed,
                                      Picture::GraphGSensorPressed};
}

TelemetryButtonFaces SpeedUnitFaces(uint8_t speedUnitKmh) {
    return speedUnitKmh == 1
               ? TelemetryButtonFaces{Picture::UnitKmh, Picture::UnitMph, Picture::UnitMph}
               : TelemetryButtonFaces{Picture::UnitMph, Picture::UnitKmh, Picture::UnitKmh};
}

QSize TelemetryPictureSize(Picture picture) {
    switch (picture) {
        case Picture::UnitKmh:
        case Picture::UnitMph:
            return {32, 13};
        default:
            return {40, 40};
    }
}

QPixmap PlaceholderPicture(Picture picture) {
    const QSize size = TelemetryPictureSize(picture);
    QPixmap pixmap(size);
    pixmap.fill(ColorFromBgr(0x242424));
    QPainter painter(&pixmap);
    painter.setPen(ColorFromBgr(0x5A5A5A));
    // A one-pixel outline reaches one pixel past the given width and height, hence the minus 1:
    // for 32 x 13 it covers columns 0 to 31 and rows 0 to 12.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(ColorFromBgr(0xB4B4B4));
    painter.setFont(TahomaFont(size.height() < 20 ? 9 : 11));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                     QString::number(PictureNumber(picture)));
    return pixmap;
}

QPixmap TelemetryPicture(Picture picture) {
    QPixmap pixmap = LoadBitmapResource(picture);
    return pixmap.isNull() ? PlaceholderPicture(picture) : pixmap;
}

void ApplyButtonFaces(CBitmapButtonEx& button, const TelemetryButtonFaces& faces) {
    button.LoadBitmaps(faces.normal, faces.selected);
    button.SetHoverBitmap(faces.hover);
    // PlaceholderPainter has no Q_OBJECT, so findChild cannot tell it from other QObjects by type;
    // the object name does that. Reusing the one found keeps repeated calls from stacking filters
    // on the button.
    auto* painter = button.findChild<PlaceholderPainter*>(QLatin1String(kPlaceholderPainterName),
                                                          Qt::FindDirectChildrenOnly);
    if (button.NormalBitmap() == Picture::None) {  // the normal picture could not be loaded
        if (!painter) {
            painter = new PlaceholderPainter(button);
        }
        painter->setPicture(faces.normal);
        button.resize(TelemetryPictureSize(faces.normal));
    } else {
        if (painter) {
            painter->setPicture(Picture::None);
        }
        button.SizeToContent();
    }
    button.update();
}

}  // namespace kestro
