#!/usr/bin/env bash
# A clip export in the real window under a window manager (openbox) in a virtual X display.
# The progress box comes framed (a title bar) over the list column without taking the
# keyboard: Space, Enter and Esc typed in the window do not cancel the export, which ends with
# its file. The box moves when its title bar is dragged. A second export is under way when
# the viewer gets SIGTERM: the viewer ends with status 0 and leaves no file of that export.
#   export_progress_window_test.sh BIN_DIR [SCREENSHOT_DIR]
set -euo pipefail
bin=$(cd "$1" && pwd)
shots=${2:-}
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
screenshot() {
    if [ -n "$shots" ]; then import -window root "$shots/$1.png"; fi
}
viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}
# The first visible window of the viewer that is none of the windows "$@".
new_window() {
    local id known
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --pid "$viewer" 2>/dev/null || true); do
            known=0
            for k in "$@"; do [ "$id" = "$k" ] && known=1; done
            if [ "$known" = 0 ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}
activate() {
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
        xdotool windowactivate "$1" 2>/dev/null || true
        sleep 0.2
    done
    return 1
}
# Opens the Export dialog with E and starts the export with Enter (its default button).
start_export() {
    activate "$win" || fail "the viewer's window is not active"
    xdotool key e
    dialog=$(new_window "$win") || fail "E opened no Export dialog"
    activate "$dialog" || fail "the Export dialog is not active"
    xdotool key Return
    box=$(wait_window "^Exporting$") || fail "no progress box"
}

openbox --sm-disable &
pids+=($!)
for _ in $(seq 50); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.2
done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

# The dialog's remembered choices: one video of all channels at 1920 x 1080. The recording is
# long enough that its export still runs while keys are typed and the box is dragged (an idle
# machine exports 10 s of it in about 2.5 s).
"$bin/cardgen" "$work/card" --event 1 --drive 1 --seconds 60 --size 320x180 >/dev/null
mkdir -p "$XDG_CONFIG_HOME/Kestro"
printf '[Export]\nmode=1\nsize=1\n' >"$XDG_CONFIG_HOME/Kestro/Kestro.conf"
out=$HOME/Blackbox

"$bin/kestro" --card "$work/card" &
pids+=($!)
viewer=$!
win=$(wait_window "^Vantrel$") || fail "no main window"
sleep 3  # the first scan lists the card and selects its first row

start_export
sleep 1
screenshot export-progress
active=$(xdotool getactivewindow)
[ "$active" = "$win" ] || fail "the progress box took the keyboard (active: $active, box: $box)"
read -r x y w h < <(geometry "$win")
read -r bx by bw bh < <(geometry "$box")
extents=$(xprop -id "$box" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r left right top bottom <<<"$extents"
[ "$top" -gt 10 ] || fail "the progress box has no title bar (frame $left $right $top $bottom)"
[ $((bx - left)) -ge $((x + w - 240)) ] && [ $((bx + bw + right)) -le $((x + w)) ] ||
    fail "the progress box ($bx,$by ${bw}x$bh) is not over the list column of ($x,$y ${w}x$h)"

# The window's keys stay the window's.
activate "$win" || fail "the viewer's window is not active"
xdotool key space
sleep 0.3
xdotool key space key Return key Escape
sleep 1
if ! viewable "$box"; then
    [ -n "$(find "$out" -name '*_clip.mp4')" ] && fail "the export ended before the keys were tried"
    fail "a key typed in the window cancelled the export"
fi

# Dragged by its title bar, the box moves.
xdotool mousemove $((bx + bw / 2)) $((by - top / 2)) mousedown 1
for step in $(seq 1 15); do
    sleep 0.05
    xdotool mousemove $((bx + bw / 2 - 10 * step)) $((by - top / 2 + 3 * step))
done
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r mx my _ _ < <(geometry "$box")
[ "$mx $my" != "$bx $by" ] || fail "the progress box did not move with its title bar"

for _ in $(seq 600); do
    viewable "$box" || break
    sleep 0.2
done
viewable "$box" && fail "the export did not end"
clip=$(find "$out" -name '*_clip.mp4')
[ -n "$clip" ] || fail "no clip: $(ls -A "$out")"
[ "$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$clip")" = 1920,1080 ] ||
    fail "the clip is no 1920x1080 video"

# A termination signal during an export: the export is cancelled and joined as on quitting.
start_export
sleep 1
viewable "$box" || fail "the second export ended at once"
kill -TERM "$viewer"
for _ in $(seq 100); do
    kill -0 "$viewer" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$viewer" 2>/dev/null && fail "SIGTERM did not end the viewer"
status=0
wait "$viewer" || status=$?
[ "$status" = 0 ] || fail "the viewer ended with status $status"
[ "$(ls -A "$out")" = "$(basename "$clip")" ] || fail "the stopped export left files: $(ls -A "$out")"
echo "export progress window: ok"
