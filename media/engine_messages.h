// Numbers of the window messages and timers the playback engine posts and handles. The
// main window dispatches them through its message and timer tables.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/window_message.h"

namespace kestro {

// Window messages (1024 + n).
enum class EngineMessage : int {
    // Decoder thread, every channel-0 sample; wParam = frame, lParam = the recording's tag
    // (PlaybackEngine::recordingTag: a report of a recording already left is stale).
    UM_TELEMETRY = 1044,
    UM_PLAY_ITEM = 1045,  // wParam row, lParam row data
    UM_PLAY_PREV = 1046,
    UM_PLAY_NEXT = 1047,
    UM_SEEK_RESET = 1053,  // seek slider range 0..total frames, position wParam (0 mostly)
    UM_SEEK_POS = 1054,    // wParam = frame
    UM_START_READER = 1124,
    UM_START_DECODER = 1126,
    UM_READER_NOTE = 1127,     // the reader thread has ended
    UM_GRAPH_REFRESH = 1136,   // decoder thread start: reset the graphs
    UM_PLAYBACK_ENDED = 1137,  // wParam 1 played to the end, 0 stopped
    UM_AUDIO_START = 1144,     // first complete sound chunk stored
    UM_AUDIO_KICK = 1145,      // feed the sound device
    UM_STEP_SHOWN = 1146,      // decoder thread, a frame step or paused seek shown; wParam = frame
    // Decoder thread: playing went on into the trip's next recording prepared on the side;
    // wParam = its preparation's serial, lParam = the recording's tag.
    UM_NEXT_RECORDING = 1147,
    // Decoder thread: the recording a seek went into (PlaybackEngine::SeekIntoRecording)
    // could not be read whole; wParam = its preparation's serial. The window plays it by a
    // play request instead.
    UM_SEEK_INTO_FAILED = 1148,
    UM_TEST_MODE = 1924,  // wParam 1..4: exercise commands
};

// Posts an engine message to the window from any thread. A message that finds no memory is
// lost rather than thrown out of a worker.
inline void PostEngineMessage(QObject* window, EngineMessage number, intptr_t wParam = 0,
                              intptr_t lParam = 0) noexcept {
    try {
        PostWindowMessage(window, number, wParam, lParam);
    } catch (const std::exception&) {
    }
}

// Timers of the engine; each fires once unless its action sets it again.
enum class EngineTimer : int {
    RecreatePanes = 1001,  // re-create pane renderers, resume, feed sound
    WaitWorkers = 1002,    // wait until the previous recording's workers have ended
    StartReader = 1003,    // post UM_START_READER
    PlayNext = 1004,       // post UM_PLAY_NEXT
    Resume = 1007,         // resume after a seek or speed change, feed sound
    ExerciseAll = 2000,
    ExerciseSpeed = 2001,
    ExerciseSeek = 2002,
};

// Commands of the playback controls. The numbers are the main window's control ids
// (app/control_ids.h), kept here because the engine does not depend on the window.
enum class PlaybackCommand : int {
    PlayPause = 1000,
    Stop = 1001,
    Prev = 1002,
    Next = 1003,
    Back10 = 1022,
    Back5 = 1030,
    Forward5 = 1031,
    Forward10 = 1032,
    Slower = 1033,
    Faster = 1035,
    ExerciseAll = 32771,
    ExerciseSpeed = 32774,
    ExerciseSeek = 32775,
    ExerciseNone = 32777,
};

}  // namespace kestro
