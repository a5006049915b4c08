// The controls of the main window by role, and the commands of its keyboard shortcuts. A
// button's click sends its id as a command.
#pragma once

#include <optional>

namespace kestro {

enum class ControlId : int {
    // Playback buttons.
    Play = 1000,
    Stop = 1001,
    Prev = 1002,
    Next = 1003,
    Back10 = 1022,
    Back5 = 1030,     // hidden
    Forward5 = 1031,  // hidden
    Forward10 = 1032,
    Slower = 1033,
    Faster = 1035,
    // Title strip.
    Manual = 1004,
    Minimise = 1017,
    Maximise = 1018,
    Title = 1019,
    Close = 1021,
    // Category buttons.
    CategoryAll = 1005,
    CategoryDriving = 1006,
    CategoryEvent = 1007,
    CategoryParking = 1008,
    // Sliders and the tab control of the list panels.
    Volume = 1011,
    Tab = 1012,
    Seek = 1023,
    // The four video panes (PaneControl below).
    Pane0 = 1013,
    Pane1 = 1014,
    Pane2 = 1015,
    Pane3 = 1016,
    // Labels.
    Elapsed = 1043,
    Duration = 1044,
    SpeedValue = 1047,
    PlaySpeed = 1051,
    GraphScale = 1052,
    GX = 1053,
    GY = 1054,
    GZ = 1055,
    Zoom = 1063,
    DecodeMode = 1065,
    Codec = 1066,
    // Tool buttons.
    Capture = 1056,
    Mute = 1057,
    Flip = 1058,
    Backup = 1059,
    Export = 1060,  // clip export of the chosen recording (key E)
    GraphMode = 1061,
    SpeedUnit = 1062,
    // Pictures.
    BottomBar = 1027,
    CategoryStrip = 1074,
    SpeedBox = 1075,
    MapPicture = 1076,
    // Hidden controls without a role whose commands are accepted and do nothing: the
    // seek-unit buttons ("<D", "<H", "M>", "D>", "H>"), "Rep" and one more.
    SeekDayBack = 1036,
    SeekHourBack = 1037,
    SeekMinuteForward = 1039,
    SeekDayForward = 1042,
    SeekHourForward = 1049,
    Repeat = 1176,
    Unused1679 = 1679,
    // Drive-letter buttons A..Z (DriveLetterControl below).
    DriveA = 2000,
    DriveZ = 2025,
};

inline constexpr int kVideoPaneCount = 4;
inline constexpr int kDriveLetterCount = 26;

inline constexpr int ToInt(ControlId id) {
    return static_cast<int>(id);
}

// Video pane `pane` (0..3).
inline constexpr ControlId PaneControl(int pane) {
    return static_cast<ControlId>(ToInt(ControlId::Pane0) + pane);
}

// The button of drive letter `k` (A = 0 .. Z = 25).
inline constexpr ControlId DriveLetterControl(int k) {
    return static_cast<ControlId>(ToInt(ControlId::DriveA) + k);
}
static_assert(DriveLetterControl(kDriveLetterCount - 1) == ControlId::DriveZ);

// The letter index (A = 0) of a drive-letter button; nothing for another control.
inline constexpr std::optional<int> DriveLetterOf(ControlId id) {
    if (ToInt(id) < ToInt(ControlId::DriveA) || ToInt(id) > ToInt(ControlId::DriveZ)) {
        return std::nullopt;
    }
    return ToInt(id) - ToInt(ControlId::DriveA);
}

// Controls of the dialog boxes (each box numbers its own controls).
enum class DialogControl : int {
    BoxText = 1059,         // the text of a loading or notice box
    ExitQuestion = 1065,    // the quit question's text
    ExitBackground = 1066,  // behind it
};

// Commands of the keyboard shortcuts.
enum class ShortcutCommand : int {
    ExerciseAll = 32771,    // Alt+F1
    ExerciseSpeed = 32774,  // Alt+F2
    ExerciseSeek = 32775,   // Alt+F3
    AltF4 = 32777,          // Alt+F4: does nothing, so Alt+F4 does not close the window
    AltF10 = 32778,         // Alt+F10: no handler
    // Keys of the key table (app/key_table.h) that are no button's.
    SetInMark = 32790,       // I: the In mark at the playback position
    SetOutMark = 32791,      // O: the Out mark at the playback position
    Escape = 32792,          // Esc: leaves the full-screen video area, else clears the marks
    ClearMarks = 32793,      // the clip export's marks go (Esc outside full screen)
    RecordingStart = 32794,  // Home: the playing recording from its start
    ShowAllPanes = 32795,    // 0: all four panes
    ShowChannel1 = 32796,    // 1..4: that channel's pane alone (ShowChannel1 + channel)
    ShowChannel2 = 32797,
    ShowChannel3 = 32798,
    ShowChannel4 = 32799,
    VolumeUp = 32800,      // Up: one page of the volume slider up
    VolumeDown = 32801,    // Down: one page down
    FullScreen = 32802,    // F: the video area alone on the whole screen (and back)
    KeyHelp = 32803,       // ?: the key help over the window
    FrameBack = 32804,     // ,: one frame back on every shown channel (pauses first)
    FrameForward = 32805,  // .: one frame forward (pauses first)
};

// The command that shows channel `channel` (0..3) alone.
inline constexpr ShortcutCommand ShowChannelCommand(int channel) {
    return static_cast<ShortcutCommand>(static_cast<int>(ShortcutCommand::ShowChannel1) + channel);
}

}  // namespace kestro
