/*
 * Builds a QFont from an ordered family list; the sans-serif hint guides Qt's choice when none of
 * them is installed.
 */
#include "controls/ui_font.h"

#include <QStringList>

namespace kestro {

QFont TahomaFont(int pixelHeight, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Noto Sans CJK KR")});
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace kestro
