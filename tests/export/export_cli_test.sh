#!/usr/bin/env bash
# kestro-dump export on the command line: exit status 0 only with every file complete (and
# listed on standard output), 1 with a one-line reason on standard error otherwise and then
# no file left behind; progress on standard error. Existing files are replaced only with
# --force, the recording never; ranges past the end are refused whatever the number; a
# recording that breaks off is exported up to the break with a warning.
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
# A range that starts at or after the end, whatever the number's size or form.
for from in 3 10 100000000000000000000 1e20 1e400 \
    1$(printf '0%.0s' $(seq 400)); do
    run "$rec" --out "$work/fail" --from "$from"
    expect_failure "--from ${from:0:24}" "$work/fail" ""
    if ! tail -n 1 "$work/stderr" | grep -q 'after the end of the recording'; then
        fail "--from ${from:0:24}: the reason does not say so: $(tail -n 1 "$work/stderr")"
    fi
done

# A recording that breaks off: what it holds is exported, with one warning line.
"$bin/cardgen" --file "$work/card/20261130_140000_I.CDR" --channels 2 --seconds 3 \
    --damage truncated >/dev/null
mkdir "$work/cut"
for mode in copy composite; do
    rm -f "$work/cut"/*
    if [ "$mode" = copy ]; then
        run "$work/card/20261130_140000_I.CDR" --out "$work/cut" --from 1
    else
        run "$work/card/20261130_140000_I.CDR" --out "$work/cut/clip.mp4" --mode composite --from 1
    fi
    if [ "$status" -ne 0 ] || [ -z "$out" ]; then
        fail "truncated recording, $mode: exit $status: $err"
    fi
    warnings=$(grep -c '^kestro-dump export: warning: the recording breaks off after [0-9]* of the 90 pictures its header states; exported up to [0-9.]* s$' "$work/stderr" || true)
    if [ "$warnings" != 1 ]; then
        fail "truncated recording, $mode: $warnings warning lines: $err"
    fi
done
run "$work/card/20261130_140000_I.CDR" --out "$work/fail" --from 2.5
expect_failure "truncated recording, range after the break" "$work/fail" ""
if ! tail -n 1 "$work/stderr" | grep -q 'damaged.*breaks off'; then
    fail "range after the break: the reason does not say so: $(tail -n 1 "$work/stderr")"
fi
# An older file of an output's name stays when the export fails.
echo older >"$work/fail/20261130_120048_E_ch0.mp4"
run "$rec" --out "$work/fail" --from 10
expect_failure "older file" "$work/fail" "20261130_120048_E_ch0.mp4 "
if [ "$(cat "$work/fail/20261130_120048_E_ch0.mp4")" != "older" ]; then
    fail "older file: changed"
fi

# Files that exist are replaced only with --force.
mkdir "$work/again"
run "$rec" --out "$work/again/clip.mp4" --mode composite --to 1 --overlay none
first=$(md5sum <"$work/again/clip.mp4")
run "$rec" --out "$work/again/clip.mp4" --mode composite --to 2 --overlay none
expect_failure "composite onto an earlier export" "$work/again" "clip.mp4 "
if ! tail -n 1 "$work/stderr" | grep -q 'exists already.*--force'; then
    fail "existing file: the reason does not say so: $(tail -n 1 "$work/stderr")"
fi
if [ "$(md5sum <"$work/again/clip.mp4")" != "$first" ]; then
    fail "existing file: changed without --force"
fi
run "$rec" --out "$work/again/clip.mp4" --mode composite --to 2 --overlay none --force
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$work/again/clip.mp4")
if [ "$status" -ne 0 ] || [ "$frames" != 60 ] || [ "$(ls -A "$work/again")" != clip.mp4 ]; then
    fail "--force: exit $status, $frames pictures, folder '$(ls -A "$work/again" | tr '\n' ' ')'"
fi

# The recording itself is never a target, --force or not.
original=$(md5sum <"$rec")
names=$(ls -A "$work/card" | tr '\n' ' ')
for force in "" --force; do
    run "$rec" --out "$rec" --mode composite $force
    expect_failure "composite onto the recording $force" "$work/card" "$names"
    if [ "$(md5sum <"$rec")" != "$original" ]; then
        fail "composite onto the recording $force: the recording changed"
    fi
done

# A failed copy export (a folder at a channel's name) leaves an older file of another channel.
mkdir -p "$work/mixed/20261130_120048_E_ch1.mp4"
echo older >"$work/mixed/20261130_120048_E_ch0.mp4"
for force in "" --force; do
    run "$rec" --out "$work/mixed" $force
    expect_failure "copy into a folder holding a folder of a file's name $force" "$work/mixed" \
        "20261130_120048_E_ch0.mp4 20261130_120048_E_ch1.mp4 "
    if [ "$(cat "$work/mixed/20261130_120048_E_ch0.mp4")" != "older" ]; then
        fail "copy with a folder of a file's name $force: the older file changed"
    fi
done

echo "$failures failures"
[ "$failures" -eq 0 ]
