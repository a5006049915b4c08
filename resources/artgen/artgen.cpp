// Draws the viewer's pictures (one PNG per picture number) for its dark design.
//
//   kestro-artgen DIR          writes every picture into DIR
//   kestro-artgen --check DIR  compares DIR with freshly drawn pictures; exit status 1 when
//                              a picture is missing, has another size or other pixels
//
// Pictures are drawn with antialiasing on a transparent canvas and then flattened: fully
// transparent pixels become the picture's key colour (magenta for buttons, so the window
// behind shows through), partly covered edge pixels are blended over the colour the picture
// will sit on, so no fringe of the key colour is left.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "../picture_ids.h"  // the program's picture names

namespace {

using kestro::DriveLetterPicture;
using kestro::Picture;
using kestro::PictureNumber;
using P = Picture;

using Draw = std::function<void(QPainter&)>;

// Colours of the design.
const QColor kGlyph(0xB4, 0xB4, 0xB4);
// Dimmed grey for disabled faces; TitleButton uses it when it is given State::Hover.
const QColor kGlyphDim(0x5A, 0x5A, 0x5A);
// Used for hovered bar glyphs, raised title glyphs and the captions of highlighted category and
// manual buttons, where the glyph itself may be in the accent colour.
const QColor kGlyphBright(0xF2, 0xF2, 0xF2);
const QColor kAccent(0x2C, 0xC8, 0xC8);      // glyphs of the active face
const QColor kAccentFill(0x0E, 0x7C, 0x7C);  // filled active shapes with white text
const QColor kPlate(0x2A, 0x2A, 0x2A);       // behind an active glyph
const QColor kPlateEdge(0x36, 0x36, 0x36);
const QColor kCloseRed(0xC4, 0x2B, 0x1C);
// As a key this marks pixels nothing was drawn on. Render keeps drawn pixels from taking exactly
// this value, so a drawing may use colours close to it.
const QRgb kMagenta = qRgb(255, 0, 255);

// The recipe for one picture. The draw functions use absolute pixel coordinates and nothing scales
// them, so width and height must suit the function stored in draw. Both key and backdrop must be
// opaque (made with qRgb), because Render compares the key with a whole pixel, alpha byte
// included.
struct PictureDrawing {
    Picture picture;
    int width, height;
    QRgb key;       // colour of the transparent pixels
    QRgb backdrop;  // colour the picture sits on (for edge blending)
    Draw draw;
};

// The size is set in pixels, not points, so the text does not depend on the resolution Qt assumes
// for the canvas. Where the named family is not installed Qt substitutes another one, which
// changes the pixels of the pictures with text and so the result of a --check run.
QFont ArtFont(int pixels, bool bold = true) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Centres the text both ways in the box. It leaves its font and pen set on the painter, so code
// drawing afterwards has to set its own; Fill and Stroke are unaffected because they take their
// colour as an argument.
void Text(QPainter& p, const QRectF& box, const QString& text, int pixels, const QColor& color,
          bool bold = true) {
    p.setFont(ArtFont(pixels, bold));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// Works in two passes: the drawing goes onto a canvas with alpha, then each pixel is turned into
// an opaque one, either the key or a blend with the backdrop. Width and height carry over
// unchanged to the result.
QImage Render(const PictureDrawing& picture) {
    QImage canvas(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the second pass relies on untouched pixels having
    // alpha 0.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels of the canvas are read.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        picture.draw(p);
    }
    QImage out(picture.width, picture.height, QImage::Format_RGB32);
    const QColor back = QColor::fromRgb(picture.backdrop);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = QColor::fromRgba(canvas.pixel(x, y));  // unpremultiplied
            const int a = c.alpha();
            // Only alpha 0 gives the key. A pixel with alpha 1 already counts as drawn and ends up
            // almost in the backdrop colour.
            if (a == 0) {
                out.setPixel(x, y, picture.key);
                continue;
            }
            // Weighted mean of drawing and backdrop; adding 127 rounds to the nearest value. For
            // fg 180, bg 28 and a 128: 23040 + 3556 + 127 = 26723, divided by 255 gives 104. With
            // a 255 the result is exactly fg, and it cannot exceed 255.
            const auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            QRgb rgb = qRgb(mix(c.red(), back.red()), mix(c.green(), back.green()),
                            mix(c.blue(), back.blue()));
            // A drawn pixel equal to the key would turn transparent in the window. Flipping the
            // lowest bit of blue changes it by one step: magenta (255, 0, 255) becomes (255, 0,
            // 254), and white in the list pictures becomes (255, 255, 254).
            if (rgb == picture.key) {
                rgb = qRgb(qRed(rgb), qGreen(rgb), qBlue(rgb) ^ 1);  // never the key by chance
            }
            out.setPixel(x, y, rgb);
        }
    }
    return out;
}

// ---- Glyphs (drawn in a 40 by 40 box unless said) -------------------------------------

void Fill(QPainter& p, const QPainterPath& path, const QColor& color) {
    // fillPath ignores the painter's pen and brush, so no outline is added and a pen left over
    // from Plate or Text does no harm.
    p.fillPath(path, color);
}

// Joins the points in the given order. Closing the path matters when it is stroked, as in
// GlyphFlip and MapPlaceholder: without it the last side would be missing.
QPainterPath Poly(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// Takes x, y, width and height, so callers can pass a plain braced list; the same radius is used
// in both directions.
QPainterPath RoundRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void Stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(path, pen);
}

using Glyph = std::function<void(QPainter&, const QColor&)>;

// The centroid of the triangle lies at x = (15 + 15 + 29) / 3, about 19.7, and y = 20, so it looks
// centred in the box although its bounds are shifted to the right.
void GlyphPlay(QPainter& p, const QColor& c) {
    Fill(p, Poly({{15, 11.5}, {15, 28.5}, {29, 20}}), c);
}
// The bars span x 13 to 18 and 22 to 27, symmetrical about the centre at 20.
void GlyphPause(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({13, 12, 5, 16}, 1), c);
    Fill(p, RoundRect({22, 12, 5, 16}, 1), c);
}
void GlyphStop(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({13.5, 13.5, 13, 13}, 2), c);
}
// The bar ends at x 14.5 and the triangle's tip is at 16.5, which leaves a gap of two pixels.
void GlyphPrev(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({11.5, 13, 3, 14}, 1), c);
    Fill(p, Poly({{28, 13}, {28, 27}, {16.5, 20}}), c);
}
// Mirror image of GlyphPrev about x = 20: its tip at 16.5 becomes 40 - 16.5 = 23.5. Change both
// together to keep the pair matched.
void GlyphNext(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({25.5, 13, 3, 14}, 1), c);
    Fill(p, Poly({{12, 13}, {12, 27}, {23.5, 20}}), c);
}
// A circular arrow with "10" in it; `forward` turns it clockwise.
void GlyphSkip10(QPainter& p, const QColor& c, bool forward) {
    // The saved state limits the mirroring below to the arrow.
    p.save();
    // Together these two calls map x to 40 - x, so a point at 12.2 lands on 27.8. The order
    // counts: scaling before translating would move the arrow out of the box.
    if (forward) {
        p.translate(40, 0);
        p.scale(-1, 1);
    }
    QPainterPath arc;
    const QRectF circle(9, 9, 22, 22);
    // Qt measures angles counter-clockwise from the right. The arc runs from 110 degrees over 290
    // to 400, which is 40, and so leaves a 70-degree gap at the top.
    arc.arcMoveTo(circle, 110);
    arc.arcTo(circle, 110, 290);
    Stroke(p, arc, c, 2.2);
    // Arrow head at the arc's start (upper left), pointing along the turn.
    Fill(p, Poly({{12.2, 6.2}, {17.2, 13.6}, {9.0, 13.2}}), c);
    // Restored before the text is drawn, otherwise the forward picture would show a mirrored "10".
    p.restore();
    Text(p, QRectF(10, 13, 20, 14), QStringLiteral("10"), 9, c);
}
// A speedometer; the needle leans left (slower) or right (faster).
void GlyphGauge(QPainter& p, const QColor& c, bool faster) {
    QPainterPath arc;
    const QRectF circle(8, 10, 24, 24);
    // From 200 degrees the arc sweeps 220 clockwise over the top to -20, leaving the dial open at
    // the bottom for the sign.
    arc.arcMoveTo(circle, 200);
    arc.arcTo(circle, 200, -220);
    Stroke(p, arc, c, 2.2);
    // The centre of the circle above: 8 + 12 and 10 + 12. Move the two together or the needle
    // leaves the dial's centre.
    const QPointF hub(20, 22);
    const qreal angle = faster ? 35.0 : 145.0;  // degrees from the right, counter-clockwise
    const qreal rad = angle * M_PI / 180.0;
    // The sine is subtracted because y grows downwards on the canvas. For 35 degrees the tip is
    // near (27.8, 16.6), for 145 degrees near (12.2, 16.6), so the two needles mirror each other.
    const QPointF tip(hub.x() + 9.5 * std::cos(rad), hub.y() - 9.5 * std::sin(rad));
    Stroke(
        p,
        [&] {
            QPainterPath needle(hub);
            needle.lineTo(tip);
            return needle;
        }(),
        c, 2.2);
    QPainterPath dot;
    dot.addEllipse(hub, 2.4, 2.4);
    Fill(p, dot, c);
    // A minus or plus under the hub.
    Fill(p, RoundRect({16, 28.2, 8, 1.8}, 0.9), c);
    // The upright bar shares the centre (20, 29.1) with the horizontal one and turns the minus
    // into a plus.
    if (faster) {
        Fill(p, RoundRect({19.1, 25.1, 1.8, 8}, 0.9), c);
    }
}
// The lens is cut out of the body and a smaller disc is put back in, so a transparent ring from
// radius 2.4 to 4.6 shows what is behind the picture. Body and bump are united first to form one
// outline.
void GlyphCamera(QPainter& p, const QColor& c) {
    QPainterPath body = RoundRect({9.5, 14, 21, 14.5}, 2.5);
    QPainterPath bump = RoundRect({15, 11, 8, 5}, 1.5);
    QPainterPath lens;
    lens.addEllipse(QPointF(20, 21.2), 4.6, 4.6);
    QPainterPath inner;
    inner.addEllipse(QPointF(20, 21.2), 2.4, 2.4);
    Fill(p, body.united(bump).subtracted(lens), c);
    Fill(p, inner, c);
}
// An outlined triangle on the left and a filled one on the right mirror each other about x = 20,
// with a dashed axis between them.
void GlyphFlip(QPainter& p, const QColor& c) {
    Stroke(p, Poly({{17, 12}, {17, 28}, {8, 28}}), c, 1.8);
    Fill(p, Poly({{23, 12}, {23, 28}, {32, 28}}), c);
    // Gives six dashes, starting at y 9, 13, 17, 21, 25 and 29; the last ends at 31.2.
    for (int y = 9; y < 32; y += 4) {
        Fill(p, RoundRect({19.3, qreal(y), 1.4, 2.2}, 0.6), c);
    }
}
// The arrow's shaft reaches to y 21, into the head that begins at 18, so the two join without a
// seam.
void GlyphBackup(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({18.9, 9, 2.2, 12}, 1), c);
    Fill(p, Poly({{14, 18}, {26, 18}, {20, 25}}), c);
    QPainterPath tray;
    // The path is left open, so the tray has no top edge and the arrow points into it.
    tray.moveTo(11, 22);
    tray.lineTo(11, 29.5);
    tray.lineTo(29, 29.5);
    tray.lineTo(29, 22);
    Stroke(p, tray, c, 2.2);
}
// One open path down and then right, so the corner gets a round join. Both graph glyphs draw it
// first and put their curves on top.
void Axes(QPainter& p, const QColor& c) {
    QPainterPath axes;
    axes.moveTo(10, 10);
    axes.lineTo(10, 30);
    axes.lineTo(31, 30);
    Stroke(p, axes, c, 1.6);
}
// Graph of the G-sensor: three waves in the colours of the three axes.
void GlyphGraphG(QPainter& p, bool active) {
    Axes(p, active ? kAccent : kGlyph);
    const QColor waves[3] = {QColor(0x81, 0xC0, 0x6F), QColor(0x4F, 0x7F, 0xC8),
                             QColor(0xD0, 0x4A, 0x4A)};
    // Resting heights of the waves. With an amplitude of 2.6 the lowest wave goes down to y 28.6,
    // just above the horizontal axis at 30.
    const qreal base[3] = {16, 21, 26};
    for (int k = 0; k < 3; ++k) {
        QPainterPath wave;
        // Nineteen points one pixel apart, from x 12.5 to 30.5. The term 3 * k shifts each wave by
        // 2.1 radians against the one before it, so they do not run in parallel.
        for (int i = 0; i <= 18; ++i) {
            const qreal x = 12.5 + i;
            const qreal y = base[k] + 2.6 * std::sin((i + 3 * k) * 0.7);
            // The first point has to start the path; a lineTo on an empty path would draw a line
            // from the origin.
            i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        QColor w = waves[k];
        // darker(125) divides the brightness by 1.25 and keeps the hue, so the three axes can
        // still be told apart on the normal face.
        if (!active) {
            w = w.darker(125);
        }
        Stroke(p, wave, w, 1.6);
    }
}
// Graph of the speed: one rising line.
void GlyphGraphSpeed(QPainter& p, bool active) {
    Axes(p, active ? kAccent : kGlyph);
    QPainterPath line;
    // Two curves meet at (22, 18). Their control points (18, 17) and (26, 19) lie on one straight
    // line through it, which keeps the bend smooth; move them together.
    line.moveTo(12.5, 27);
    line.cubicTo(17, 26, 18, 17, 22, 18);
    line.cubicTo(26, 19, 27, 12, 31, 11);
    QColor pink(0xFF, 0x3C, 0x96);
    if (!active) {
        pink = pink.darker(125);
    }
    Stroke(p, line, pink, 2.0);
}

// Category glyphs, drawn in the upper part of a 60 by 40 button.
void GlyphAll(QPainter& p, const QColor& c) {
    // The squares start 8.5 apart and are 6.5 wide, so gaps of 2 remain. The block spans x 22.5 to
    // 37.5, centred on 30, and ends at y 20.5, above the caption that CategoryButton places from
    // 23 on.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            Fill(p, RoundRect({22.5 + 8.5 * i, 5.5 + 8.5 * j, 6.5, 6.5}, 1.5), c);
        }
    }
}
// Window and lamps are holes in the body rather than painted shapes, so the plate or the bare
// button shows through them. The same function also draws the list row picture.
void GlyphCar(QPainter& p, const QColor& c) {
    QPainterPath body = RoundRect({18, 12, 24, 8}, 2.5);
    QPainterPath cabin = Poly({{22.5, 12.5}, {25.5, 6.5}, {34.5, 6.5}, {37.5, 12.5}});
    QPainterPath shape = body.united(cabin);
    QPainterPath window = Poly({{24.8, 11.6}, {26.8, 8.2}, {33.2, 8.2}, {35.2, 11.6}});
    QPainterPath lamps;
    lamps.addEllipse(QPointF(22.2, 15.6), 1.6, 1.6);
    lamps.addEllipse(QPointF(37.8, 15.6), 1.6, 1.6);
    Fill(p, shape.subtracted(window).subtracted(lamps), c);
    // The wheels start at y 19, one pixel inside the body that ends at 20, so no seam shows
    // between them.
    Fill(p, RoundRect({19.5, 19, 4, 4}, 1), c);
    Fill(p, RoundRect({36.5, 19, 4, 4}, 1), c);
}
void GlyphImpact(QPainter& p, const QColor& c) {
    QPainterPath triangle = Poly({{30, 4.5}, {40.5, 22.5}, {19.5, 22.5}});
    QPainterPath mark = RoundRect({29, 10, 2, 7}, 1);
    QPainterPath dot;
    dot.addEllipse(QPointF(30, 19.6), 1.2, 1.2);
    QPainterPath cut = mark.united(dot);
    QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath outline = QPainterPathStroker(pen).createStroke(triangle);
    Fill(p, triangle.united(outline).subtracted(cut), c);
}
// Frame and letter use the same rectangle, which keeps the letter centred in the frame.
void GlyphParking(QPainter& p, const QColor& c) {
    Stroke(p, RoundRect({21, 4.5, 18, 18}, 3.5), c, 1.8);
    Text(p, QRectF(21, 4.5, 18, 18), QStringLiteral("P"), 13, c);
}

// ---- Faces --------------------------------------------------------------------------

enum class State { Normal, Active, Hover };

// Draws the raised background and has to come before the glyph, which it would otherwise cover.
// Its pen and brush stay set on the painter afterwards.
void Plate(QPainter& p, const QRectF& r, qreal radius = 6) {
    p.setPen(QPen(kPlateEdge, 1));
    p.setBrush(kPlate);
    // Moving the edges in by half a pixel puts the one-pixel border on pixel centres. A plate from
    // 3 to 37 gets its line at 3.5 and 36.5, filling one pixel sharply instead of blurring over
    // two.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A 40 by 40 bottom-bar button: a bare glyph, or a plate with an accent glyph.
Draw BarButton(Glyph glyph, State state) {
    // Glyph and state are captured by copy because the function runs later, in Render, when the
    // arguments of this call are gone. The same holds for the other functions here that return a
    // Draw.
    return [glyph, state](QPainter& p) {
        // The normal face has no background, so the pixels around the glyph become the key colour.
        if (state == State::Normal) {
            glyph(p, kGlyph);
            return;
        }
        Plate(p, QRectF(3, 3, 34, 34));
        glyph(p, state == State::Active ? kAccent : kGlyphBright);
    };
}

// Hover and Active look the same here. The glyph belongs in the upper part and the caption
// occupies y 23 to 35, which leaves room for the accent line at 36 to 38 inside the plate.
Draw CategoryButton(Glyph glyph, const QString& caption, State state) {
    return [glyph, caption, state](QPainter& p) {
        const QColor c = state == State::Normal ? kGlyph : kAccent;
        if (state != State::Normal) {
            Plate(p, QRectF(2, 1, 56, 38), 5);
            p.fillRect(QRectF(14, 36, 32, 2), kAccent);
        }
        glyph(p, c);
        Text(p, QRectF(0, 23, 60, 12), caption, 9, state == State::Normal ? kGlyph : kGlyphBright);
    };
}

// The shape behind the glyph appears only for Active, and close has an effect only in that state,
// where it selects the red fill. Glyphs for this function are laid out in a 23 by 23 box.
Draw TitleButton(Glyph glyph, State state, bool close = false) {
    return [glyph, state, close](QPainter& p) {
        QColor c = kGlyph;
        if (state == State::Active) {
            // Without a pen the shape covers just the 23 by 23 box; a border would reach past the
            // canvas.
            p.setPen(Qt::NoPen);
            p.setBrush(close ? kCloseRed : QColor(0x3C, 0x3C, 0x3C));
            p.drawRoundedRect(QRectF(0, 0, 23, 23), 3, 3);
            c = kGlyphBright;
        } else if (state == State::Hover) {  // used for the disabled faces
            c = kGlyphDim;
        }
        glyph(p, c);
    };
}
// A low bar between x 6.5 and 16.5, the same width as the square of GlyphMaximise.
void GlyphMinimise(QPainter& p, const QColor& c) {
    Fill(p, RoundRect({6.5, 14.5, 10, 1.6}, 0.6), c);
}
void GlyphMaximise(QPainter& p, const QColor& c) {
    Stroke(p, RoundRect({6.5, 6.5, 10, 10}, 1), c, 1.5);
}
// The front window is a full frame; the rear one is an open path that stops shortly before the
// front frame, so the hidden part of it is not drawn.
void GlyphRestore(QPainter& p, const QColor& c) {
    Stroke(p, RoundRect({5.5, 8.5, 9, 9}, 1), c, 1.5);
    QPainterPath back;
    back.moveTo(8.5, 8.2);
    back.lineTo(8.5, 5.5);
    back.lineTo(17.5, 5.5);
    back.lineTo(17.5, 14.5);
    back.lineTo(14.8, 14.5);
    Stroke(p, back, c, 1.5);
}
// Two separate diagonals in one path, crossing at (11.5, 11.5), the centre of the 23 by 23 box.
void GlyphClose(QPainter& p, const QColor& c) {
    QPainterPath x;
    x.moveTo(7, 7);
    x.lineTo(16, 16);
    x.moveTo(16, 7);
    x.lineTo(7, 16);
    Stroke(p, x, c, 1.6);
}

// Covers 20 by 20 pixels, while AllPictures gives these pictures a canvas of 24 by 24. The four
// columns on the right and four rows at the bottom therefore hold the key colour.
Draw DriveLetter(QChar letter, bool hover) {
    return [letter, hover](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(hover ? kAccentFill : QColor(0x4A, 0x4A, 0x4A));
        p.drawRoundedRect(QRectF(0, 0, 20, 20), 3.5, 3.5);
        Text(p, QRectF(0, 0, 20, 20), QString(letter), 12,
             hover ? Qt::white : QColor(0xE6, 0xE6, 0xE6));
    };
}

// Covers the whole 195 by 33 canvas with straight edges, so no key pixel remains. The top row is
// drawn again in a lighter shade of the fill, after the fill it would otherwise vanish under.
Draw DialogButton(const QString& caption, const QColor& fill, const QColor& text) {
    return [caption, fill, text](QPainter& p) {
        p.fillRect(QRectF(0, 0, 195, 33), fill);
        p.fillRect(QRectF(0, 0, 195, 1), fill.lighter(125));
        Text(p, QRectF(0, 0, 195, 33), caption, 13, text);
    };
}

Draw UnitLabel(const QString& unit) {
    return [unit](QPainter& p) {
        p.setPen(QPen(QColor(0x3A, 0x3A, 0x3A), 1));
        p.setBrush(Qt::NoBrush);
        // The frame is inset by half a pixel for a sharp line, while the text uses the full 32 by
        // 13 box; both have the same centre.
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 12), 3, 3);
        Text(p, QRectF(0, 0, 32, 13), unit, 9, QColor(0xA8, 0xA8, 0xA8));
    };
}

// Both pictures share the loudspeaker shape on a 14 by 13 canvas. The muted one puts a red cross
// where the sound waves would be and returns before they are drawn.
Draw Speaker(bool muted) {
    return [muted](QPainter& p) {
        const QColor c(0xA8, 0xA8, 0xA8);
        Fill(p, Poly({{0.5, 4.5}, {3.5, 4.5}, {7.5, 1}, {7.5, 12}, {3.5, 8.5}, {0.5, 8.5}}), c);
        if (muted) {
            QPainterPath x;
            x.moveTo(9.3, 4.3);
            x.lineTo(13.2, 8.7);
            x.moveTo(13.2, 4.3);
            x.lineTo(9.3, 8.7);
            Stroke(p, x, QColor(0xE0, 0x5A, 0x4F), 1.4);
            return;
        }
        QPainterPath waves;
        // Each arc runs clockwise from above to below the right-hand direction, so it opens
        // towards the speaker. arcMoveTo starts a new subpath; without it a line would connect the
        // two arcs.
        waves.arcMoveTo(QRectF(5, 3, 6, 7), 50);
        waves.arcTo(QRectF(5, 3, 6, 7), 50, -100);
        waves.arcMoveTo(QRectF(4.5, 0.8, 9, 11.4), 55);
        waves.arcTo(QRectF(4.5, 0.8, 9, 11.4), 55, -110);
        Stroke(p, waves, c, 1.2);
    };
}

// Tab pictures: a symbol and a word, 100 by 20, on the tab colour.
Draw TabPicture(bool card) {
    return [card](QPainter& p) {
        const QColor c(0xD2, 0xD2, 0xD2);
        const QString word = card ? QStringLiteral("SD CARD") : QStringLiteral("PC");
        // The font must be set before the measurement below, as fontMetrics describes the
        // painter's current font.
        p.setFont(ArtFont(11));
        const qreal textWidth = p.fontMetrics().horizontalAdvance(word);
        // Centres a 14-pixel symbol, a gap of 6 and the word as one group within 98 pixels. For a
        // word 50 wide, left is (98 - 70) / 2 = 14, and the text starts at left + 20 = 34.
        const qreal left = (98 - (14 + 6 + textWidth)) / 2;
        if (card) {
            // The points cut off the upper right corner of the card, from (left + 9, 2.5) to (left
            // + 13, 6.5). The contact strips are then subtracted, leaving them transparent.
            QPainterPath sd = Poly({{left + 1, 2.5},
                                    {left + 9, 2.5},
                                    {left + 13, 6.5},
                                    {left + 13, 17.5},
                                    {left + 1, 17.5}});
            QPainterPath pins;
            for (int i = 0; i < 3; ++i) {
                pins.addRect(QRectF(left + 3.2 + 2.6 * i, 4.2, 1.4, 3.4));
            }
            Fill(p, sd.subtracted(pins), c);
        } else {
            // The screen is only an outline; below it come a short stand and a wider foot.
            Stroke(p, RoundRect({left + 0.8, 3.8, 13.4, 9.4}, 1.2), c, 1.6);
            Fill(p, RoundRect({left + 6, 13.5, 3, 2.5}, 0.3), c);
            Fill(p, RoundRect({left + 3, 15.6, 9, 1.6}, 0.8), c);
        }
        p.setPen(c);
        // The box is two pixels wider than the measured word, as slack for rounding.
        p.drawText(QRectF(left + 20, 0, textWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, word);
    };
}

Draw BottomPanel() {
    return [](QPainter& p) {
        // The left 240 pixels stay in the panel colour and the rest fades to 0x17 grey, the bar
        // colour in AllPictures, so the panel ends without a visible edge.
        QLinearGradient fade(240, 0, 364, 0);
        fade.setColorAt(0, QColor(0x1C, 0x1C, 0x1C));
        fade.setColorAt(1, QColor(0x17, 0x17, 0x17));
        p.fillRect(QRectF(0, 0, 240, 40), QColor(0x1C, 0x1C, 0x1C));
        p.fillRect(QRectF(240, 0, 124, 40), fade);
        QLinearGradient line(0, 0, 364, 0);
        line.setColorAt(0, QColor(0x2A, 0x2A, 0x2A));
        // 0.66 of 364 is about 240, so the top line starts to fade where the panel beneath it
        // does.
        line.setColorAt(0.66, QColor(0x2A, 0x2A, 0x2A));
        line.setColorAt(1, QColor(0x17, 0x17, 0x17));
        p.fillRect(QRectF(0, 0, 364, 1), line);
    };
}

Draw CategoryStrip() {
    return [](QPainter& p) {
        QLinearGradient shade(0, 0, 0, 18);
        shade.setColorAt(0, QColor(0x1B, 0x1B, 0x1B));
        shade.setColorAt(1, QColor(0x17, 0x17, 0x17));
        p.fillRect(QRectF(0, 0, 240, 18), shade);
        p.fillRect(QRectF(0, 0, 240, 1), QColor(0x2A, 0x2A, 0x2A));
        // Separators at x 60, 120 and 180, matching category buttons 60 pixels wide. Starting at 1
        // leaves out a line at the left edge.
        for (int i = 1; i < 4; ++i) {
            p.fillRect(QRectF(60 * i, 6, 1, 12), QColor(0x26, 0x26, 0x26));
        }
    };
}

// The half-pixel coordinates keep the border sharp. The box leaves a margin of the 40 by 40 canvas
// free, which becomes the key colour.
Draw SpeedBox() {
    return [](QPainter& p) {
        p.setPen(QPen(QColor(0x2E, 0x2E, 0x2E), 1));
        p.setBrush(QColor(0x22, 0x22, 0x22));
        p.drawRoundedRect(QRectF(3.5, 6.5, 34, 23), 4, 4);
    };
}

Draw MapPlaceholder() {
    return [](QPainter& p) {
        const QColor line(0x34, 0x34, 0x34);
        // A folded map.
        QPainterPath map =
            Poly({{8, 30}, {30, 22}, {56, 30}, {78, 22}, {78, 72}, {56, 80}, {30, 72}, {8, 80}});
        Stroke(p, map, line, 2);
        // The folds run between the inner corners of the outline at x 30 and 56; if the outline
        // moves, these have to follow.
        QPainterPath folds;
        folds.moveTo(30, 22);
        folds.lineTo(30, 72);
        folds.moveTo(56, 30);
        folds.lineTo(56, 80);
        Stroke(p, folds, line, 1.5);
        // A position pin above it.
        QPainterPath pin;
        // The outline starts at the tip, rises to (31, 31), goes clockwise over the top of the
        // circle to (55, 31) and returns to the tip. The first curve ends exactly where the arc
        // begins, so arcTo adds no connecting line.
        pin.moveTo(43, 58);
        pin.cubicTo(37, 48, 31, 40, 31, 31);
        pin.arcTo(QRectF(31, 19, 24, 24), 180, -180);
        pin.cubicTo(55, 40, 49, 48, 43, 58);
        QPainterPath hole;
        hole.addEllipse(QPointF(43, 31), 4.5, 4.5);
        Fill(p, pin.subtracted(hole), QColor(0x46, 0x46, 0x46));
    };
}

// Scroll bar skin: 9 columns by 3 rows of 13 by 13 cells (normal, hot, pressed).
Draw ScrollSkin() {
    // Each colour array is indexed by row. The cells fill the 117 by 39 canvas completely, so no
    // pixel takes the key colour.
    return [](QPainter& p) {
        const QColor track[3] = {QColor(0x16, 0x16, 0x16), QColor(0x19, 0x19, 0x19),
                                 QColor(0x1E, 0x1E, 0x1E)};
        const QColor arrowBack[3] = {QColor(0x1B, 0x1B, 0x1B), QColor(0x2A, 0x2A, 0x2A),
                                     kAccentFill};
        const QColor arrow[3] = {QColor(0x8A, 0x8A, 0x8A), QColor(0xD0, 0xD0, 0xD0), Qt::white};
        const QColor thumb[3] = {QColor(0x48, 0x48, 0x48), QColor(0x5E, 0x5E, 0x5E),
                                 QColor(0x14, 0xA0, 0xA0)};
        for (int row = 0; row < 3; ++row) {
            const qreal y = 13 * row;
            for (int col = 0; col < 9; ++col) {
                const QRectF cell(13 * col, y, 13, 13);
                const QPointF m = cell.center();
                // Columns 0, 1, 4 and 5 hold the arrows up, down, left and right; 2 and 6 the
                // vertical and horizontal thumb; 3 and 7 the tracks; 8 a plain cell. The code
                // fixes this order by number only, so moving a column changes the layout of the
                // skin.
                switch (col) {
                    case 0:
                    case 1:
                    case 4:
                    case 5: {
                        p.fillRect(cell, arrowBack[row]);
                        const qreal s = 3.2;
                        QPolygonF tri;
                        // The tip has the smaller y, so this arrow points up. The other three use
                        // the same distances: 3.2 to either side, 1.6 back and 1.8 forward from
                        // the centre.
                        if (col == 0) {
                            tri = {{m.x() - s, m.y() + 1.6},
                                   {m.x() + s, m.y() + 1.6},
                                   {m.x(), m.y() - 1.8}};
                        } else if (col == 1) {
                            tri = {{m.x() - s, m.y() - 1.6},
                                   {m.x() + s, m.y() - 1.6},
                                   {m.x(), m.y() + 1.8}};
                        } else if (col == 4) {
                            tri = {{m.x() + 1.6, m.y() - s},
                                   {m.x() + 1.6, m.y() + s},
                                   {m.x() - 1.8, m.y()}};
                        } else {
                            tri = {{m.x() - 1.6, m.y() - s},
                                   {m.x() - 1.6, m.y() + s},
                                   {m.x() + 1.8, m.y()}};
                        }
                        QPainterPath path;
                        path.addPolygon(tri);
                        path.closeSubpath();
                        p.fillPath(path, arrow[row]);
                        break;
                    }
                    case 2:
                        // The ground stays track[0] in all three rows, so only the thumb changes
                        // colour. The thumb is 7 wide with 3 pixels free on each side, and takes
                        // the full height of the cell.
                        p.fillRect(cell, track[0]);
                        p.fillRect(QRectF(cell.x() + 3, y, 7, 13), thumb[row]);
                        break;
                    case 6:
                        p.fillRect(cell, track[0]);
                        p.fillRect(QRectF(cell.x(), y + 3, 13, 7), thumb[row]);
                        break;
                    case 3:
                    case 7:
                        p.fillRect(cell, track[row]);
                        break;
                    default:
                        // Only column 8 gets here; it looks the same in all rows.
                        p.fillRect(cell, QColor(0x1B, 0x1B, 0x1B));
                        break;
                }
            }
        }
    };
}

// Row pictures of the lists, 24 by 20 with white as the transparent colour.
void ListEvent(QPainter& p) {
    // Moves a glyph made for the 60 by 40 category button into the 24-wide row picture: the
    // triangle's x 19.5 to 40.5 becomes 1.5 to 22.5. The shift need not be undone, since Render
    // makes a new painter for each picture.
    p.translate(-18, -2);
    GlyphImpact(p, QColor(0xE2, 0x6A, 0x45));
}
void ListDriving(QPainter& p) {
    p.translate(-18, -2);
    // After the shift the car body, x 18 to 42, spans the full width from 0 to 24.
    GlyphCar(p, QColor(0x5C, 0xC0, 0x7A));
}
void ListParking(QPainter& p) {
    const QColor c(0x5A, 0x9C, 0xE6);
    Fill(p, RoundRect({3.5, 1.5, 17, 17}, 3.5), c);
    // The letter is painted in the list's background grey, so it looks cut out of the blue square
    // although its pixels are opaque.
    Text(p, QRectF(3.5, 1.5, 17, 17), QStringLiteral("P"), 12, QColor(0x1B, 0x1B, 0x1B));
}
void ListDrive(QPainter& p) {
    const QColor c(0xA0, 0xA0, 0xA0);
    QPainterPath box = RoundRect({2.5, 5.5, 19, 10}, 2);
    QPainterPath led;
    led.addEllipse(QPointF(17.5, 10.5), 1.3, 1.3);
    Fill(p, box.subtracted(led), c);
}
void ListFolder(QPainter& p) {
    const QColor c(0xD9, 0xA4, 0x41);
    // The tab overlaps the body from y 5 to 7, and uniting them gives a single outline.
    QPainterPath folder = RoundRect({2.5, 5, 19, 12}, 1.5).united(RoundRect({2.5, 3, 8, 4}, 1.2));
    Fill(p, folder, c);
    Fill(p, RoundRect({2.5, 7.5, 19, 1}, 0), QColor(0xB0, 0x82, 0x2E));
}
void ListFile(QPainter& p) {
    const QColor c(0x8C, 0xA8, 0xC4);
    QPainterPath film = RoundRect({4.5, 3.5, 15, 13}, 1.5);
    QPainterPath holes;
    // Two columns of four perforations, at y 4.8, 7.8, 10.8 and 13.8, plus one large frame between
    // them, are all cut out of the film strip in one step.
    for (int i = 0; i < 4; ++i) {
        holes.addRect(QRectF(5.8, 4.8 + 3 * i, 1.6, 1.6));
        holes.addRect(QRectF(16.6, 4.8 + 3 * i, 1.6, 1.6));
    }
    holes.addRect(QRectF(8.8, 5.5, 6.4, 9));
    Fill(p, film.subtracted(holes), c);
}

// Collects the recipes only; nothing is drawn until Render runs each one. A picture number should
// appear once: of two entries the later file would overwrite the earlier, and --check would then
// report the earlier one if they differ.
std::vector<PictureDrawing> AllPictures() {
    // The backdrops have to match what the window paints behind each picture, since partly covered
    // edges are mixed with them for good; a wrong value shows as a fringe.
    const QRgb bar = qRgb(0x17, 0x17, 0x17);
    const QRgb panel = qRgb(0x1C, 0x1C, 0x1C);  // bottom-left panel behind the playback buttons
    const QRgb header = qRgb(0x1E, 0x1E, 0x1E);
    const QRgb title = qRgb(0x31, 0x31, 0x31);
    const QRgb list = qRgb(0x1B, 0x1B, 0x1B);
    std::vector<PictureDrawing> all;
    // The helpers capture by reference, which is fine as they are used only inside this function.
    // The stored draw functions outlive it and capture by copy.
    const auto add = [&](Picture picture, int w, int h, QRgb key, QRgb backdrop, Draw draw) {
        all.push_back({picture, w, h, key, backdrop, std::move(draw)});
    };
    // Adds the two faces of a button from one glyph, so they can differ only in colour and plate.
    const auto button40 = [&](Picture normal, Picture active, QRgb backdrop, Glyph glyph) {
        add(normal, 40, 40, kMagenta, backdrop, BarButton(glyph, State::Normal));
        add(active, 40, 40, kMagenta, backdrop, BarButton(glyph, State::Active));
    };

    // Playback buttons on the bottom-left panel.
    button40(P::PlayNormal, P::PlayPressed, panel, GlyphPlay);
    button40(P::PauseNormal, P::PausePressed, panel, GlyphPause);
    button40(P::StopNormal, P::StopPressed, panel, GlyphStop);
    button40(P::PrevNormal, P::PrevPressed, panel, GlyphPrev);
    button40(P::NextNormal, P::NextPressed, panel, GlyphNext);
    button40(P::Back10Normal, P::Back10Pressed, panel,
             [](QPainter& p, const QColor& c) { GlyphSkip10(p, c, false); });
    button40(P::Forward10Normal, P::Forward10Pressed, panel,
             [](QPainter& p, const QColor& c) { GlyphSkip10(p, c, true); });
    // Tool buttons on the bar.
    button40(P::SlowerNormal, P::SlowerPressed, bar,
             [](QPainter& p, const QColor& c) { GlyphGauge(p, c, false); });
    button40(P::FasterNormal, P::FasterPressed, bar,
             [](QPainter& p, const QColor& c) { GlyphGauge(p, c, true); });
    button40(P::BackupNormal, P::BackupPressed, bar, GlyphBackup);
    // Capture and flip also have a hover face, so their entries are written out instead of using
    // button40.
    add(P::CaptureNormal, 40, 40, kMagenta, bar, BarButton(GlyphCamera, State::Normal));
    add(P::CaptureHover, 40, 40, kMagenta, bar, BarButton(GlyphCamera, State::Hover));
    add(P::CapturePressed, 40, 40, kMagenta, bar, BarButton(GlyphCamera, State::Active));
    add(P::FlipNormal, 40, 40, kMagenta, bar, BarButton(GlyphFlip, State::Normal));
    add(P::FlipHover, 40, 40, kMagenta, bar, BarButton(GlyphFlip, State::Hover));
    add(P::FlipPressed, 40, 40, kMagenta, bar, BarButton(GlyphFlip, State::Active));
    // Graph mode: G-sensor and speed.
    add(P::GraphGSensorNormal, 40, 40, kMagenta, bar, [](QPainter& p) { GlyphGraphG(p, false); });
    add(P::GraphGSensorPressed, 40, 40, kMagenta, bar, [](QPainter& p) {
        Plate(p, QRectF(3, 3, 34, 34));
        GlyphGraphG(p, true);
    });
    add(P::GraphSpeedNormal, 40, 40, kMagenta, bar, [](QPainter& p) { GlyphGraphSpeed(p, false); });
    add(P::GraphSpeedPressed, 40, 40, kMagenta, bar, [](QPainter& p) {
        Plate(p, QRectF(3, 3, 34, 34));
        GlyphGraphSpeed(p, true);
    });
    // Categories.
    const struct {
        Picture normal, active;
        Glyph glyph;
        const char* caption;
    } categories[] = {
        {P::CategoryAllNormal, P::CategoryAllHighlighted, GlyphAll, "ALL"},
        {P::CategoryDrivingNormal, P::CategoryDrivingHighlighted, GlyphCar, "DRIVING"},
        {P::CategoryEventNormal, P::CategoryEventHighlighted, GlyphImpact, "EVENT"},
        {P::CategoryParkingNormal, P::CategoryParkingHighlighted, GlyphParking, "PARKING"},
    };
    for (const auto& c : categories) {
        add(c.normal, 60, 40, kMagenta, bar,
            CategoryButton(c.glyph, QString::fromLatin1(c.caption), State::Normal));
        add(c.active, 60, 40, kMagenta, bar,
            CategoryButton(c.glyph, QString::fromLatin1(c.caption), State::Active));
    }
    // Manual.
    const auto manual = [](bool active) {
        // The inner function copies active, because the outer call has returned by the time Render
        // draws the picture.
        return [active](QPainter& p) {
            const QColor c = active ? kAccent : kGlyph;
            if (active) {
                Plate(p, QRectF(2, 3, 76, 24), 4);
            }
            Stroke(
                p,
                [] {
                    QPainterPath circle;
                    circle.addEllipse(QPointF(16, 15), 6.5, 6.5);
                    return circle;
                }(),
                c, 1.6);
            Text(p, QRectF(9.5, 8.5, 13, 13), QStringLiteral("?"), 10, c);
            Text(p, QRectF(25, 0, 50, 30), QStringLiteral("MANUAL"), 10,
                 active ? kGlyphBright : kGlyph);
        };
    };
    add(P::ManualNormal, 80, 30, kMagenta, header, manual(false));
    add(P::ManualPressed, 80, 30, kMagenta, header, manual(true));
    // Title bar.
    add(P::MinimiseNormal, 23, 23, kMagenta, header, TitleButton(GlyphMinimise, State::Normal));
    add(P::MinimisePressed, 23, 23, kMagenta, header, TitleButton(GlyphMinimise, State::Active));
    add(P::MaximiseNormal, 23, 23, kMagenta, header, TitleButton(GlyphMaximise, State::Normal));
    add(P::MaximisePressed, 23, 23, kMagenta, header, TitleButton(GlyphMaximise, State::Active));
    // State::Hover selects the dimmed glyph without a background here.
    add(P::MaximiseDisabled, 23, 23, kMagenta, header, TitleButton(GlyphMaximise, State::Hover));
    add(P::RestoreNormal, 23, 23, kMagenta, header, TitleButton(GlyphRestore, State::Normal));
    add(P::RestorePressed, 23, 23, kMagenta, header, TitleButton(GlyphRestore, State::Active));
    add(P::RestoreDisabled, 23, 23, kMagenta, header, TitleButton(GlyphRestore, State::Hover));
    add(P::CloseNormal, 23, 23, kMagenta, header, TitleButton(GlyphClose, State::Normal));
    add(P::ClosePressed, 23, 23, kMagenta, header, TitleButton(GlyphClose, State::Active, true));
    // Drive letters A to Z and their hover faces.
    for (int k = 0; k < 26; ++k) {
        // k counts from 0 for A, so k = 3 gives D. The same k selects the picture number, with
        // true for the hover face.
        const QChar letter(u'A' + k);
        add(DriveLetterPicture(k), 24, 24, kMagenta, title, DriveLetter(letter, false));
        add(DriveLetterPicture(k, true), 24, 24, kMagenta, title, DriveLetter(letter, true));
    }
    // Dialog buttons.
    const QRgb dialog = qRgb(0x31, 0x31, 0x31);
    add(P::DialogOkNormal, 195, 33, kMagenta, dialog,
        DialogButton(QStringLiteral("OK"), QColor(0x3E, 0x3E, 0x3E), Qt::white));
    add(P::DialogOkPressed, 195, 33, kMagenta, dialog,
        DialogButton(QStringLiteral("OK"), kAccentFill, Qt::white));
    add(P::DialogCancelNormal, 195, 33, kMagenta, dialog,
        DialogButton(QStringLiteral("CANCEL"), QColor(0x26, 0x26, 0x26), QColor(0xC8, 0xC8, 0xC8)));
    add(P::DialogCancelPressed, 195, 33, kMagenta, dialog,
        DialogButton(QStringLiteral("CANCEL"), QColor(0x4A, 0x4A, 0x4A), Qt::white));
    // Speed unit and sound.
    add(P::UnitKmh, 32, 13, kMagenta, bar, UnitLabel(QStringLiteral("km/h")));
    add(P::UnitMph, 32, 13, kMagenta, bar, UnitLabel(QStringLiteral("mph")));
    add(P::Speaker, 14, 13, kMagenta, bar, Speaker(false));
    add(P::SpeakerMuted, 14, 13, kMagenta, bar, Speaker(true));
    // Tab pictures (grey 0x454545 is their transparent colour).
    const QRgb tabKey = qRgb(0x45, 0x45, 0x45);
    // Key and backdrop differ on purpose: untouched pixels get the grey the window treats as
    // transparent, while edges are blended with the darker 0x2B grey of the tab.
    add(P::TabCard, 100, 20, tabKey, qRgb(0x2B, 0x2B, 0x2B), TabPicture(true));
    add(P::TabPc, 100, 20, tabKey, qRgb(0x2B, 0x2B, 0x2B), TabPicture(false));
    // Decorations.
    add(P::BottomBar, 364, 40, kMagenta, bar, BottomPanel());
    add(P::CategoryStrip, 240, 18, kMagenta, bar, CategoryStrip());
    add(P::SpeedBox, 40, 40, kMagenta, bar, SpeedBox());
    // This one has its own, darker backdrop, not the bar colour.
    add(P::MapPlaceholder, 86, 85, kMagenta, qRgb(0x11, 0x11, 0x11), MapPlaceholder());
    // Scroll bar skin.
    add(P::ScrollSkin, 117, 39, kMagenta, list, ScrollSkin());
    // List rows.
    const QRgb white = qRgb(255, 255, 255);
    // The row functions already take just a painter, so they serve as a Draw directly.
    add(P::ListEvent, 24, 20, white, list, ListEvent);
    add(P::ListDriving, 24, 20, white, list, ListDriving);
    add(P::ListParking, 24, 20, white, list, ListParking);
    add(P::ListDrive, 24, 20, white, list, ListDrive);
    add(P::ListFolder, 24, 20, white, list, ListFolder);
    add(P::ListFile, 24, 20, white, list, ListFile);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // Lets the tool run without a display. It has to happen before QGuiApplication is constructed,
    // which picks the platform plugin; a value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Taken from the application object, not argv, so options Qt consumes itself do not count.
    const QStringList args = app.arguments();
    const bool check = args.size() == 3 && args[1] == QStringLiteral("--check");
    if (!(args.size() == 2 || check)) {
        std::fprintf(stderr, "usage: kestro-artgen DIR | --check DIR\n");
        // Status 2 means wrong usage; failures and differences give 1, so a script can tell them
        // apart.
        return 2;
    }
    const QDir dir(args.last());
    // mkpath also succeeds when the directory is already there. A check run creates nothing.
    if (!check && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    int differences = 0;
    for (const PictureDrawing& picture : AllPictures()) {
        const QImage image = Render(picture);
        // The file name is the plain picture number, for example 12.png for number 12.
        const QString path =
            dir.filePath(QString::number(PictureNumber(picture.picture)) + QStringLiteral(".png"));
        if (check) {
            // A missing or unreadable file gives a null image, which stays null through the
            // conversion and counts as a difference. The conversion is needed because QImage
            // compares formats too, and a loaded PNG may come in another format than the one
            // Render returns.
            const QImage stored = QImage(path).convertToFormat(QImage::Format_RGB32);
            if (stored.isNull() || stored != image) {
                std::fprintf(stderr, "%s differs from its drawing\n", qPrintable(path));
                // A check goes on through the remaining pictures and names each difference, while
                // writing stops at the first file that cannot be saved.
                ++differences;
            }
        } else if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return differences == 0 ? 0 : 1;
}
