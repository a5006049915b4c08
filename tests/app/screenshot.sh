#!/usr/bin/env bash
# Takes a picture of the viewer's window in a virtual X display (for the documentation).
#   screenshot.sh BIN_DIR OUT.png [LANG]     e.g. screenshot.sh build/bin docs/screenshot.png ko_KR.UTF-8
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(realpath -m "$2")
if [ -z "${KESTRO_IN_XVFB:-}" ]; then
    exec env KESTRO_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill "$viewer" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work XDG_RUNTIME_DIR=$work/run LANG=${3:-en_US.UTF-8} LC_ALL= QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bin/kestro" &
viewer=$!
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || { echo "no window" >&2; exit 1; }
sleep 1.5
import -window "$win" "$out"
echo "$out"
