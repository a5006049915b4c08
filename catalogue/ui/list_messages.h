// The window messages the list panels post to their message target (the main window, which
// dispatches them through its table with its own and the engine's).
#pragma once

namespace kestro {

enum class ListMessage : int {
    UM_PLAY_FROM_CARD = 1049,  // wParam row, lParam the row's data: a card list row to play
    UM_PLAY_FROM_PC = 1050,    // wParam row, lParam the row's kind: a PC list file to play
    UM_CAPTURE = 1224,         // F10 in the card list: capture the video area
};

}  // namespace kestro
