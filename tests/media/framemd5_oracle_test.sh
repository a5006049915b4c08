#!/usr/bin/env bash
# The viewer's decoding path against the ffmpeg CLI: for H.264 and HEVC recordings of one
# and four channels, and for two pane sizes (one of them odd), every picture that
# `kestro-dump framemd5` prints must carry the MD5 ffmpeg prints for the same picture,
# decoded from a copy of the recording with a repaired header and scaled with
# scale=W:H:flags=bicubic to yuv420p. Checked for all channels decoded together and for one
# channel shown alone, and for a front channel large enough to get frame threads.
# Usage: framemd5_oracle_test.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
compared=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# Copies a camera file and writes a RIFF AVI header over its first 12 bytes.
repaired_copy() {
    local source=$1 destination=$2 riff
    cp "$source" "$destination"
    riff=$(($(stat -c %s "$destination") - 8))
    printf "RIFF\\x$(printf %02x $((riff & 255)))\\x$(printf %02x $((riff >> 8 & 255)))\\x$(printf %02x $((riff >> 16 & 255)))\\x$(printf %02x $((riff >> 24 & 255)))AVI " |
        dd of="$destination" bs=12 count=1 conv=notrunc status=none
}

# The hash column of framemd5 lines of stream $2 in file $1.
hashes() {
    awk -F', *' -v s="$2" '!/^#/ && $1 == s { print $6 }' "$1"
}

check_recording() {
    local codec=$1 channels=$2 frames=$3 front=${4:-}
    local file=$work/$codec-$channels.CDR
    # shellcheck disable=SC2086 # $front is empty or two words
    "$bin/cardgen" --file "$file" --codec "$codec" --channels "$channels" --seconds 2 \
        --size 320x180 --seed 7 ${front:+--front-size $front} >/dev/null
    repaired_copy "$file" "$work/repaired.avi"
    local size w h c last
    for size in 160x90 333x187; do
        w=${size%x*}
        h=${size#*x}
        "$bin/kestro-dump" framemd5 --size "$size" "$file" >"$work/ours-all"
        last=$((channels - 1))
        "$bin/kestro-dump" framemd5 --size "$size" --channel "$last" "$file" >"$work/ours-one"
        if [ -n "$(awk -F', *' -v s="$last" '!/^#/ && $1 != s' "$work/ours-one")" ]; then
            fail "$codec $channels ch $size: --channel $last printed other channels"
        fi
        for ((c = 0; c < channels; c++)); do
            ffmpeg -nostdin -hide_banner -loglevel error -i "$work/repaired.avi" -map "0:v:$c" \
                -vf "scale=$w:$h:flags=bicubic" -pix_fmt yuv420p -f framemd5 - >"$work/peer"
            hashes "$work/peer" 0 >"$work/peer-hashes"
            if [ "$(wc -l <"$work/peer-hashes")" -ne "$frames" ]; then
                fail "$codec $channels ch $size channel $c: ffmpeg gave $(wc -l <"$work/peer-hashes") pictures, expected $frames"
            fi
            hashes "$work/ours-all" "$c" >"$work/ours-hashes"
            if ! diff -u "$work/peer-hashes" "$work/ours-hashes" >"$work/diff"; then
                fail "$codec $channels ch $size channel $c (all channels decoded)"
                head -n 12 "$work/diff"
            fi
            if [ "$c" -eq "$last" ] &&
                ! diff -q "$work/peer-hashes" <(hashes "$work/ours-one" "$c") >/dev/null; then
                fail "$codec $channels ch $size channel $c (shown alone)"
            fi
            compared=$((compared + 1))
        done
    done
}

check_recording h264 1 60
check_recording h264 4 60
check_recording hevc 1 60
check_recording hevc 4 60
# A front channel larger than 1920x1088 decodes with frame threads of its own.
check_recording h264 4 60 2048x1152

echo "$compared channel streams compared, $failures failures"
[ "$compared" -eq 28 ] && [ "$failures" -eq 0 ]
