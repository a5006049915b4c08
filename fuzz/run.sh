#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan) into build-fuzz/
# and runs each for SECONDS (default 30) on a seed corpus made by cardgen.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=$top/build-fuzz
"$top/scripts/setup.sh" >/dev/null
if [ ! -f "$build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DKESTRO_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=$(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

corpus=$build/corpus
if [ ! -d "$corpus/seed-reader" ]; then
    mkdir -p "$corpus/seed-reader" "$corpus/seed-rmc" "$corpus/seed-title"
    "$top/build/bin/cardgen" "$corpus/card" --event 1 --drive 1 --park 1 --seconds 1 \
        --size 96x64 --gsensor both >/dev/null
    "$top/build/bin/cardgen" "$corpus/card-hevc" --event 1 --drive 0 --park 0 --seconds 1 \
        --size 96x64 --codec hevc --channels 4 --header random >/dev/null
    find "$corpus"/card* -type f \( -name '*.CDR' -o -name '*.PDR' \) -not -path '*/.manifest/*' \
        -exec cp {} "$corpus/seed-reader/" \;
    # RMC sentences and file names as cardgen writes them.
    i=0
    grep -h '^text \$G' "$corpus"/card*/*/.manifest/*.txt | sed 's/^text //; s/\\r\\n$//' |
        head -n 40 | while IFS= read -r line; do
            i=$((i + 1)); printf '%s\r\n' "$line" >"$corpus/seed-rmc/$i"; done
    find "$corpus"/card* -type f -not -path '*/.manifest/*' -printf '%f\n' |
        while IFS= read -r name; do printf '%s' "$name" >"$corpus/seed-title/$name"; done
fi

status=0
for t in $targets; do
    kind=${t#fuzz_}
    mkdir -p "$corpus/$kind"
    seeds=$corpus/seed-$kind
    [ -d "$seeds" ] || seeds=
    echo "== $t (${seconds}s)"
    if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$corpus/$kind" $seeds 2>"$build/$t.log"; then
        status=1
        tail -n 40 "$build/$t.log"
    else
        grep -E 'stat::number_of_executed_units|stat::new_units_added' "$build/$t.log" || true
    fi
done
exit $status
