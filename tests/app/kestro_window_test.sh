#!/usr/bin/env bash
# Opens the viewer in a virtual X display and checks it as a user would see it: the window's
# size, place and colours, the backup folder, a refused second copy, Alt+F4, and quitting
# through the quit question.
#   kestro_window_test.sh BIN_DIR [SCREENSHOT_DIR]
set -euo pipefail
bin=$(cd "$1" && pwd)
shots=${2:-}
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# "r,g,b" of a screen pixel in the last screenshot.
pixel() {
    convert "$work/screen.png" -format \
        "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}
screenshot() {
    import -window root "$work/screen.png"
    if [ -n "$shots" ]; then cp "$work/screen.png" "$shots/$1.png"; fi
}
expect_pixel() {  # x y r,g,b what
    local got
    got=$(pixel "$1" "$2")
    [ "$got" = "$3" ] || fail "$4 at ($1,$2) is $got, expected $3"
}

"$bin/kestro" --card "$work/card" &
pids+=($!)
viewer=$!
win=$(wait_window "^Vantrel$") || fail "no main window"
sleep 1

read -r x y w h < <(geometry "$win")
[ "$w $h" = "1200 700" ] || fail "window is ${w}x$h, expected 1200x700"
[ "$x $y" = "200 150" ] || fail "window at ($x,$y), expected centred at (200,150)"
[ -d "$HOME/Blackbox" ] || fail "no backup folder"

screenshot main
expect_pixel $((x + 500)) $((y + 300)) 41,41,41 "video area"
expect_pixel $((x + 400)) $((y + 15)) 49,49,49 "title strip"
expect_pixel $((x + 1080)) $((y + 15)) 30,30,30 "column header"
expect_pixel $((x + 980)) $((y + 60)) 17,17,17 "map column"
expect_pixel $((x + 300)) $((y + 580)) 23,23,23 "bottom band"
expect_pixel $((x + 300)) $((y + 600)) 65,65,65 "graph guide line"
expect_pixel $((x + 124)) $((y + 600)) 8,8,8 "separator"
expect_pixel $((x + 1100)) $((y + 400)) 49,49,49 "list page"

# A second copy says so and ends; the first keeps running.
"$bin/kestro" &
pids+=($!)
second=$!
box=$(wait_window "^Kestro$") || fail "the second copy shows no message"
screenshot second-copy
kill -0 "$viewer" || fail "the first copy ended"
xdotool windowfocus --sync "$box" key Return
status=0
wait "$second" || status=$?
[ "$status" = 1 ] || fail "the second copy ended with status $status"
kill -0 "$viewer" || fail "the first copy ended"

# Alt+F4 does not close the window.
xdotool windowfocus --sync "$win" key alt+F4
sleep 0.5
kill -0 "$viewer" || fail "Alt+F4 ended the viewer"
xwininfo -id "$win" | grep -q IsViewable || fail "Alt+F4 hid the window"

# The close button asks first; Enter and Escape leave the question open; OK quits.
xdotool mousemove --window "$win" 1178 15 click 1
question=$(wait_window "^Kestro$") || fail "no quit question"
sleep 0.5
read -r qx qy qw qh < <(geometry "$question")
[ "$qw $qh" = "393 179" ] || fail "quit question is ${qw}x$qh"
screenshot quit-question
expect_pixel $((qx + 20)) $((qy + 20)) 49,49,49 "quit question"
xdotool windowfocus --sync "$question" key Escape key Return
sleep 0.5
xwininfo -id "$question" | grep -q IsViewable || fail "Enter or Escape closed the question"
quit_with_ok "$question" "$viewer"
echo "kestro window: ok"
