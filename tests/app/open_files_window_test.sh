#!/usr/bin/env bash
# The command line in a virtual X display: a wrong option or a missing file ends the viewer
# with its status before any window; a viewer started without files plays nothing; a second
# `kestro FILE` hands FILE to it and ends with status 0 without a window of its own, and the
# running viewer plays FILE (a folder and name that are not UTF-8).
#   open_files_window_test.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }

folder=$work/pc/$'caf\xe9'
mkdir -p "$folder"
file=$folder/$'trip\xff_20261201_080000_I.AVI'
"$bin/cardgen" --file "$file" --channels 2 --seconds 20 --size 320x180 \
    --start 20261201_080000 >/dev/null

expect=(2 --bogus 2 --card 1 "$work/pc/missing.CDR" 1 "$folder")
for ((i = 0; i < ${#expect[@]}; i += 2)); do
    expected=${expect[i]} argument=${expect[i + 1]}
    status=0
    "$bin/kestro" "$argument" 2>"$work/err" || status=$?
    [ "$status" = "$expected" ] || fail "kestro $argument ended with $status, not $expected"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "kestro $argument did not say why in one line"
done
[ -z "$(xdotool search --onlyvisible --name '.' 2>/dev/null)" ] || fail "a window opened"

"$bin/kestro" &
viewer=$!
pids+=("$viewer")
win=$(wait_window '^Vantrel$') || fail "no main window"
sleep 2
if video_plays "$win"; then fail "the viewer plays without a file"; fi

(cd "$folder/.." && "$bin/kestro" "$(basename "$folder")/$(basename "$file")") &
second=$!
pids+=("$second")
status=0
wait "$second" || status=$?
[ "$status" = 0 ] || fail "the second kestro FILE ended with status $status"
[ "$(windows_of "$viewer")" -ge 1 ] || fail "the first viewer lost its window"
kill -0 "$viewer" || fail "the first viewer ended"
wait_plays "$win" || fail "the running viewer does not play the file handed over"
echo "open files window: ok"
