/*
 * Holds the fixed description of the main window's controls and answers questions about it. The
 * view walks MainWindowControls() several times: to create the widgets, then to set fonts,
 * pictures and tooltips, so one row here drives all of those steps. The drive-letter buttons are
 * generated into an array of their own, which only FindControl reads. TooltipText joins a row's
 * translated tip with the key names from the key table, so neither is written twice.
 */
#include "app/form101.h"

#include <QCoreApplication>

#include <array>

#include "app/control_ids.h"
#include "app/key_table.h"
#include "app/view_messages.h"
#include "catalogue/card_messages.h"
#include "media/engine_messages.h"

namespace kestro {

namespace {

using K = ControlKind;
using P = Picture;

// Shared by the rows that name it; buttons with pictures of another size give that size in their
// own row.
constexpr QSize kButton(40, 40);

// Sizes of the labels (pixels), chosen for their texts in the window's fonts.
constexpr QSize kSmallLabel(40, 16);

// Rows are positional: id, kind, normal, pressed and hover picture, size, text, tip. A row with a
// tip must therefore give a text as well, which is why buttons carry an empty one. Fields left off
// keep their defaults: the SpeedUnit row stops after its size and so has no tooltip. Each id may
// appear only once, because the view keeps its widgets in a map by id. QT_TRANSLATE_NOOP only
// marks a tip for the translation tools; its context has to match the one TooltipText looks up.
const ControlSpec kControls[] = {
    // Lowest: the bottom bar backdrop, then the video panes.
    {ControlId::BottomBar, K::Picture, P::BottomBar, P::None, P::None, {364, 40}},
    {PaneControl(0), K::VideoPane, P::None, P::None, P::None, {}},
    {PaneControl(1), K::VideoPane, P::None, P::None, P::None, {}},
    {PaneControl(2), K::VideoPane, P::None, P::None, P::None, {}},
    {PaneControl(3), K::VideoPane, P::None, P::None, P::None, {}},
    {ControlId::SpeedBox, K::Picture, P::SpeedBox, P::None, P::None, {40, 40}},
    {ControlId::MapPicture, K::Picture, P::MapPlaceholder, P::None, P::None, {86, 85}},
    // Labels.
    {ControlId::Elapsed, K::Label, P::None, P::None, P::None, {40, 16}, "00:00"},
    {ControlId::Duration, K::Label, P::None, P::None, P::None, {54, 16}, "/ 00:00"},
    {ControlId::SpeedValue, K::Label, P::None, P::None, P::None, {72, 40}, "0"},
    {ControlId::PlaySpeed, K::Label, P::None, P::None, P::None, {28, 16}, "1.0x"},
    {ControlId::GraphScale, K::Label, P::None, P::None, P::None, {20, 14}, "0"},
    {ControlId::GX, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {ControlId::GY, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {ControlId::GZ, K::Label, P::None, P::None, P::None, {56, 14}, "0.00"},
    {ControlId::Zoom, K::Label, P::None, P::None, P::None, kSmallLabel, "100%"},
    {ControlId::DecodeMode, K::Label, P::None, P::None, P::None, kSmallLabel, "S/W"},
    {ControlId::Codec, K::Label, P::None, P::None, P::None, kSmallLabel, "H264"},
    // Sliders (their length is set by the layout).
    {ControlId::Seek, K::Slider, P::None, P::None, P::None, {520, 16}},
    {ControlId::Volume,
     K::Slider,
     P::None,
     P::None,
     P::None,
     {110, 16},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Volume")},
    // Playback buttons.
    {ControlId::Play, K::Button, P::PlayNormal, P::PlayPressed, P::PlayPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Play/Pause")},
    {ControlId::Stop, K::Button, P::StopNormal, P::StopPressed, P::StopPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Stop")},
    {ControlId::Prev, K::Button, P::PrevNormal, P::PrevPressed, P::PrevPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Prev")},
    {ControlId::Next, K::Button, P::NextNormal, P::NextPressed, P::NextPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Next")},
    {ControlId::Back10, K::Button, P::Back10Normal, P::Back10Pressed, P::Back10Pressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "- 10sec")},
    {ControlId::Forward10, K::Button, P::Forward10Normal, P::Forward10Pressed, P::Forward10Pressed,
     kButton, "", QT_TRANSLATE_NOOP("MainWindow", "+ 10sec")},
    // Tool buttons.
    {ControlId::Slower, K::Button, P::SlowerNormal, P::SlowerPressed, P::SlowerPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Slow")},
    {ControlId::Faster, K::Button, P::FasterNormal, P::FasterPressed, P::FasterPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Fast")},
    {ControlId::Capture, K::Button, P::CaptureNormal, P::CapturePressed, P::CaptureHover, kButton,
     "", QT_TRANSLATE_NOOP("MainWindow", "Capture")},
    {ControlId::Flip, K::Button, P::FlipNormal, P::FlipPressed, P::FlipHover, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Rear Cam Flip")},
    {ControlId::Backup, K::Button, P::BackupNormal, P::BackupPressed, P::BackupPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Backup")},
    {ControlId::Export, K::Button, P::ExportNormal, P::ExportPressed, P::ExportPressed, kButton, "",
     QT_TRANSLATE_NOOP("MainWindow", "Export clip")},
    {ControlId::GraphMode, K::Button, P::GraphGSensorNormal, P::GraphGSensorPressed,
     P::GraphGSensorPressed, kButton, "", QT_TRANSLATE_NOOP("MainWindow", "Speed/G-Sensor")},
    {ControlId::SpeedUnit, K::Button, P::UnitKmh, P::UnitMph, P::UnitMph, {32, 13}},
    {ControlId::Mute,
     K::Button,
     P::Speaker,
     P::Speaker,
     P::Speaker,
     {14, 13},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Mute")},
    // Categories.
    {ControlId::CategoryAll,
     K::Button,
     P::CategoryAllNormal,
     P::CategoryAllHighlighted,
     P::CategoryAllHighlighted,
     {60, 40},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "All")},
    {ControlId::CategoryDriving,
     K::Button,
     P::CategoryDrivingNormal,
     P::CategoryDrivingHighlighted,
     P::CategoryDrivingHighlighted,
     {60, 40},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Driving")},
    {ControlId::CategoryEvent,
     K::Button,
     P::CategoryEventNormal,
     P::CategoryEventHighlighted,
     P::CategoryEventHighlighted,
     {60, 40},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Event")},
    {ControlId::CategoryParking,
     K::Button,
     P::CategoryParkingNormal,
     P::CategoryParkingHighlighted,
     P::CategoryParkingHighlighted,
     {60, 40},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Parking")},
    // Right column.
    {ControlId::Tab,
     K::Tab,
     P::None,
     P::None,
     P::None,
     {240, 424},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "FileList")},
    // Title strip.
    {ControlId::Title, K::Label, P::None, P::None, P::None, {960, 30}, "  Viewer V1.3.3_x64"},
    {ControlId::Manual,
     K::Button,
     P::ManualNormal,
     P::ManualPressed,
     P::ManualPressed,
     {80, 30},
     "",
     QT_TRANSLATE_NOOP("MainWindow", "Read Manual")},
    {ControlId::Minimise,
     K::Button,
     P::MinimiseNormal,
     P::MinimisePressed,
     P::MinimisePressed,
     {23, 23}},
    {ControlId::Maximise,
     K::Button,
     P::MaximiseNormal,
     P::MaximisePressed,
     P::MaximisePressed,
     {23, 23}},
    {ControlId::Close, K::Button, P::CloseNormal, P::ClosePressed, P::ClosePressed, {23, 23}},
    {ControlId::CategoryStrip, K::Picture, P::CategoryStrip, P::None, P::None, {240, 18}},
};

// Fills entry k with the button of letter k, from 0 for A to 25 for Z. The index must follow
// DriveLetterControl's numbering, because FindControl turns an id back into a letter and uses that
// as the index.
std::array<ControlSpec, kDriveLetterCount> MakeDriveButtons() {
    std::array<ControlSpec, kDriveLetterCount> drives{};
    for (int k = 0; k < kDriveLetterCount; ++k) {
        // The pressed picture serves for hover as well. Text and tip keep their empty defaults, so
        // these buttons show no tooltip.
        drives[k] = {DriveLetterControl(k),       K::Button,
                     DriveLetterPicture(k),       DriveLetterPicture(k, true),
                     DriveLetterPicture(k, true), {24, 24}};
    }
    return drives;
}

// Filled by a function that runs at program start, so static initialisers in other files must not
// depend on it.
const std::array<ControlSpec, kDriveLetterCount> kDriveButtons = MakeDriveButtons();

}  // namespace

// The span refers to a static array, so it and pointers to its rows stay valid for the whole run.
// The view relies on the order, since a widget created later lies above its earlier siblings.
std::span<const ControlSpec> MainWindowControls() {
    return kControls;
}

const ControlSpec* FindControl(ControlId id) {
    // Asked first because the letters have no rows in kControls; without this branch their ids
    // would fall through to null.
    if (const std::optional<int> letter = DriveLetterOf(id)) {
        return &kDriveButtons[*letter];
    }
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id) {
            return &spec;
        }
    }
    // Reached for ids that have a command but no row, such as SeekDayBack, so a caller with an
    // arbitrary id must test the result.
    return nullptr;
}

QString TooltipText(const ControlSpec& spec) {
    // Returns before the key table is asked: a control without a tip gets no tooltip even if a key
    // runs its command. The tip must not be a null pointer; its default is an empty string.
    if (spec.tip[0] == '\0') {
        return {};
    }
    // When the installed translations lack the text, translate() returns the source text, so the
    // tooltip is then in English.
    const QString tip = QCoreApplication::translate("MainWindow", spec.tip);
    // The volume slider's keys run steps of it; every other control's run its command.
    const QString keys =
        spec.id == ControlId::Volume
            ? KeysOfCommands({ShortcutCommand::VolumeUp, ShortcutCommand::VolumeDown})
            : KeysOfCommands({ToInt(spec.id)});
    // A control without keys shows the tip alone, with no trailing blank. The brackets around the
    // keys are part of what KeysOfCommands returns.
    return keys.isEmpty() ? tip : tip + QLatin1Char(' ') + keys;
}

}  // namespace kestro
