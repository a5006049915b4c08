#!/usr/bin/env bash
# The viewer under a window manager (openbox) in a virtual X display: the window manager's
# own close request (wmctrl -c) and Alt+F4, which the window manager turns into a close
# request, both ask the quit question; Cancel keeps the viewer running, OK ends it.
#   wm_close_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits up to 10 s for the window $1 to be gone or hidden.
wait_gone() {
    for _ in $(seq 50); do
        xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.2
    done
    return 1
}

openbox --sm-disable &
pids+=($!)
for _ in $(seq 50); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.2
done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

"$bin/kestro" --card "$work/card" &
pids+=($!)
viewer=$!
win=$(wait_window "^Vantrel$") || fail "no main window"
sleep 1

# The window manager's close: the question comes; Cancel keeps everything.
wmctrl -c Vantrel
question=$(wait_window "^Kestro$") || fail "the window manager's close asked no quit question"
kill -0 "$viewer" || fail "the window manager's close ended the viewer"
sleep 0.5
xdotool mousemove --window "$question" 296 162 click 1
wait_gone "$question" || fail "Cancel did not close the question"
sleep 0.5
kill -0 "$viewer" || fail "Cancel ended the viewer"
xwininfo -id "$win" | grep -q IsViewable || fail "Cancel hid the window"

# Alt+F4, taken by the window manager: the same question; OK ends the viewer.
# The window manager closes the active window: wait until the viewer's is (the question
# that just closed may have taken the activation with it).
for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$win" ] && break
    xdotool windowactivate "$win" 2>/dev/null || true
    sleep 0.2
done
[ "$(xdotool getactivewindow 2>/dev/null || true)" = "$win" ] || fail "the viewer's window is not active"
xdotool key alt+F4
question=$(wait_window "^Kestro$") || fail "Alt+F4 asked no quit question"
kill -0 "$viewer" || fail "Alt+F4 ended the viewer without asking"
sleep 0.5
quit_with_ok "$question" "$viewer"
echo "window manager close: ok"
