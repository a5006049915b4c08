// The window messages of the card discovery and the catalogue. The main window dispatches
// them through its table.
#pragma once

namespace kestro {

// Window messages (1024 + n); all carry 0, 0 unless said.
enum class CardMessage : int {
    UM_RESCAN_DRIVES = 1034,  // a volume arrived or left
    UM_SCAN_STARTED = 1035,   // drive watcher: a scan starts
    UM_DRIVES_FOUND = 1036,   // drive watcher: the scan has ended
    UM_ENUM_STARTED = 1037,   // the card is being enumerated
    UM_ENUM_DONE = 1038,      // wParam: files the enumeration had to leave out (0 normally)
};

}  // namespace kestro
