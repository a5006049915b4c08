#!/usr/bin/env bash
# kestro-dump export on the command line: exit status 0 only with every file complete (and
# listed on standard output), 1 with a one-line reason on standard error otherwise and then
# no file left behind; progress on standard error.
# Usage: export_cli_test.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home  # the viewer's profile (speed unit) of a fresh user
mkdir -p "$HOME"

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

rec=$work/card/20261130_120048_E.CDR
"$bin/cardgen" --file "$rec" --channels 2 --seconds 3 --seed 5 >/dev/null

# Runs kestro-dump export with the arguments; sets status, out (stdout) and err (stderr).
run() {
    set +e
    "$bin/kestro-dump" export "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    set -e
    out=$(cat "$work/stdout")
    err=$(cat "$work/stderr")
}

# Failure: exit 1, the last line of stderr is one line starting with "kestro-dump export:",
# and the folder $1 holds exactly the names listed after it.
expect_failure() {
    local what=$1 folder=$2 names=$3
    if [ "$status" -ne 1 ]; then
        fail "$what: exit status $status, expected 1"
    fi
    if ! tail -n 1 "$work/stderr" | grep -q '^kestro-dump export: .'; then
        fail "$what: no one-line reason: $(tail -n 1 "$work/stderr")"
    fi
    if [ -n "$out" ]; then
        fail "$what: files listed on standard output: $out"
    fi
    if [ "$(ls -A "$folder" | tr '\n' ' ')" != "$names" ]; then
        fail "$what: folder holds '$(ls -A "$folder" | tr '\n' ' ')', expected '$names'"
    fi
}

# Copy mode: the channel files and the GPX, listed, nothing else.
mkdir "$work/copy"
run "$rec" --out "$work/copy" --from 0.5 --to 2.25
if [ "$status" -ne 0 ]; then
    fail "copy: exit $status: $err"
fi
expected="20261130_120048_E.gpx 20261130_120048_E_ch0.mp4 20261130_120048_E_ch1.mp4 "
if [ "$(ls -A "$work/copy" | tr '\n' ' ')" != "$expected" ]; then
    fail "copy: folder holds '$(ls -A "$work/copy" | tr '\n' ' ')'"
fi
if [ "$(echo "$out" | wc -l)" -ne 3 ]; then
    fail "copy: standard output lists $(echo "$out" | wc -l) files"
fi
if ! grep -q '^export 100.0 %' "$work/stderr"; then
    fail "copy: no progress to 100 % on standard error"
fi
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$work/copy/20261130_120048_E_ch1.mp4")
if [ "$frames" != "68" ]; then  # from the key frame at 0 s to 2.25 s
    fail "copy: channel 1 has $frames pictures, expected 68"
fi
ffmpeg -nostdin -v error -i "$work/copy/20261130_120048_E_ch0.mp4" -f null - ||
    fail "copy: channel 0 does not decode"

# Only the chosen channel.
mkdir "$work/one"
run "$rec" --out "$work/one" --channels 1 --no-sound
if [ "$status" -ne 0 ] || [ "$(ls -A "$work/one" | tr '\n' ' ')" != "20261130_120048_E.gpx 20261130_120048_E_ch1.mp4 " ]; then
    fail "--channels 1: status $status, folder '$(ls -A "$work/one" | tr '\n' ' ')'"
fi
if [ -n "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$work/one/20261130_120048_E_ch1.mp4")" ]; then
    fail "--no-sound: the file has a sound track"
fi

# Composite: the MP4 file itself, with the requested size.
run "$rec" --out "$work/clip.mp4" --mode composite --from 1 --to 2 --layout side \
    --size 1920x1080 --overlay time,speed,g,position
if [ "$status" -ne 0 ] || [ "$out" != "$work/clip.mp4" ]; then
    fail "composite: exit $status, output '$out': $err"
fi
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/clip.mp4")
if [ "$size" != "1920,1080" ]; then
    fail "composite: size $size"
fi
if echo "$err" | grep -v '^export ' | grep -q .; then
    fail "composite: more than progress on standard error: $(echo "$err" | grep -v '^export ')"
fi

# Failures.
mkdir "$work/fail"
run "$rec" --out "$work/fail" --mode fast
expect_failure "bad mode" "$work/fail" ""
run "$rec" --out "$work/fail/none/clip.mp4" --mode composite
expect_failure "missing folder" "$work/fail" ""
run "$rec" --out "$work/fail" --from 10
expect_failure "range after the end" "$work/fail" ""
run "$rec" --out "$work/fail" --channels 3
expect_failure "channel not in the recording" "$work/fail" ""
run "$work/card/missing.CDR" --out "$work/fail"
expect_failure "missing recording" "$work/fail" ""
: >"$work/card/20261130_130000_I.CDR"
run "$work/card/20261130_130000_I.CDR" --out "$work/fail"
expect_failure "empty recording" "$work/fail" ""
"$bin/cardgen" --file "$work/card/20261130_140000_I.CDR" --channels 2 --seconds 3 \
    --damage truncated >/dev/null
run "$work/card/20261130_140000_I.CDR" --out "$work/fail"
expect_failure "truncated recording" "$work/fail" ""
if ! tail -n 1 "$work/stderr" | grep -q 'damaged'; then
    fail "truncated recording: the reason does not say damaged: $(tail -n 1 "$work/stderr")"
fi
# An older file of an output's name stays when the export fails.
echo older >"$work/fail/20261130_120048_E_ch0.mp4"
run "$rec" --out "$work/fail" --from 10
expect_failure "older file" "$work/fail" "20261130_120048_E_ch0.mp4 "
if [ "$(cat "$work/fail/20261130_120048_E_ch0.mp4")" != "older" ]; then
    fail "older file: changed"
fi

echo "$failures failures"
[ "$failures" -eq 0 ]
