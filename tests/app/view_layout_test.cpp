// The main window's layout as a pure function of the client size.
#include <gtest/gtest.h>

#include "app/control_ids.h"
#include "app/view_layout.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "media/engine_messages.h"
#include "tests/app/id_print.h"
#include "tests/app/qt_gui_print.h"

namespace kestro {
namespace {

// Checks where controls, panes, the map and the resize corner land for a given client size,
// without creating a window. ComputeViewLayout takes that size and the index of a pane to show
// alone, or -1 for all four. Its result answers Geometry(id) and holds the map, video area and
// pane rectangles as fields. A table fixes the controls at two sizes; the tests then probe the
// limits between and below them. ResizeCorner, InResizeCorner and PressGoesToMap work from the
// client size directly.
struct Placement {
    ControlId id;
    // QRect takes x, y, width and height. The difference to the next field shows what a control is
    // tied to: Tab's x grows by 270 with the window's width, Prev's stays 0.
    QRect at1010x480;
    QRect at1280x800;
};

// Where the controls go at the smallest window and at 1280 by 800.
const Placement kPlacements[] = {
    {ControlId::Tab, {770, 230, 240, 204}, {1040, 230, 240, 524}},
    {ControlId::MapPicture, {847, 83, 86, 85}, {1117, 83, 86, 85}},
    {ControlId::Title, {0, 0, 770, 30}, {0, 0, 1040, 30}},
    {ControlId::CategoryStrip, {770, 420, 240, 18}, {1040, 740, 240, 18}},
    {ControlId::Close, {977, 4, 23, 23}, {1247, 4, 23, 23}},
    {ControlId::Maximise, {952, 4, 23, 23}, {1222, 4, 23, 23}},
    {ControlId::Minimise, {927, 4, 23, 23}, {1197, 4, 23, 23}},
    {ControlId::Manual, {770, 0, 80, 30}, {1040, 0, 80, 30}},
    {ControlId::Prev, {0, 440, 40, 40}, {0, 760, 40, 40}},
    {ControlId::Back10, {40, 440, 40, 40}, {40, 760, 40, 40}},
    {ControlId::Play, {80, 440, 40, 40}, {80, 760, 40, 40}},
    {ControlId::Stop, {120, 440, 40, 40}, {120, 760, 40, 40}},
    {ControlId::Forward10, {160, 440, 40, 40}, {160, 760, 40, 40}},
    {ControlId::Next, {200, 440, 40, 40}, {200, 760, 40, 40}},
    {ControlId::SpeedValue, {40, 360, 72, 40}, {40, 680, 72, 40}},
    {ControlId::SpeedUnit, {50, 410, 32, 13}, {50, 730, 32, 13}},
    {ControlId::GraphScale, {648, 373, 20, 14}, {918, 693, 20, 14}},
    {ControlId::GX, {690, 358, 56, 14}, {960, 678, 56, 14}},
    {ControlId::GY, {690, 373, 56, 14}, {960, 693, 56, 14}},
    {ControlId::GZ, {690, 388, 56, 14}, {960, 708, 56, 14}},
    {ControlId::CategoryAll, {770, 440, 60, 40}, {1040, 760, 60, 40}},
    {ControlId::CategoryDriving, {830, 440, 60, 40}, {1100, 760, 60, 40}},
    {ControlId::CategoryEvent, {890, 440, 60, 40}, {1160, 760, 60, 40}},
    {ControlId::CategoryParking, {950, 440, 60, 40}, {1220, 760, 60, 40}},
    // The label group stays clear of the playback buttons in the narrowest window.
    {ControlId::DecodeMode, {244, 450, 40, 16}, {488, 770, 40, 16}},
    {ControlId::Codec, {284, 450, 40, 16}, {528, 770, 40, 16}},
    {ControlId::Zoom, {324, 450, 40, 16}, {568, 770, 40, 16}},
    {ControlId::Mute, {376, 450, 14, 13}, {620, 770, 14, 13}},
    {ControlId::Volume, {396, 450, 84, 16}, {640, 770, 110, 16}},
    {ControlId::Slower, {490, 440, 40, 40}, {760, 760, 40, 40}},
    {ControlId::SpeedBox, {530, 440, 40, 40}, {800, 760, 40, 40}},
    {ControlId::PlaySpeed, {538, 450, 28, 16}, {808, 770, 28, 16}},
    {ControlId::Faster, {570, 440, 40, 40}, {840, 760, 40, 40}},
    {ControlId::GraphMode, {610, 440, 40, 40}, {880, 760, 40, 40}},
    {ControlId::Capture, {650, 440, 40, 40}, {920, 760, 40, 40}},
    {ControlId::Flip, {690, 440, 40, 40}, {960, 760, 40, 40}},
    {ControlId::Backup, {730, 440, 40, 40}, {1000, 760, 40, 40}},
    {ControlId::Elapsed, {660, 416, 40, 16}, {930, 736, 40, 16}},
    {ControlId::Duration, {700, 416, 54, 16}, {970, 736, 54, 16}},
    {ControlId::Seek, {120, 415, 520, 16}, {120, 735, 790, 16}},
    {ControlId::BottomBar, {0, 440, 1010, 480}, {0, 760, 1280, 800}},
    {ControlId::DriveA, {600, 5, 20, 20}, {870, 5, 20, 20}},
    {DriveLetterControl(25), {1025, 5, 20, 20}, {1295, 5, 20, 20}},
};

TEST(ViewLayout, ControlsAtTheSmallestWindowAnd1280x800) {
    const ViewLayout small = ComputeViewLayout({1010, 480}, -1);
    const ViewLayout large = ComputeViewLayout({1280, 800}, -1);
    for (const Placement& p : kPlacements) {
        EXPECT_EQ(small.Geometry(p.id), p.at1010x480) << p.id;
        EXPECT_EQ(large.Geometry(p.id), p.at1280x800) << p.id;
    }
    EXPECT_EQ(small.mapRect, QRect(770, 30, 238, 200));
    EXPECT_EQ(large.mapRect, QRect(1040, 30, 238, 200));
}

TEST(ViewLayout, SmallestWindowSeekSliderAndVideoArea) {
    const ViewLayout layout = ComputeViewLayout({1010, 480}, -1);
    EXPECT_EQ(layout.Geometry(ControlId::Seek).width(), 520);
    // EdgeRect holds left, top, right and bottom, the last two exclusive. The bottom is the client
    // height less 131: 480 - 131 = 349.
    EXPECT_EQ(layout.videoArea, (EdgeRect{2, 32, 770, 349}));
    // Four panes split at half the area's right and bottom coordinates.
    EXPECT_EQ(layout.paneRect[0], (EdgeRect{2, 32, 385, 174}));
    // That gives 770 / 2 = 385 and 349 / 2 = 174, rounded down. As the area starts at x = 2, pane
    // 0 is 383 wide and pane 1 is 385.
    EXPECT_EQ(layout.paneRect[1], (EdgeRect{385, 32, 770, 174}));
    EXPECT_EQ(layout.paneRect[2], (EdgeRect{2, 174, 385, 349}));
    EXPECT_EQ(layout.paneRect[3], (EdgeRect{385, 174, 770, 349}));
    EXPECT_EQ(layout.Geometry(PaneControl(3)), QRect(385, 174, 385, 175));
}

TEST(ViewLayout, PanesAt1280x800) {
    const ViewLayout layout = ComputeViewLayout({1280, 800}, -1);
    EXPECT_EQ(layout.videoArea, (EdgeRect{2, 32, 1040, 669}));
    EXPECT_EQ(layout.paneRect[0], (EdgeRect{2, 32, 520, 334}));
    EXPECT_EQ(layout.paneRect[3], (EdgeRect{520, 334, 1040, 669}));
}

TEST(ViewLayout, OnePaneShownAloneFillsTheVideoArea) {
    for (int selected = 0; selected < 4; ++selected) {
        const ViewLayout layout = ComputeViewLayout({1280, 800}, selected);
        for (int pane = 0; pane < 4; ++pane) {
            const QRect geometry = layout.Geometry(PaneControl(pane));
            if (pane == selected) {
                EXPECT_EQ(geometry, QRect(2, 32, 1038, 637)) << selected;
            } else {
                // A pane not chosen must have no extent. Only its size is checked through
                // Geometry, so its position is left open, but its edge rectangle must equal a
                // default one.
                EXPECT_EQ(geometry.size(), QSize(0, 0)) << selected << " " << pane;
                EXPECT_EQ(layout.paneRect[pane], EdgeRect{});
            }
        }
    }
}

TEST(ViewLayout, LabelGroupKeepsItsPlacesWhenThereIsRoom) {
    // From 1036 pixels on the group is where its right-edge offsets put it.
    for (const int width : {1036, 1100, 1920}) {
        const ViewLayout layout = ComputeViewLayout({width, 700}, -1);
        // At 1036 this gives 1036 - 792 = 244, the same x the group is held at in narrower
        // windows, so it is the first width where the offset decides.
        EXPECT_EQ(layout.Geometry(ControlId::DecodeMode).x(), width - 792);
        EXPECT_EQ(layout.Geometry(ControlId::Volume), QRect(width - 640, 670, 110, 16));
    }
    const ViewLayout narrow = ComputeViewLayout({1035, 700}, -1);
    // 1035 - 792 would be 243, so the group stops at 244, 4 pixels clear of the Next button, which
    // ends at 240.
    EXPECT_EQ(narrow.Geometry(ControlId::DecodeMode).x(), 244);
    // The slider's right end stays 530 from the window's edge, so a narrow window takes width from
    // the slider: 110 with room, 84 at 1010. The extra 1 is there because QRect::right() is the
    // last pixel inside.
    EXPECT_EQ(narrow.Geometry(ControlId::Volume).right(), 1035 - 530 - 1);
}

TEST(ViewLayout, NothingInTheBottomRowOverlapsAtTheSmallestWindow) {
    const ViewLayout layout = ComputeViewLayout({1010, 480}, -1);
    // PlaySpeed is left out because it lies inside SpeedBox, and BottomBar because it covers the
    // whole row; either would fail the check. CategoryAll is the leftmost category button, the one
    // next to Backup.
    const ControlId row[] = {
        ControlId::Prev,      ControlId::Back10, ControlId::Play,       ControlId::Stop,
        ControlId::Forward10, ControlId::Next,   ControlId::DecodeMode, ControlId::Codec,
        ControlId::Zoom,      ControlId::Mute,   ControlId::Volume,     ControlId::Slower,
        ControlId::SpeedBox,  ControlId::Faster, ControlId::GraphMode,  ControlId::Capture,
        ControlId::Flip,      ControlId::Backup, ControlId::CategoryAll};
    for (size_t i = 0; i < std::size(row); ++i) {
        for (size_t j = i + 1; j < std::size(row); ++j) {
            // Touching is allowed: Prev ends at pixel 39 and Back10 starts at 40, which
            // intersects() does not count as overlap.
            EXPECT_FALSE(layout.Geometry(row[i]).intersects(layout.Geometry(row[j])))
                << row[i] << " and " << row[j];
        }
    }
}

TEST(ViewLayout, ResizeCornerNeverStartsBelowOne) {
    const struct {
        QSize client;
        QRect corner;
    } cases[] = {
        {{1280, 800}, QRect(QPoint(1230, 670), QPoint(1279, 799))},
        {{50, 130}, QRect(QPoint(1, 1), QPoint(49, 129))},
        {{30, 100}, QRect(QPoint(1, 1), QPoint(29, 99))},
        {{51, 131}, QRect(QPoint(1, 1), QPoint(50, 130))},
    };
    // The corner starts at width - 50 and height - 130, raised to 1 where that is lower: 50 by 130
    // gives 0, 0 and 30 by 100 gives -20, -30, both becoming 1, 1, while 51 by 131 reaches 1, 1
    // unaided.
    for (const auto& c : cases) {
        EXPECT_EQ(ResizeCorner(c.client), c.corner) << c.client.width();
    }
    EXPECT_TRUE(InResizeCorner({1280, 800}, {1279, 799}));
    EXPECT_TRUE(InResizeCorner({1280, 800}, {1230, 670}));
    EXPECT_FALSE(InResizeCorner({1280, 800}, {1229, 799}));
    EXPECT_FALSE(InResizeCorner({1280, 800}, {1279, 669}));
    EXPECT_FALSE(InResizeCorner({1280, 800}, {1280, 799}));
    EXPECT_FALSE(InResizeCorner({30, 100}, {0, 50}));
}

TEST(ViewLayout, MapColumnTakesPressesFrom31To229) {
    const QSize client(1280, 800);
    const struct {
        QPoint point;
        bool toMap;
    } cases[] = {
        {{1100, 30}, false},  {{1100, 31}, true},  {{1100, 229}, true}, {{1100, 230}, false},
        {{1040, 100}, false}, {{1041, 100}, true}, {{1279, 100}, true}, {{500, 100}, false},
    };
    // The press area is not mapRect: x = 1040 and y = 30 lie in the map's rectangle yet give
    // false, while x = 1279 is past its last column, 1277, and gives true.
    for (const auto& c : cases) {
        EXPECT_EQ(PressGoesToMap(client, c.point), c.toMap) << c.point.x() << "," << c.point.y();
    }
}

}  // namespace
}  // namespace kestro
