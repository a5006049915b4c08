// The main window's own custom window messages and timers. The messages of the playback
// engine (media/engine_messages.h), of the card discovery (catalogue/card_messages.h) and of
// the list panels (catalogue/ui/list_messages.h: play a row, capture) are their owners'; the window
// dispatches all of them through one table.
#pragma once

namespace kestro {

// Window messages (WM_USER 1024 + n).
enum class ViewMessage : int {
    UM_SHOW_NOTICE = 1138,  // show the notice text for five seconds, playback paused
    UM_CLOSE_NOTICE = 1139,
};

// Accepted and ignored; nothing sends them.
inline constexpr int kIgnoredMessages[] = {1025, 1125, 1129, 1130, 1134, 1135};

// Timers of the window; each fires once unless its action sets it again.
enum class ViewTimer : int {
    FirstScan = 1000,    // after the initial update: the drive watcher's first scan
    MapPage = 1008,      // every second until the map's page was requested, then it hides
    ShowNotice = 5000,   // posts UM_SHOW_NOTICE
    CloseNotice = 5001,  // posts UM_CLOSE_NOTICE
};

}  // namespace kestro
