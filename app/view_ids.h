// Numbers of the main window: its custom window messages, timers, control ids and the
// commands of its keyboard shortcuts.
#pragma once

#include "catalogue/card_messages.h"
#include "media/engine_messages.h"

namespace kestro {

// Custom window messages (WM_USER 1024 + n) dispatched by the main window.
namespace msg {
// The engine's and the card discovery's messages are theirs; the view's table names them
// here so that its dispatch reads as one list.
using cardmsg::UM_DRIVES_FOUND;   // drive watcher: the scan has ended
using cardmsg::UM_ENUM_DONE;      // the card's enumeration has ended
using cardmsg::UM_ENUM_STARTED;   // the card is being enumerated
using cardmsg::UM_RESCAN_DRIVES;  // a volume arrived or left: scan the drives again
using cardmsg::UM_SCAN_STARTED;   // drive watcher: a scan starts
using kestro::UM_AUDIO_KICK;
using kestro::UM_AUDIO_START;
using kestro::UM_GRAPH_REFRESH;
using kestro::UM_PLAY_ITEM;  // wParam: item index, lParam: the item's data
using kestro::UM_PLAY_NEXT;
using kestro::UM_PLAY_PREV;
using kestro::UM_PLAYBACK_ENDED;  // wParam: 1 played to the end, 0 stopped
using kestro::UM_READER_NOTE;
using kestro::UM_SEEK_POS;  // wParam: frame number
using kestro::UM_SEEK_RESET;
using kestro::UM_START_DECODER;
using kestro::UM_START_READER;
using kestro::UM_TELEMETRY;  // wParam: frame number shown
using kestro::UM_TEST_MODE;  // wParam 1..4
enum : int {
    UM_PLAY_FROM_CARD = 1049,  // as UM_PLAY_ITEM, from the card list
    UM_PLAY_FROM_PC = 1050,    // as UM_PLAY_ITEM, from the PC list
    UM_SHOW_NOTICE = 1138,     // show m_noticeText for five seconds, playback paused
    UM_CLOSE_NOTICE = 1139,
    UM_CAPTURE = 1224,
};
// Accepted and ignored; nothing sends them.
inline constexpr int kIgnoredMessages[] = {1025, 1125, 1129, 1130, 1134, 1135};
}  // namespace msg

// Timers of the main window.
namespace timer {
enum : int {
    kFirstScan = 1000,
    kRecreatePanes = kTimerRecreatePanes,
    kWaitWorkers = kTimerWaitWorkers,
    kStartReader = kTimerStartReader,
    kPlayNext = kTimerPlayNext,
    kResume = kTimerResume,
    kHideMap = 1008,
    kExerciseAll = kTimerExerciseAll,
    kExerciseSpeed = kTimerExerciseSpeed,
    kExerciseSeek = kTimerExerciseSeek,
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
