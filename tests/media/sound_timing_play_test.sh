#!/usr/bin/env bash
# Playback keeps time whatever the sound does: `kestro-dump play` through the real engine on
# recordings whose sound is at another rate than 44.1 kHz (on no card, so no "menu.cfg"
# says so), shorter or longer than the pictures, faster or slower than them (the header
# states a rate other than the one the sound was recorded at), or missing. Every picture is
# played, and playing ends within a second of when the last picture was due.
# Usage: sound_timing_play_test.sh BIN_DIR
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

# name | cardgen options beyond the common ones | seconds | sound in step (on an idle machine
# every picture is shown and the A/V offset's p99 is a few tens of ms; the bounds leave room
# for a busy one: 95 % shown, p99 under 250 ms, against seconds off before)
cases=(
    "8 kHz, four H.265 channels at 25 fps|--rate 8000|6|yes"
    "16 kHz|--rate 16000|4|yes"
    "48 kHz|--rate 48000|4|yes"
    "sound shorter than the pictures|--sound-seconds 2|4|no"
    "sound longer than the pictures|--sound-seconds 7|4|no"
    "sound faster (header states twice its rate)|--rate 8000 --declared-rate 16000|4|no"
    "sound slower (header states half its rate)|--rate 16000 --declared-rate 8000|4|no"
    "no sound stream|--sound-seconds 0|4|no"
)
pattern='"frames":([0-9]+),"presented":([0-9]+),.*"avOffsetP99_ms":([0-9.]+|null),"endLate_ms":(-?[0-9]+|null)\}$'
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name options seconds inStep <<<"$entry"
    n=$((n + 1))
    file="$work/case$n.CDR"
    # shellcheck disable=SC2086
    "$bin/cardgen" --file "$file" --codec hevc --channels 4 --fps 25 --size 320x180 \
        --seconds "$seconds" $options >/dev/null
    status=0
    line=$(timeout 60 "$bin/kestro-dump" play "$file" 2>"$work/err") || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$name: exit $status ($(cat "$work/err"))"
        continue
    fi
    if ! [[ $line =~ $pattern ]]; then
        fail "$name: unexpected output: $line"
        continue
    fi
    frames=${BASH_REMATCH[1]} presented=${BASH_REMATCH[2]} offset=${BASH_REMATCH[3]}
    late=${BASH_REMATCH[4]}
    expected=$((seconds * 25))
    [ "$frames" -eq "$expected" ] || fail "$name: $frames frames played, expected $expected"
    if [ "$late" = null ] || [ "$late" -gt 1000 ] || [ "$late" -lt -1000 ]; then
        fail "$name: ended $late ms after the last picture was due: $line"
    fi
    if [ "$inStep" = yes ]; then
        [ $((presented * 100)) -ge $((frames * 95)) ] || fail "$name: $presented of $frames shown"
        if [ "$offset" = null ] || ! awk -v o="$offset" 'BEGIN { exit !(o < 250) }'; then
            fail "$name: A/V offset p99 $offset ms"
        fi
    else
        # Out of step the sound may pull the pictures a little ahead: most are still shown.
        [ $((presented * 10)) -ge $((frames * 8)) ] || fail "$name: $presented of $frames shown"
    fi
    echo "$name: $line"
done
[ "$failures" -eq 0 ] || exit 1
echo "sound timing: all cases passed"
