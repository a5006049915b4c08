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
    explicit PlaceholderPainter(CBitmapButtonEx& button) : QObject(&button), m_button(button) {
        setObjectName(QLatin1String(kPlaceholderPainterName));
        button.installEventFilter(this);
    }
    void setNumber(int number) { m_number = number; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_button && event->type() == QEvent::Paint && m_button.ShownBitmap() == 0 &&
            m_number != 0) {
            QPainter painter(&m_button);
            painter.drawPixmap(0, 0, PlaceholderPicture(m_number));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    CBitmapButtonEx& m_button;
    int m_number = 0;
};

}  // namespace

QSize TelemetryPictureSize(int number) {
    switch (number) {
        case 627:
        case 628:
            return {32, 13};
        default:
            return {40, 40};
    }
}

QPixmap PlaceholderPicture(int number) {
    const QSize size = TelemetryPictureSize(number);
    QPixmap pixmap(size);
    pixmap.fill(ColorFromBgr(0x242424));
    QPainter painter(&pixmap);
    painter.setPen(ColorFromBgr(0x5A5A5A));
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(ColorFromBgr(0xB4B4B4));
    painter.setFont(TahomaFont(size.height() < 20 ? 9 : 11));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::number(number));
    return pixmap;
}

QPixmap TelemetryPicture(int number) {
    QPixmap picture = LoadBitmapResource(number);
    return picture.isNull() ? PlaceholderPicture(number) : picture;
}

void ApplyButtonFaces(CBitmapButtonEx& button, const TelemetryButtonFaces& faces) {
    button.LoadBitmaps(faces.normal, faces.selected);
    button.SetHoverBitmap(faces.hover);
    auto* painter = button.findChild<PlaceholderPainter*>(QLatin1String(kPlaceholderPainterName),
                                                          Qt::FindDirectChildrenOnly);
    if (button.NormalBitmap() == 0) {  // the normal picture could not be loaded
        if (!painter) {
            painter = new PlaceholderPainter(button);
        }
        painter->setNumber(faces.normal);
        button.resize(TelemetryPictureSize(faces.normal));
    } else {
        if (painter) {
            painter->setNumber(0);
        }
        button.SizeToContent();
    }
    button.update();
}

}  // namespace kestro
