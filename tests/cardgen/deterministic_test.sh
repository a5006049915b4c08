#!/usr/bin/env bash
# cardgen_deterministic: the same seed and options give byte-identical recordings and manifests,
# however many recordings are written in parallel; another seed gives other bytes.
# Usage: deterministic_test.sh CARDGEN WORK_DIR
set -euo pipefail
cardgen=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

common=(--header random --gsensor both --seconds 2 --size 160x96 --event 1 --drive 1 --park 1)
expected=(EVENT/20261130_120002_E.CDR DRIVE/20261130_120000_I.CDR PARK/20261130_120004_P.PDR)

fail() {
    echo "cardgen_deterministic: $*" >&2
    exit 1
}

# Runs one card twice with different worker counts and compares everything.
same_twice() {
    local name=$1
    shift
    "$cardgen" "$work/$name-1" --jobs 1 "$@"
    "$cardgen" "$work/$name-2" --jobs 3 "$@"
    for f in "${expected[@]}"; do
        [ -s "$work/$name-1/$f" ] || fail "$name: $f missing"
        local dir=${f%/*} base=${f##*/}
        [ -s "$work/$name-1/$dir/.manifest/$base.txt" ] || fail "$name: manifest of $f missing"
    done
    diff -rq "$work/$name-1" "$work/$name-2" || fail "$name: two runs differ"
}

same_twice h264 --seed 7 "${common[@]}"
same_twice hevc --seed 7 --codec hevc --channels 3 "${common[@]}"
same_twice road --seed 7 --pictures road --channels 4 "${common[@]}"

"$cardgen" "$work/h264-seed8" --seed 8 "${common[@]}"
for f in "${expected[@]}"; do
    if cmp -s "$work/h264-1/$f" "$work/h264-seed8/$f"; then
        fail "$f does not change with the seed"
    fi
done

# A single recording and its manifest.
for run in 1 2; do
    "$cardgen" --file "$work/file-$run/20261130_120000_E.CDR" --seed 7 --seconds 2 \
        --size 160x96 --codec hevc
done
diff -rq "$work/file-1" "$work/file-2" || fail "--file: two runs differ"
echo "cardgen output is deterministic"
