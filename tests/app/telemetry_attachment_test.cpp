// The speed and G-sensor display and the map in the main window: a card written by cardgen
// played through the real view, its attachments and the display's widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/card_attachment.h"
#include "app/control_ids.h"
#include "app/kestro_ui_view.h"
#include "app/main_frame.h"
#include "app/notice_boxes.h"
#include "app/playback_attachment.h"
#include "app/telemetry_attachment.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "catalogue/ui/card_list_panel.h"
#include "catalogue/ui/list_messages.h"
#include "controls/bitmap_button_ex.h"
#include "controls/my_slider_ctrl.h"
#include "media/engine_messages.h"
#include "platform/profile.h"
#include "telemetry/ui/graph_panel_widget.h"
#include "telemetry/ui/map_view.h"
#include "tests/app/view_fixture.h"

namespace kestro {
namespace {

// Asks for -1 as the default, so a missing entry can be told from a stored 0 (mph) or 1 (km/h).
int StoredUnit(Profile& profile) {
    return profile.GetInt(QStringLiteral("Int"), QString::fromLatin1(kSpeedUnitKey), -1);
}

// Plays a generated card in a real main window. The view and telemetry helpers dereference without
// a check, so they may be used only after SetUp has succeeded and before TearDown.
class TelemetryWindow : public testing::Test {
  protected:
    // A failed ASSERT here skips the test body but TearDown still runs; resetting the pointers
    // that are still empty does no harm.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_card = m_dir.filePath(QStringLiteral("card"));
        // One drive recording of 4 seconds and nothing else: the playing test waits for exactly
        // one row and plays row 0.
        ASSERT_TRUE(test::WriteCardgenCard(
            m_card, "--event 0 --drive 1 --park 0 --seconds 4 --channels 1 --size 160x96"));
        m_profile = std::make_unique<Profile>(m_dir.filePath(QStringLiteral("Kestro.conf")));
        m_frame = test::OpenCardWindow(m_card, *m_profile, [](CKestroUIView& view) {
            view.AttachCards();
            view.AttachTelemetry();
        });
        ASSERT_NE(view()->Telemetry(), nullptr);
    }
    void TearDown() override {
        // The window was opened with a reference to the profile, so it goes first; the temporary
        // folder, a member, is removed after both.
        m_frame.reset();
        m_profile.reset();
    }

    CKestroUIView* view() const { return m_frame->View(); }
    TelemetryAttachment& telemetry() const { return *view()->Telemetry(); }
    QString Text(ControlId id) const { return view()->Label(id)->text(); }

    QTemporaryDir m_dir;
    QString m_card;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(TelemetryWindow, StartsWithTheMapShownAndPlacedAndTheButtonsInTheirStates) {
    MapView& map = telemetry().map();
    EXPECT_EQ(map.geometry(), QRect(1040, 30, 238, 200));
    // The graph widget covers the whole view from its corner, so the panel coordinates checked
    // below can be read as view coordinates.
    EXPECT_EQ(telemetry().graph().geometry(), view()->rect());
    EXPECT_EQ(view()->Button(ControlId::GraphMode)->NormalBitmap(), Picture::GraphGSensorNormal);
    EXPECT_EQ(view()->Button(ControlId::SpeedUnit)->NormalBitmap(), Picture::UnitKmh);
    EXPECT_EQ(Text(ControlId::GraphScale), QStringLiteral("0"));
    // The panel was drawn by the first layout.
    ASSERT_TRUE(telemetry().graph().graph().hasPanel());
    // The panel spans x 125 to 910 and y 670 to 730, and 700 lies midway between the last two.
    EXPECT_EQ(telemetry().graph().graph().panel(), (GraphPanel{125, 670, 910, 730, 700}));
    // Timer 1008 hides the host once its page was requested, and stops.
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Timers().IsActive(ViewTimer::MapPage); }));
    EXPECT_FALSE(map.isVisible());
}

TEST_F(TelemetryWindow, PlayingShowsTheSensorValuesDrawsTheGraphAndMovesTheSlider) {
    CardListPanel& panel = view()->Cards()->CardPanel();
    ASSERT_TRUE(
        test::SpinUntil([&] { return panel.RowCount() == 1 && panel.CardListReady(); }, 60000));
    ASSERT_TRUE(test::SpinUntil([&] { return !view()->Boxes().AnyBoxShown(); }));
    // These starting texts carry no sign and no speed; the waits below recognise played values by
    // their difference from them.
    ASSERT_EQ(Text(ControlId::GX), QStringLiteral("0.00"));
    ASSERT_EQ(Text(ControlId::SpeedValue), QStringLiteral("0"));
    PostWindowMessage(view(), ListMessage::UM_PLAY_FROM_CARD, 0, panel.RowData(0));

    // The G labels take the display's "%+01.2f" form, the speed label a whole number, the
    // elapsed time counts, the G axes are drawn and the frame reports move the slider.
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            // The form always writes a sign: even a zero reading becomes "+0.00", which cannot be
            // mistaken for the initial "0.00".
            return Text(ControlId::GX).startsWith(u'+') || Text(ControlId::GX).startsWith(u'-');
        },
        30000));
    ASSERT_TRUE(test::SpinUntil(
        [&] {
            // One predicate for all four, so they must hold at the same moment and not merely one
            // after another.
            return Text(ControlId::SpeedValue) != QStringLiteral("0") &&
                   !telemetry().graph().graph().segments().empty() &&
                   view()->Slider(ControlId::Seek)->GetPos() > 0 &&
                   Text(ControlId::Elapsed) != QStringLiteral("00:00");
        },
        30000));
    for (const ControlId id : {ControlId::GY, ControlId::GZ}) {
        EXPECT_TRUE(Text(id).startsWith(u'+') || Text(id).startsWith(u'-')) << id;
    }
    // toInt clears ok for an empty text or one like "12.5", so only a whole number passes,
    // whatever the speed is at this moment.
    bool ok = false;
    Text(ControlId::SpeedValue).toInt(&ok);
    EXPECT_TRUE(ok) << Text(ControlId::SpeedValue).toStdString();
    for (const GraphSegment& segment : telemetry().graph().graph().segments()) {
        EXPECT_NE(segment.pen, GraphPen::Speed);  // G-sensor mode draws the axes only
        // The drawing stays inside the panel: from 125 inclusive to 1280 - 370 = 910 exclusive,
        // the panel's right edge.
        EXPECT_GE(segment.from.x, 125);
        EXPECT_LT(segment.to.x, 1280 - 370);
    }
    // A valid fix shows the map.
    EXPECT_TRUE(telemetry().map().isVisible());

    // Graph mode: speed, an empty panel, the scale label and the button's pictures.
    view()->OnCommand(ControlId::GraphMode);
    // The command is called directly and no events are pumped before these checks; pumping here
    // could let another frame report draw into the panel just emptied.
    EXPECT_EQ(telemetry().display().graphMode(), 1);
    EXPECT_TRUE(telemetry().graph().graph().segments().empty());
    EXPECT_EQ(Text(ControlId::GraphScale), QStringLiteral("100"));
    EXPECT_EQ(view()->Button(ControlId::GraphMode)->NormalBitmap(), Picture::GraphSpeedNormal);
    EXPECT_EQ(view()->Button(ControlId::GraphMode)->HoverBitmap(), Picture::GraphSpeedPressed);

    // Unit: mph, written to the profile, and back.
    view()->OnCommand(ControlId::SpeedUnit);
    EXPECT_EQ(telemetry().display().speedUnitKmh(), 0);
    // Read back from the profile at once: the unit is stored by the click itself, not when the
    // window closes.
    EXPECT_EQ(StoredUnit(*m_profile), 0);
    EXPECT_EQ(view()->Button(ControlId::SpeedUnit)->NormalBitmap(), Picture::UnitMph);
    // The scale label reads 100 in either unit; it follows the graph mode.
    EXPECT_EQ(Text(ControlId::GraphScale), QStringLiteral("100"));
    view()->OnCommand(ControlId::SpeedUnit);
    EXPECT_EQ(telemetry().display().speedUnitKmh(), 1);
    EXPECT_EQ(StoredUnit(*m_profile), 1);
    EXPECT_EQ(view()->Button(ControlId::SpeedUnit)->NormalBitmap(), Picture::UnitKmh);

    // Stop: the panel is drawn empty, the labels keep their values.
    const QString speed = Text(ControlId::SpeedValue);
    view()->OnCommand(ControlId::Stop);
    EXPECT_TRUE(telemetry().graph().graph().segments().empty());
    EXPECT_EQ(Text(ControlId::SpeedValue), speed);
}

TEST_F(TelemetryWindow, ALayoutGivesThePlayButtonItsPlayingLookAtTheNextFrame) {
    PlaybackEngine& engine = view()->Playback()->engine();
    // Sets the paused look by hand, so that the pause picture found later can only come from the
    // frame report.
    view()->Button(ControlId::Play)->LoadBitmaps(Picture::PlayNormal, Picture::PlayPressed);
    m_frame->resize(1300, 800);
    test::Pump();
    // The layout only leaves a mark here; the next frame report consumes it and changes the
    // button.
    EXPECT_TRUE(telemetry().display().graphRelayout());
    // A frame report without a recording: the relayout is used up, the button plays.
    PostWindowMessage(view(), EngineMessage::UM_TELEMETRY, 1);
    test::Pump();
    EXPECT_FALSE(telemetry().display().graphRelayout());
    EXPECT_EQ(view()->Button(ControlId::Play)->NormalBitmap(), Picture::PauseNormal);
    EXPECT_FALSE(engine.userPaused());
    // The map keeps its size and its distance from the right edge: 1060 + 238 = 1298, 2 pixels
    // short of the new width of 1300.
    EXPECT_EQ(telemetry().map().geometry(), QRect(1060, 30, 238, 200));
}

// Only a stored 0 gives mph; nothing stored, 1 and an unexpected 5 all give km/h. The hover
// picture is the other unit, the one a click would switch to.
TEST(TelemetryProfile, TheUnitButtonShowsTheStoredUnit) {
    const struct {
        int stored;  // -1: nothing stored
        Picture normal, hover;
    } cases[] = {{-1, Picture::UnitKmh, Picture::UnitMph},
                 {1, Picture::UnitKmh, Picture::UnitMph},
                 {0, Picture::UnitMph, Picture::UnitKmh},
                 {5, Picture::UnitKmh, Picture::UnitMph}};
    for (const auto& c : cases) {
        test::MainWindow window(kLanguageEnglish, [&](Profile& profile) {
            // The -1 case writes nothing, so it tests the default for a missing entry and not a
            // stored -1.
            if (c.stored >= 0) {
                profile.WriteInt(QStringLiteral("int"), QString::fromLatin1(kSpeedUnitKey),
                                 c.stored);
            }
        });
        window.view()->AttachTelemetry();
        window.Start({1280, 800});
        CKestroUIView* view = window.view();
        // The expected unit is derived from the picture, so a stored 5 must be read as 1 and not
        // kept as 5.
        EXPECT_EQ(view->Telemetry()->display().speedUnitKmh(), c.normal == Picture::UnitKmh ? 1 : 0)
            << c.stored;
        EXPECT_EQ(view->Button(ControlId::SpeedUnit)->NormalBitmap(), c.normal) << c.stored;
        EXPECT_EQ(view->Button(ControlId::SpeedUnit)->HoverBitmap(), c.hover) << c.stored;
    }
}

}  // namespace
}  // namespace kestro
