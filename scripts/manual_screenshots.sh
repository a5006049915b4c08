#!/usr/bin/env bash
# Takes the manual's picture of the main window: the viewer with a card from cardgen, a
# recording playing, in a virtual X display.
#   scripts/manual_screenshots.sh BIN_DIR OUT.png [LANG] [CARD_DIR]
# BIN_DIR holds kestro and cardgen; LANG defaults to en_US.UTF-8; without CARD_DIR a small
# card is written to a temporary folder. KESTRO_SHOT_ROW picks the list row to play (1, the
# first, by default); KESTRO_SHOT_LIST_WAIT and KESTRO_SHOT_PLAY_WAIT are the seconds waited
# for the list and then for playing. scripts/refresh_screenshots.sh takes every picture of
# the README and the manual with it.
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(realpath -m "$2")
lang=${3:-en_US.UTF-8}
if [ -z "${KESTRO_IN_XVFB:-}" ]; then
    exec env KESTRO_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
work=$(mktemp -d)
viewer=
trap '[ -n "$viewer" ] && kill "$viewer" 2>/dev/null; rm -rf "$work"' EXIT
card=${4:-$work/card}
if [ -z "${4:-}" ]; then
    "$bin/cardgen" "$card" --event 2 --drive 3 --park 1 --seconds 12 --size 640x360 \
        --channels 2 >/dev/null
fi
export HOME=$work XDG_RUNTIME_DIR=$work/run LANG=$lang LC_ALL= QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# As root the browser of the map page cannot start its sandbox (test machines only).
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bin/kestro" --card "$card" &
viewer=$!
win=
for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || { echo "no window" >&2; exit 1; }
# The card is listed; a click selects the row and Enter in the list plays it.
sleep "${KESTRO_SHOT_LIST_WAIT:-6}"
geometry=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
read -r width height <<<"$geometry"
row=${KESTRO_SHOT_ROW:-1}
xdotool mousemove --window "$win" $((width - 120)) $((300 + 20 * (row - 1))) click 1
sleep 0.3
xdotool key --window "$win" Return
sleep "${KESTRO_SHOT_PLAY_WAIT:-6}"
import -window "$win" "$out"
echo "$out"
