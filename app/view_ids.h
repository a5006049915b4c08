// Numbers of the main window: its custom window messages, timers, control ids and the
// commands of its keyboard shortcuts.
#pragma once

namespace kestro {

// Custom window messages (WM_USER 1024 + n) dispatched by the main window.
namespace msg {
enum : int {
    UM_RESCAN_DRIVES = 1034,  // a volume arrived or left: scan the drives again
    UM_SCAN_STARTED = 1035,   // drive watcher: a scan starts
    UM_DRIVES_FOUND = 1036,   // drive watcher: the scan has ended
    UM_ENUM_STARTED = 1037,   // the card is being enumerated
    UM_ENUM_DONE = 1038,      // the card's enumeration has ended
    UM_TELEMETRY = 1044,      // wParam: frame number shown
    UM_PLAY_ITEM = 1045,      // wParam: item index, lParam: the item's data
    UM_PLAY_PREV = 1046,
    UM_PLAY_NEXT = 1047,
    UM_PLAY_FROM_CARD = 1049,  // as UM_PLAY_ITEM, from the card list
    UM_PLAY_FROM_PC = 1050,    // as UM_PLAY_ITEM, from the PC list
    UM_SEEK_RESET = 1053,
    UM_SEEK_POS = 1054,  // wParam: frame number
    UM_START_READER = 1124,
    UM_START_DECODER = 1126,
    UM_READER_NOTE = 1127,
    UM_GRAPH_REFRESH = 1136,
    UM_PLAYBACK_ENDED = 1137,  // wParam: 1 played to the end, 0 stopped
    UM_SHOW_NOTICE = 1138,     // show m_noticeText for five seconds, playback paused
    UM_CLOSE_NOTICE = 1139,
    UM_AUDIO_START = 1144,
    UM_AUDIO_KICK = 1145,
    UM_CAPTURE = 1224,
    UM_TEST_MODE = 1924,  // wParam 1..4
};
// Accepted and ignored; nothing sends them.
inline constexpr int kIgnoredMessages[] = {1025, 1125, 1129, 1130, 1134, 1135};
}  // namespace msg

// Timers of the main window.
namespace timer {
enum : int {
    kFirstScan = 1000,
    kRecreatePanes = 1001,
    kWaitWorkers = 1002,
    kStartReader = 1003,
    kPlayNext = 1004,
    kResume = 1007,
    kHideMap = 1008,
    kExerciseAll = 2000,
    kExerciseSpeed = 2001,
    kExerciseSeek = 2002,
    kShowNotice = 5000,
    kCloseNotice = 5001,
};
}  // namespace timer

// Controls of the main window; a button's click sends its id as a command.
namespace idc {
enum : int {
    kPlay = 1000,
    kStop = 1001,
    kPrev = 1002,
    kNext = 1003,
    kManual = 1004,
    kCategoryAll = 1005,
    kCategoryDriving = 1006,
    kCategoryEvent = 1007,
    kCategoryParking = 1008,
    kVolume = 1011,
    kTab = 1012,
    kPane0 = 1013,  // video panes 1013..1016
    kMinimise = 1017,
    kMaximise = 1018,
    kTitle = 1019,
    kClose = 1021,
    kBack10 = 1022,
    kSeek = 1023,
    kBottomBar = 1027,
    kForward10 = 1032,
    kSlower = 1033,
    kFaster = 1035,
    kElapsed = 1043,
    kDuration = 1044,
    kSpeedValue = 1047,
    kPlaySpeed = 1051,
    kGraphValue = 1052,
    kGX = 1053,
    kGY = 1054,
    kGZ = 1055,
    kCapture = 1056,
    kMute = 1057,
    kFlip = 1058,
    kBackup = 1059,
    kGraphMode = 1061,
    kSpeedUnit = 1062,
    kZoom = 1063,
    kDecodeMode = 1065,
    kCodec = 1066,
    kCategoryStrip = 1074,
    kSpeedBox = 1075,
    kMapPicture = 1076,
    kDriveA = 2000,  // drive letters A..Z: 2000..2025
    kDriveZ = 2025,
};
}  // namespace idc

// Commands of the keyboard shortcuts.
namespace cmd {
enum : int {
    kExerciseAll = 32771,    // Alt+F1
    kExerciseSpeed = 32774,  // Alt+F2
    kExerciseSeek = 32775,   // Alt+F3
    kAltF4 = 32777,          // Alt+F4: does nothing, so Alt+F4 does not close the window
    kAltF10 = 32778,         // Alt+F10: no handler
};
}  // namespace cmd

}  // namespace kestro
