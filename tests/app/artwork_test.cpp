// The pictures the windows use exist in the application's resources at their sizes.
#include <gtest/gtest.h>

#include <QImage>

#include "app/form101.h"
#include "app/view_ids.h"
#include "controls/bitmap_resource.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

QImage Raw(int number) {
    return QImage(QStringLiteral(":/bitmaps/%1.png").arg(number));
}

TEST(Artwork, MainWindowPicturesHaveTheirControlsSizes) {
    for (const ControlSpec& spec : MainWindowControls()) {
        for (const int number : {spec.normal, spec.pressed, spec.hover}) {
            if (number != 0) {
                EXPECT_EQ(Raw(number).size(), spec.size) << "picture " << number;
            }
        }
    }
    for (int id = idc::kDriveA; id <= idc::kDriveZ; ++id) {
        const ControlSpec* spec = FindControl(id);
        EXPECT_EQ(Raw(spec->normal).size(), QSize(24, 24)) << id;
        EXPECT_EQ(Raw(spec->hover).size(), QSize(24, 24)) << id;
    }
}

TEST(Artwork, OtherFacesAndPictures) {
    const struct {
        std::initializer_list<int> numbers;
        QSize size;
    } table[] = {
        {{392, 393}, {40, 40}},                      // pause face of play
        {{378, 374, 375, 376}, {23, 23}},            // maximise disabled, restore faces
        {{630, 624}, {40, 40}},                      // speed graph mode
        {{627, 628}, {32, 13}},                      // km/h, mph
        {{472, 658}, {14, 13}},                      // sound, muted
        {{491, 492, 493, 494}, {195, 33}},           // CANCEL, OK
        {{647, 648}, {100, 20}},                     // tab symbols
        {{495}, {117, 39}},                          // scroll bar skin
        {{343, 344, 345, 565, 558, 566}, {24, 20}},  // list rows
        {{403}, {364, 40}},
        {{643}, {240, 18}},
        {{646}, {40, 40}},
        {{629}, {86, 85}},
    };
    for (const auto& row : table) {
        for (const int number : row.numbers) {
            EXPECT_EQ(Raw(number).size(), row.size) << "picture " << number;
        }
    }
}

TEST(Artwork, ButtonFacesLetTheWindowShowAroundTheirShapes) {
    // Bar buttons are shapes on magenta: their corners are transparent once loaded.
    for (const int number : {395, 396, 398, 431, 499, 500, 501, 410, 411, 383, 502, 503, 472}) {
        const QImage loaded = LoadBitmapResource(number).toImage();
        ASSERT_FALSE(loaded.isNull()) << number;
        EXPECT_EQ(qAlpha(loaded.pixel(loaded.width() - 1, loaded.height() - 1)), 0) << number;
    }
    // The dialog buttons and the bottom panel are solid.
    for (const int number : {491, 493, 403}) {
        const QImage loaded = LoadBitmapResource(number).toImage();
        EXPECT_EQ(qAlpha(loaded.pixel(1, 1)), 255) << number;
    }
}

}  // namespace
}  // namespace kestro
