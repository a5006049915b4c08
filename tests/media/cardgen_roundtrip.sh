#!/usr/bin/env bash
# Round trip: cards written by cardgen, read back by kestro-dump, compared with the
# manifests cardgen wrote beside every recording (every sample's kind, channel, key mark,
# size, sensor values and text), and the probe's values with the manifest's header.
# Usage: cardgen_roundtrip.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
checked=0

# libavformat hands a PCM chunk over in pieces of at most 2048 bytes: compare the sound
# between other samples by its total size.
merge_audio() {
    awk '$1 == "audio" { pending += $2; next }
         { if (pending) { print "audio " pending; pending = 0 } print }
         END { if (pending) print "audio " pending }'
}

check_card() {
    local card=$1
    local manifest file info expected
    while IFS= read -r -d '' manifest; do
        file=$(dirname "$(dirname "$manifest")")/$(basename "$manifest" .txt)
        # The sample lines: everything between "samples" and the closing "end".
        expected=$(sed -n '/^samples$/,/^end$/p' "$manifest" | sed '1d')
        if ! diff -u <(printf '%s\n' "$expected" | merge_audio) \
                <("$bin/kestro-dump" samples "$file" | merge_audio) >"$work/diff" 2>&1; then
            echo "FAIL samples: $file"; head -n 20 "$work/diff"; failures=$((failures + 1))
        fi
        local channels codec fps frames seconds slots
        channels=$(sed -n 's/^channels //p' "$manifest")
        codec=$(sed -n 's/^codec //p' "$manifest")
        fps=$(sed -n 's/^fps //p' "$manifest")
        frames=$(sed -n 's/^frames //p' "$manifest")
        seconds=$(sed -n 's/^seconds //p' "$manifest")
        slots=$(for c in 0 1 2 3; do [ "$c" -lt "$channels" ] && printf 1 || printf 0; \
                [ "$c" -lt 3 ] && printf ,; done; true)
        expected="{\"channels\":[$slots],\"codec\":\"$codec\",\"frameRate\":$fps,\"durationSec\":$seconds,\"frameCount\":$frames}"
        info=$("$bin/kestro-dump" info "$file")
        if [ "$info" != "$expected" ]; then
            echo "FAIL info: $file"; echo "  expected $expected"; echo "  got      $info"
            failures=$((failures + 1))
        fi
        checked=$((checked + 1))
    done < <(find "$card" -path '*/.manifest/*.txt' -print0)
}

n=0
while read -r options; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    "$bin/cardgen" "$work/card$n" --event 1 --drive 1 --park 1 --seconds 2 $options >/dev/null
    check_card "$work/card$n"
done <<'MATRIX'
--codec h264 --channels 1 --fps 30 --rate 44100
--codec hevc --channels 4 --fps 25 --rate 8000 --header random
--codec h264 --channels 4 --fps 25 --rate 8000 --gsensor both
--codec hevc --channels 1 --fps 30 --rate 44100 --gsensor 3 --normal
MATRIX

# A file that cannot be opened: one line on stderr, exit status 1.
if "$bin/kestro-dump" info "$work/missing.CDR" 2>"$work/err"; then
    echo "FAIL info on a missing file succeeded"; failures=$((failures + 1))
elif [ "$(wc -l <"$work/err")" -ne 1 ]; then
    echo "FAIL info on a missing file: expected one error line"; failures=$((failures + 1))
fi

echo "$checked recordings checked, $failures failures"
[ "$checked" -ge 12 ] && [ "$failures" -eq 0 ]
