// The pictures the windows use exist in the application's resources at their sizes.
#include <gtest/gtest.h>

#include <QImage>

#include "app/control_ids.h"
#include "app/form101.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "controls/bitmap_resource.h"
#include "media/engine_messages.h"
#include "tests/app/id_print.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

using P = Picture;

// Reads the picture straight from the resources, without the changes LoadBitmapResource makes. A
// missing picture gives a null image of size 0 x 0, so the size comparisons also catch missing
// files.
QImage Raw(Picture picture) {
    return QImage(QStringLiteral(":/bitmaps/%1.png").arg(PictureNumber(picture)));
}

TEST(Artwork, MainWindowPicturesHaveTheirControlsSizes) {
    for (const ControlSpec& spec : MainWindowControls()) {
        for (const Picture picture : {spec.normal, spec.pressed, spec.hover}) {
            // None means the control has no such face, so there is nothing to measure.
            if (picture != Picture::None) {
                EXPECT_EQ(Raw(picture).size(), spec.size) << "picture " << PictureNumber(picture);
            }
        }
    }
    for (int letter = 0; letter < kDriveLetterCount; ++letter) {
        const ControlId id = DriveLetterControl(letter);
        const ControlSpec* spec = FindControl(id);
        // The drive letter buttons are looked up through their control ids and held to a fixed 24
        // x 24, for the normal and the hover face.
        EXPECT_EQ(Raw(spec->normal).size(), QSize(24, 24)) << id;
        EXPECT_EQ(Raw(spec->hover).size(), QSize(24, 24)) << id;
    }
}

TEST(Artwork, OtherFacesAndPictures) {
    // Pictures checked against sizes written out here, grouped by size, instead of against a
    // control's entry. A new picture goes into the row of its size.
    const struct {
        std::initializer_list<Picture> pictures;
        QSize size;
    } table[] = {
        {{P::PauseNormal, P::PausePressed}, {40, 40}},
        {{P::MaximiseDisabled, P::RestoreDisabled, P::RestoreNormal, P::RestorePressed}, {23, 23}},
        {{P::GraphSpeedNormal, P::GraphSpeedPressed}, {40, 40}},
        {{P::UnitKmh, P::UnitMph}, {32, 13}},
        {{P::Speaker, P::SpeakerMuted}, {14, 13}},
        {{P::DialogCancelNormal, P::DialogCancelPressed, P::DialogOkNormal, P::DialogOkPressed},
         {195, 33}},
        {{P::TabPc, P::TabCard}, {100, 20}},
        {{P::ScrollSkin}, {117, 39}},
        {{P::ListEvent, P::ListDriving, P::ListParking, P::ListDrive, P::ListFolder, P::ListFile},
         {24, 20}},
        {{P::BottomBar}, {364, 40}},
        {{P::CategoryStrip}, {240, 18}},
        {{P::SpeedBox}, {40, 40}},
        {{P::MapPlaceholder}, {86, 85}},
    };
    for (const auto& row : table) {
        for (const Picture picture : row.pictures) {
            EXPECT_EQ(Raw(picture).size(), row.size) << "picture " << PictureNumber(picture);
        }
    }
}

TEST(Artwork, ButtonFacesLetTheWindowShowAroundTheirShapes) {
    // Bar buttons are shapes on magenta: their corners are transparent once loaded.
    for (const Picture picture :
         {P::PlayNormal, P::PlayPressed, P::StopNormal, P::SlowerNormal, P::CaptureNormal,
          P::CaptureHover, P::CapturePressed, P::CategoryAllNormal, P::CategoryAllHighlighted,
          P::CloseNormal, P::DriveLetterA, P::DriveLetterAHover, P::Speaker}) {
        // Loaded through LoadBitmapResource, unlike in the tests above, because the magenta turns
        // transparent during that step.
        const QImage loaded = LoadBitmapResource(picture).toImage();
        // Stops the test here, since a null image has no pixels to read below.
        ASSERT_FALSE(loaded.isNull()) << PictureNumber(picture);
        // The bottom right corner, at width - 1 and height - 1: for the 14 x 13 speaker that is
        // pixel (13, 12). Alpha 0 means the window shows through there.
        EXPECT_EQ(qAlpha(loaded.pixel(loaded.width() - 1, loaded.height() - 1)), 0)
            << PictureNumber(picture);
    }
    // The dialog buttons and the bottom panel are solid.
    for (const Picture picture : {P::DialogCancelNormal, P::DialogOkNormal, P::BottomBar}) {
        const QImage loaded = LoadBitmapResource(picture).toImage();
        // One pixel in from the top left corner; 255 is fully opaque, so loading must not have
        // made this part of a solid picture transparent.
        EXPECT_EQ(qAlpha(loaded.pixel(1, 1)), 255) << PictureNumber(picture);
    }
}

}  // namespace
}  // namespace kestro
