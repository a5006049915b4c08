#!/usr/bin/env bash
# `kestro-dump play` through the real engine: the one JSON line it prints (frames played
# through = presented + dropped, the panes never at different frames, an offset with sound),
# --seconds, and the exit statuses for a file that cannot be opened and for bad arguments.
# Usage: dump_play_test.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

"$bin/cardgen" --file "$work/a.CDR" --channels 4 --seconds 3 --size 320x180 --seed 3 >/dev/null
pattern='^\{"frames":([0-9]+),"presented":([0-9]+),"dropped":([0-9]+),"nonRefSkipped":([0-9]+),"maxChannelSkew":([0-9]+),"avOffsetP99_ms":([0-9.]+|null),"endLate_ms":(-?[0-9]+|null)\}$'

# play ARGS... EXPECTED_FRAMES
check_play() {
    local expected=${*: -1}
    local args=("${@:1:$#-1}")
    local line status=0
    line=$("$bin/kestro-dump" play "${args[@]}" 2>"$work/err") || status=$?
    if [ "$status" -ne 0 ]; then
        fail "play ${args[*]}: exit $status ($(cat "$work/err"))"
        return
    fi
    if [ "$(printf '%s\n' "$line" | wc -l)" -ne 1 ] || ! [[ $line =~ $pattern ]]; then
        fail "play ${args[*]}: not the one JSON line: $line"
        return
    fi
    local frames=${BASH_REMATCH[1]} presented=${BASH_REMATCH[2]} dropped=${BASH_REMATCH[3]}
    local skew=${BASH_REMATCH[5]} offset=${BASH_REMATCH[6]}
    [ "$frames" -eq "$expected" ] || fail "play ${args[*]}: frames $frames, expected $expected"
    [ $((presented + dropped)) -eq "$frames" ] || fail "play ${args[*]}: $presented + $dropped != $frames"
    [ "$presented" -gt 0 ] || fail "play ${args[*]}: nothing presented"
    [ "$skew" -eq 0 ] || fail "play ${args[*]}: panes $skew frames apart"
    [ "$offset" != null ] || fail "play ${args[*]}: no offset although the recording has sound"
}

check_play "$work/a.CDR" 90
check_play "$work/a.CDR" --seconds 1 30

status=0
"$bin/kestro-dump" play "$work/missing.CDR" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "missing file: exit $status"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "missing file: not a one-line error"
[ ! -s "$work/out" ] || fail "missing file: printed $(cat "$work/out")"
for bad in "--seconds 0" "--seconds x" "--seconds" "--bogus"; do
    status=0
    # shellcheck disable=SC2086
    "$bin/kestro-dump" play $bad "$work/a.CDR" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "arguments '$bad': exit $status"
done
[ "$failures" -eq 0 ] || exit 1
echo "kestro-dump play: all checks passed"
