#!/usr/bin/env bash
# The viewer as a person uses it, in a virtual X display, with the pointer and the keys:
# start on a generated card, double-click the first row, watch the four panes move and the
# elapsed time and G values change, press Next, Slow and Fast, seek with the slider, capture
# a picture, play a file from a folder on the PC tab, and quit through the exit box.
#   viewer_e2e_test.sh BIN_DIR [SCREENSHOT_DIR]
set -euo pipefail
bin=$(cd "$1" && pwd)
shots=${2:-}
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$shots" ] && [ -f "$work/screen.png" ]; then cp "$work/screen.png" "$shots/failed.png"; fi
    exit 1
}
step() { echo "-- $*"; }

# A card whose first row (the event recording) has four channels, and a PC folder with one
# recording in a sub-folder.
"$bin/cardgen" "$work/card" --event 1 --drive 2 --park 1 --channels 4 --seconds 12 \
    --size 320x180 --jobs 2 >/dev/null
mkdir -p "$work/pc/clips"
"$bin/cardgen" --file "$work/pc/clips/20261201_080000_I.AVI" --channels 2 --seconds 12 \
    --start 20261201_080000 >/dev/null

shot() {  # name: screenshot of the whole screen into $work/NAME.png
    import -window root "$work/$1.png"
    cp "$work/$1.png" "$work/screen.png"
    if [ -n "$shots" ]; then cp "$work/$1.png" "$shots/e2e-$1.png"; fi
}
crop() {  # shot x y w h out: part of a screenshot, in window coordinates
    convert "$work/$1.png" -crop "$4x$5+$((wx + $2))+$((wy + $3))" +repage "$work/$6.png"
}
differ() {  # a b: number of differing pixels of two pictures of one size
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1 || true
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }

"$bin/kestro" --card "$work/card" --card "$work/pc" &
viewer=$!
pids+=($viewer)
win=$(wait_window '^Vantrel$') || fail "no main window"
sleep 1.5
read -r wx wy ww wh < <(geometry "$win")
[ "$ww $wh" = "1200 700" ] || fail "window is ${ww}x$wh"

# Window coordinates of what the test touches (client 1200 x 700).
cx=1200 cy=700
row=$((cy - 30))           # the playback and tool button row
first_row_y=298            # first list row
tab_pc_x=1110 tab_y=251    # the PC tab
area_x=2 area_y=32 area_w=$((cx - 240 - 2)) area_h=$((cy - 131 - 32))

step "double-click the first row"
xdotool mousemove --window "$win" 1040 "$first_row_y" click --repeat 2 --delay 80 1
sleep 2.5
shot play1
sleep 1
shot play2
# The four panes (2,32)-(R/2,B/2) ... each shows a moving picture.
r=$((cx - 240)) b=$((cy - 131))
panes=("2 32 $((r / 2 - 2)) $((b / 2 - 32))" "$((r / 2)) 32 $((r - r / 2)) $((b / 2 - 32))"
    "2 $((b / 2)) $((r / 2 - 2)) $((b - b / 2))" "$((r / 2)) $((b / 2)) $((r - r / 2)) $((b - b / 2))")
for p in 0 1 2 3; do
    read -r px py pw ph <<<"${panes[$p]}"
    crop play1 "$px" "$py" "$pw" "$ph" pane-a
    crop play2 "$px" "$py" "$pw" "$ph" pane-b
    [ "$(convert "$work/pane-a.png" -format '%[fx:standard_deviation>0.01]' info:)" = 1 ] ||
        fail "pane $p shows no picture"
    [ "$(differ pane-a pane-b)" -gt 0 ] || fail "pane $p does not move"
done
# The elapsed time (label at (cx-350, cy-64)) and the G values (cx-320, cy-122..cy-92).
crop play1 $((cx - 352)) $((cy - 66)) 40 16 elapsed-a
crop play2 $((cx - 352)) $((cy - 66)) 40 16 elapsed-b
[ "$(differ elapsed-a elapsed-b)" -gt 0 ] || fail "the elapsed time does not advance"
crop play1 $((cx - 322)) $((cy - 124)) 60 46 g-a
crop play2 $((cx - 322)) $((cy - 124)) 60 46 g-b
[ "$(differ g-a g-b)" -gt 0 ] || fail "the G values do not change"

step "Next"
crop play2 0 0 400 30 title-a
click 215 "$row"
sleep 2
shot next
crop next 0 0 400 30 title-b
[ "$(differ title-a title-b)" -gt 0 ] || fail "Next did not change the recording"

step "Slow and Fast"
crop next $((cx - 522)) $((row - 12)) 36 24 speed-normal
click $((cx - 560 + 15)) "$row"
sleep 0.5
shot slow
crop slow $((cx - 522)) $((row - 12)) 36 24 speed-slow
[ "$(differ speed-normal speed-slow)" -gt 0 ] || fail "Slow did not change the speed label"
click $((cx - 480 + 15)) "$row"
sleep 0.5
shot fast
crop fast $((cx - 522)) $((row - 12)) 36 24 speed-back
[ "$(differ speed-normal speed-back)" = 0 ] || fail "Fast did not return to 1.0x"

step "seek with the slider"
seek_y=$((cy - 65 + 8))
seek_x=$((120 + (cx - 490) * 4 / 5))
click "$seek_x" "$seek_y"
sleep 1.5
shot seek1
sleep 1
shot seek2
crop seek1 $((cx - 352)) $((cy - 66)) 40 16 elapsed-c
crop seek2 $((cx - 352)) $((cy - 66)) 40 16 elapsed-d
[ "$(differ elapsed-b elapsed-c)" -gt 0 ] || fail "the seek did not move the elapsed time"
crop seek1 2 32 "$area_w" "$area_h" area-a
crop seek2 2 32 "$area_w" "$area_h" area-b
[ "$(differ area-a area-b)" -gt 0 ] || fail "the pictures stopped after the seek"

step "capture"
click 95 "$row"   # pause, so that the picture holds still
sleep 0.7
shot paused       # before the capture's notice box covers part of the window
crop paused "$area_x" "$area_y" "$area_w" "$area_h" area-shown
click $((cx - 400 + 15)) "$row"
sleep 1
png=$(find "$work/card" -maxdepth 1 -name '20[0-9]*_[0-9]*.png' | head -1)
[ -n "$png" ] || fail "the capture wrote no picture into the card root"
if [ -n "$shots" ]; then cp "$png" "$shots/e2e-capture.png"; fi
shot captured
read -r pw ph < <(identify -format '%w %h\n' "$png")
[ "$pw $ph" = "$area_w $area_h" ] || fail "the capture is ${pw}x$ph, the video area ${area_w}x$area_h"
[ "$(compare -metric AE -fuzz 2% "$png" "$work/area-shown.png" null: 2>&1 | cut -d' ' -f1)" -lt \
    $((area_w * area_h / 100)) ] || fail "the capture differs from the video area"
# The notice box goes away by itself.
sleep 5.5

step "play a file from a folder on the PC tab"
click "$tab_pc_x" "$tab_y"
sleep 1
# Drive list: "/", the card, the PC folder.
xdotool mousemove --window "$win" 1040 $((first_row_y + 40)) click --repeat 2 --delay 80 1
sleep 1
shot pc-folder
# Folder listings start with "..": the sub-folder, then the file, are the second rows.
xdotool mousemove --window "$win" 1040 $((first_row_y + 20)) click --repeat 2 --delay 80 1
sleep 1
shot pc-clips
xdotool mousemove --window "$win" 1040 $((first_row_y + 20)) click --repeat 2 --delay 80 1
sleep 2.5
shot pc-play1
sleep 1
shot pc-play2
crop pc-play1 0 0 400 30 pc-title
[ "$(differ title-b pc-title)" -gt 0 ] || fail "the PC file did not open"
crop pc-play1 2 32 $((r / 2 - 2)) $((b / 2 - 32)) pc-a
crop pc-play2 2 32 $((r / 2 - 2)) $((b / 2 - 32)) pc-b
[ "$(differ pc-a pc-b)" -gt 0 ] || fail "the PC file does not play"

step "quit through the exit box"
xdotool mousemove --window "$win" $((cx - 22)) 15 click 1
question=$(wait_window '^Kestro$') || fail "no quit question"
sleep 0.5
quit_with_ok "$question" "$viewer"
echo "viewer end to end: ok"
