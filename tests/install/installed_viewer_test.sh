#!/usr/bin/env bash
# Installs the build into an empty prefix and uses the installed viewer as a user would: the
# programs, pages, desktop entry and icon are where they belong, no test program lands in bin/,
# and the installed viewer, started on a card in a virtual X display, loads its map page and
# opens its manual from the prefix's data folder (never from the build tree).
#   installed_viewer_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}
data=$prefix/share/kestro
for f in bin/kestro bin/kestro-dump \
    share/kestro/map/map2ko.html share/kestro/map/map2jp.html share/kestro/map/map2en.html \
    share/kestro/map/map_page.js share/kestro/map/vendor/leaflet/leaflet.js \
    share/kestro/help/index.html share/kestro/help/index_jpn.html \
    share/kestro/help/index_eng.html share/kestro/help/manual.css \
    share/kestro/help/images/main_window.png \
    share/applications/kestro.desktop share/icons/hicolor/scalable/apps/kestro.svg \
    share/icons/hicolor/32x32/apps/kestro.png share/mime/packages/kestro.xml \
    share/man/man1/kestro.1.gz share/man/man1/kestro-dump.1.gz \
    share/bash-completion/completions/kestro-dump \
    share/doc/kestro/LICENSE share/doc/kestro/README.md share/doc/kestro/docs/screenshot.png; do
    [ -s "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/kestro" ] || fail "bin/kestro is not executable"
# Only what a user runs: no tests, benchmarks or generators.
for p in "$prefix"/bin/*; do
    case "$(basename "$p")" in
    *_tests | bench_* | fuzz_* | cardgen | kestro-artgen) fail "bin/ holds $(basename "$p")" ;;
    esac
done

# The desktop entry starts an installed program on the files given and names the installed
# icon.
entry=$prefix/share/applications/kestro.desktop
grep -qx 'Exec=kestro %F' "$entry" || fail "the desktop entry does not start kestro on files"
grep -qx 'Icon=kestro' "$entry" || fail "the desktop entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
fi

# The installed tools work on a card.
"$bin/cardgen" "$work/card" --event 1 --drive 1 --park 0 --seconds 4 --jobs 2 >/dev/null
recording=$(ls "$work/card/EVENT/"*.CDR)
"$prefix/bin/kestro-dump" info "$recording" | grep -q '"frameRate":30' ||
    fail "the installed kestro-dump cannot read a recording"

# The installed viewer. Its map page is looked for through the browser engine's debugging
# port; the manual goes to the desktop's opener, here a stand-in that notes what it is given.
mkdir -p "$work/opener"
cat >"$work/opener/xdg-open" <<OPENER
#!/bin/sh
echo "\$1" >>"$work/opened"
OPENER
chmod +x "$work/opener/xdg-open"
port=$((20000 + $$ % 20000))
PATH=$work/opener:$PATH QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port \
    "$prefix/bin/kestro" --card "$work/card" &
viewer=$!
pids+=("$viewer")
win=$(wait_window '^Vantrel$') || fail "the installed viewer shows no window"

pages() {
    python3 - "$port" <<'PY'
import json, sys, urllib.request
try:
    with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/json/list", timeout=2) as r:
        for page in json.load(r):
            print(page.get("url", ""))
except Exception:
    pass
PY
}
map_url=file://$data/map/map2en.html
for _ in $(seq 100); do
    pages | grep -qx "$map_url" && break
    sleep 0.2
done
pages | grep -qx "$map_url" || fail "the map page loaded is not $map_url: $(pages | tr '\n' ' ')"

xdotool mousemove --window "$win" 1000 15 click 1  # the MANUAL button
for _ in $(seq 50); do
    [ -s "$work/opened" ] && break
    sleep 0.2
done
[ -s "$work/opened" ] || fail "the manual button opened nothing"
opened=$(head -1 "$work/opened")
[ "$opened" = "file://$data/help/index_eng.html" ] || fail "the manual opened is $opened"

kill -9 "$viewer"
echo "installed viewer: ok"
