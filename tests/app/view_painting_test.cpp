// Background painting and the colours of labels and sliders.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/control_ids.h"
#include "app/view_messages.h"
#include "app/view_painting.h"
#include "catalogue/card_messages.h"
#include "controls/bgr_color.h"
#include "media/engine_messages.h"
#include "tests/app/id_print.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

// Checks the background by sampling single pixels, and the colours and font sizes of controls by
// lookup. Paint runs PaintViewBackground on an image in memory prefilled with white, a colour no
// sample expects, so a sampled spot left unpainted fails. ExpectSamples compares chosen points
// with BGR values through ColorFromBgr, which has its own checks further down. The label, slider
// and font tests need no image and ask for one control at a time.
QImage Paint(QSize client) {
    QImage image(client, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintViewBackground(painter, client);
    return image;
}

struct Sample {
    int x, y;
    // Blue is the high byte and red the low one. The background samples are greys with three equal
    // bytes, so a swapped order would not show in them.
    uint32_t bgr;
};

void ExpectSamples(const QImage& image, std::initializer_list<Sample> samples) {
    for (const Sample& s : samples) {
        EXPECT_EQ(image.pixelColor(s.x, s.y), ColorFromBgr(s.bgr)) << s.x << "," << s.y;
    }
}

TEST(ViewPainting, BandsAndLinesIn1280x800) {
    // Points are written relative to the right and bottom edges, which the band and column follow:
    // the band starts at 800 - 130 = 670, the column at 1280 - 240 = 1040. The column fill's end
    // at y = 580 is fixed.
    const int w = 1280, b = 800;
    // Samples on both sides of an edge fix it to the pixel: y = 669 is still video background and
    // y = 670 is already the band.
    ExpectSamples(Paint({w, b}), {
                                     {500, 300, 0x292929},  // video area background
                                     {0, 0, 0x292929},  // title strip (the title label covers it)
                                     {500, b - 131, 0x292929},  // just above the bottom band
                                     {500, b - 130, 0x171717},  // bottom band
                                     {5, b - 1, 0x171717},
                                     {w - 240, 30, 0x111111},  // right column
                                     {w - 1, 579, 0x111111},
                                     {w - 1, 580, 0x292929},  // below it down to the band
                                     {w - 100, b - 131, 0x292929},
                                     {w - 100, b - 130, 0x171717},
                                     {w - 241, 100, 0x292929},
                                     {w - 240, 0, 0x1E1E1E},  // column header
                                     {w - 1, 29, 0x1E1E1E},
                                     {124, b - 130, 0x080808},  // separators
                                     {124, b - 71, 0x080808},
                                     {124, b - 70, 0x171717},  // end point not drawn
                                     {w - 340, b - 100, 0x080808},
                                     {w - 370, b - 120, 0x080808},
                                     {125, b - 70, 0x080808},
                                     {w - 241, b - 70, 0x080808},
                                     {w - 240, b - 70, 0x171717},
                                     {0, b - 41, 0x080808},
                                     {w - 241, b - 41, 0x080808},
                                     {125, b - 100, 0x414141},  // guide
                                     {w - 371, b - 100, 0x414141},
                                     {w - 369, b - 99, 0x171717},
                                     {126, b - 99, 0x171717},
                                 });
}

TEST(ViewPainting, LowWindowColumnFillReachesOverTheBand) {
    // Under 710 pixels high the right column's dark fill (to y = 580) covers the band.
    const QImage low = Paint({1010, 700});
    // The band starts at 700 - 130 = 570, so y = 575 lies in both fills and shows which is on top:
    // the column's from x = 1010 - 240 = 770, the band's at x = 700.
    ExpectSamples(low, {{1000, 575, 0x111111},
                        {1000, 579, 0x111111},
                        {1000, 580, 0x171717},
                        {700, 575, 0x171717}});
    const QImage tall = Paint({1010, 710});
    // Here the band starts at 580, just where the column's fill ends, so the two meet without a
    // gap or overlap.
    ExpectSamples(tall, {{1000, 579, 0x111111}, {1000, 580, 0x171717}});
    const QImage taller = Paint({1010, 720});
    // With the band starting at 590, ten rows from 580 on keep the video background colour.
    ExpectSamples(taller, {{1000, 580, 0x292929}, {1000, 589, 0x292929}, {1000, 590, 0x171717}});
}

TEST(ViewPainting, LabelAndSliderColours) {
    const struct {
        ControlId id;
        std::optional<uint32_t> text;
        uint32_t brush;
        bool opaque;
    } table[] = {
        {ControlId::Title, 0x969696, 0x313131, false},
        {ControlId::Elapsed, 0x797979, 0x171717, false},
        {ControlId::Duration, 0x797979, 0x171717, false},
        {ControlId::SpeedValue, 0x969696, 0x171717, false},
        {ControlId::PlaySpeed, 0x797979, 0x222222, false},
        {ControlId::Zoom, 0x797979, 0x222222, false},
        {ControlId::Codec, 0x797979, 0x222222, false},
        {ControlId::GraphScale, 0x414141, 0x171717, false},
        {ControlId::GX, 0x6FC081, 0x171717, false},
        {ControlId::GY, 0x704125, 0x171717, false},
        {ControlId::GZ, 0x1B1B75, 0x171717, false},
        {ControlId::Volume, std::nullopt, 0x222222, true},
        {ControlId::Seek, std::nullopt, 0x171717, true},
    };
    for (const auto& row : table) {
        const auto colors = ColorsForControl(row.id);
        // ASSERT ends the test here, because reading through an empty optional below would be
        // undefined behaviour.
        ASSERT_TRUE(colors.has_value()) << row.id;
        EXPECT_EQ(colors->text, row.text) << row.id;
        EXPECT_EQ(colors->brush, row.brush) << row.id;
        EXPECT_EQ(colors->opaque, row.opaque) << row.id;
    }
    // A control without colours of its own gives an empty result, not a default colour.
    EXPECT_FALSE(ColorsForControl(ControlId::Play).has_value());
    EXPECT_FALSE(ColorsForControl(ControlId::Tab).has_value());
    // The BGR helper: red in the low byte.
    EXPECT_EQ(ColorFromBgr(0x1B1B75), QColor(0x75, 0x1B, 0x1B));
    EXPECT_EQ(ColorFromBgr(0xABAB0B), QColor(0x0B, 0xAB, 0xAB));
}

TEST(ViewPainting, FontSizes) {
    const struct {
        ControlId id;
        int points;
    } table[] = {
        {ControlId::Tab, 11},        {ControlId::Title, 10},     {ControlId::Elapsed, 10},
        {ControlId::Duration, 10},   {ControlId::PlaySpeed, 10}, {ControlId::Zoom, 10},
        {ControlId::DecodeMode, 10}, {ControlId::Codec, 10},     {ControlId::SpeedValue, 24},
        {ControlId::GraphScale, 8},  {ControlId::GX, 8},         {ControlId::GY, 8},
        {ControlId::GZ, 8},          {ControlId::Play, 0},
    };
    // Sizes and colours are independent: Tab has 11 points but no colours. Play, which has
    // neither, gets 0 here and not an empty optional.
    for (const auto& row : table) {
        EXPECT_EQ(FontPointsForControl(row.id), row.points) << row.id;
    }
}

}  // namespace
}  // namespace kestro
