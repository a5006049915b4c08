// Numbers of the window messages and timers the playback engine posts and handles. The
// main window dispatches them through its message and timer tables.
#pragma once

namespace kestro {

// Window messages (1024 + n).
enum EngineMessage : int {
    UM_TELEMETRY = 1044,  // decoder thread, every channel-0 sample; wParam = frame
    UM_PLAY_ITEM = 1045,  // wParam row, lParam row data
    UM_PLAY_PREV = 1046,
    UM_PLAY_NEXT = 1047,
    UM_SEEK_RESET = 1053,  // seek slider range 0..total frames, position 0
    UM_SEEK_POS = 1054,    // wParam = frame
    UM_START_READER = 1124,
    UM_START_DECODER = 1126,
    UM_READER_NOTE = 1127,     // the reader thread has ended
    UM_GRAPH_REFRESH = 1136,   // decoder thread start: reset the graphs
    UM_PLAYBACK_ENDED = 1137,  // wParam 1 played to the end, 0 stopped
    UM_AUDIO_START = 1144,     // first complete sound chunk stored
    UM_AUDIO_KICK = 1145,      // feed the sound device
    UM_TEST_MODE = 1924,       // wParam 1..4: exercise commands
};

// Timer ids.
enum EngineTimer : int {
    kTimerRecreatePanes = 1001,  // re-create pane renderers, resume, feed sound
    kTimerWaitWorkers = 1002,    // wait until the previous recording's workers have ended
    kTimerStartReader = 1003,    // post UM_START_READER
    kTimerPlayNext = 1004,       // post UM_PLAY_NEXT
    kTimerResume = 1007,         // resume after a seek or speed change, feed sound
    kTimerExerciseAll = 2000,
    kTimerExerciseSpeed = 2001,
    kTimerExerciseSeek = 2002,
};

// Commands of the playback controls (control ids of the main window).
enum PlaybackCommand : int {
    kCmdPlayPause = 1000,
    kCmdStop = 1001,
    kCmdPrev = 1002,
    kCmdNext = 1003,
    kCmdBack10 = 1022,
    kCmdBack5 = 1030,
    kCmdForward5 = 1031,
    kCmdForward10 = 1032,
    kCmdSlower = 1033,
    kCmdFaster = 1035,
    kCmdExerciseAll = 32771,
    kCmdExerciseSpeed = 32774,
    kCmdExerciseSeek = 32775,
    kCmdExerciseNone = 32777,
};

}  // namespace kestro
