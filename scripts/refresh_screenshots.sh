#!/usr/bin/env bash
# Takes again every picture of the real window that the documentation shows: the README's
# docs/screenshot.png and the manual's help/images/ (main window in English and Korean, and
# the parts cut from the English one), with the demo card playing a four-channel recording.
#   scripts/refresh_screenshots.sh [BIN_DIR]      (BIN_DIR defaults to build/bin)
# Uses build/demo-card when ./run.sh made it, otherwise writes the demo card to a temporary
# folder first (a few minutes). The map shows its offline grid when no tiles can be fetched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

card=$top/build/demo-card
if [ "$(cat "$card/.complete" 2>/dev/null)" != "cardgen --demo, road pictures" ]; then
    card=$work/demo-card
    echo "Making the demo card in $card ..."
    "$bin/cardgen" "$card" --demo >/dev/null
fi

# Row 8 of the demo card's list is a four-channel driving recording (H.265, 20 s, a GPS fix
# from its third second, speeding up to 84 km/h); 14 s in, the car has left a track on the map
# and the graphs are well filled.
shot() {  # LANG OUT.png
    KESTRO_SHOT_ROW=8 KESTRO_SHOT_PLAY_WAIT=14 \
        "$top/scripts/manual_screenshots.sh" "$bin" "$2" "$1" "$card" >/dev/null
    [ "$(identify -format '%wx%h' "$2")" = "1200x700" ] || {
        echo "refresh_screenshots: $2 is not a 1200x700 picture of the window" >&2
        exit 1
    }
}
shot en_US.UTF-8 "$work/en.png"
shot ko_KR.UTF-8 "$work/ko.png"

images=$top/help/images
cp "$work/en.png" "$top/docs/screenshot.png"
cp "$work/en.png" "$images/main_window.png"
cp "$work/ko.png" "$images/main_window_ko.png"
# The manual's close-ups, cut from the English window (x, y in the 1200 x 700 window).
while read -r name geometry; do
    convert "$work/en.png" -crop "$geometry" +repage "$images/$name.png"
done <<'PARTS'
title_buttons 240x30+960+0
map 240x200+960+30
card_list 240x180+960+230
category_buttons 240x60+960+640
graph_strip 960x90+0+570
controls_bar 960x41+0+659
PARTS
echo "docs/screenshot.png and help/images/ taken again; look at them before committing"
