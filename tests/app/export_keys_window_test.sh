#!/usr/bin/env bash
# The clip export's keys in the real window in a virtual X display: Enter plays the card
# list's first row, I and O set the marks on the seek slider (seen in a screenshot), Esc
# clears them, E opens the Export dialog, and Esc in the dialog closes it while the window
# stays.
#   export_keys_window_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Pixels of colour $1 (hex RGB) in the seek slider's middle row in a fresh screenshot.
slider_pixels() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "710x1+$((x + 120))+$((y + 643))" +repage txt:- |
        grep -ci "#$1" || true
}
visible_windows() {
    xdotool search --onlyvisible --pid "$viewer" 2>/dev/null | wc -l
}

"$bin/cardgen" "$work/card" --event 1 --drive 1 --seconds 20 --size 160x90 >/dev/null
"$bin/kestro" --card "$work/card" &
pids+=($!)
viewer=$!
win=$(wait_window "^Vantrel$") || fail "no main window"
read -r x y w h < <(geometry "$win")
sleep 3  # the first scan lists the card and selects (and focuses) its first row

xdotool windowfocus --sync "$win" key Return
sleep 2
xdotool key i
sleep 1
xdotool key o
sleep 0.3
green=$(slider_pixels 40D050)
red=$(slider_pixels E83C3C)
[ "$green" -ge 1 ] || fail "no In mark on the slider after I"
[ "$red" -ge 1 ] || fail "no Out mark on the slider after O"
[ "$(slider_pixels C88020)" -ge 2 ] || fail "the range between the marks is not tinted"

xdotool key Escape
sleep 0.3
[ "$(slider_pixels 40D050)" = 0 ] || fail "Esc left the In mark"
[ "$(slider_pixels E83C3C)" = 0 ] || fail "Esc left the Out mark"

before=$(visible_windows)
xdotool key e
for _ in $(seq 50); do
    [ "$(visible_windows)" -gt "$before" ] && break
    sleep 0.2
done
[ "$(visible_windows)" -gt "$before" ] || fail "E opened no Export dialog"
xdotool key Escape
for _ in $(seq 50); do
    [ "$(visible_windows)" -le "$before" ] && break
    sleep 0.2
done
[ "$(visible_windows)" -le "$before" ] || fail "Esc did not close the Export dialog"
kill -0 "$viewer" || fail "the viewer ended"
echo "export keys window: ok"
