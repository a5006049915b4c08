#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan) into build-fuzz/
# and runs each for SECONDS (default 30) on a seed corpus made by cardgen.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]     (targets: fuzz_reader fuzz_rmc fuzz_title)
# The build is incremental; the seed corpora are made once, in build-fuzz/corpus/.
# What a run found stays in build-fuzz/corpus/<kind>/; crash inputs land in build-fuzz/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build=${KESTRO_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${KESTRO_JOBS:-$(nproc)}
"$top/scripts/setup.sh" --packages-only
if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null 2>&1 &&
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DKESTRO_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets >"$build/fuzz-build.log" ||
    { tail -n 40 "$build/fuzz-build.log"; exit 1; }

corpus=$build/corpus
if [ ! -f "$corpus/.seeded" ]; then
    cmake --build "$build" -j "$jobs" --target cardgen >>"$build/fuzz-build.log"
    rm -rf "$corpus"
    mkdir -p "$corpus/seed-reader" "$corpus/seed-rmc" "$corpus/seed-title"
    # cardgen of this build has AddressSanitizer; x265 keeps a few strings to the end.
    gen() { ASAN_OPTIONS=detect_leaks=0 "$build/bin/cardgen" "$@" >/dev/null; }
    gen "$corpus/card" --event 1 --drive 1 --park 1 --seconds 1 --size 96x64 --gsensor both
    gen "$corpus/card-hevc" --event 1 --drive 0 --park 0 --seconds 1 --size 96x64 \
        --codec hevc --channels 4 --header random
    gen "$corpus/card-gps" --event 2 --drive 2 --park 0 --seconds 4 --size 80x32 --ext AVI
    for card in card card-hevc; do
        find "$corpus/$card" -type f \( -name '*.CDR' -o -name '*.PDR' \) \
            -not -path '*/.manifest/*' -printf '%p %f\n' |
            while read -r path name; do cp "$path" "$corpus/seed-reader/$card-$name"; done
    done
    # RMC sentences as cardgen writes them, without their line end (as the player keeps
    # them): fixes and no-fix sentences of both talkers.
    grep -h '^text \$G' "$corpus"/card*/*/.manifest/*.txt | sed 's/^text //; s/\\r\\n$//' |
        sort -u | head -n 60 | while IFS= read -r line; do
            printf '%s' "$line" >"$corpus/seed-rmc/$(printf '%s' "$line" | md5sum | cut -c1-16)"
        done
    # Recording names as the card holds them, and a few of other shapes.
    find "$corpus"/card* -type f -not -path '*/.manifest/*' -printf '%f\n' |
        while IFS= read -r name; do printf '%s' "$name" >"$corpus/seed-title/$name"; done
    printf '%s' '20221130_' >"$corpus/seed-title/short"
    printf '%s' '20221130_120000_E.CDR.tmp' >"$corpus/seed-title/tmp"
    printf '%s' '20221130_120000_E_0123456789_abcdefghijk' >"$corpus/seed-title/long"
    touch "$corpus/.seeded"
fi

status=0
for t in $targets; do
    kind=${t#fuzz_}
    mkdir -p "$corpus/$kind"
    seeds=$corpus/seed-$kind
    [ -d "$seeds" ] || seeds=
    echo "== $t (${seconds}s)"
    # shellcheck disable=SC2086
    if ! (cd "$build" && "$build/bin/$t" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 "$corpus/$kind" $seeds \
            2>"$build/$t.log"); then
        status=1
        tail -n 40 "$build/$t.log"
    else
        grep -E '^#[0-9]+ *DONE|stat::number_of_executed_units|stat::new_units_added' \
            "$build/$t.log" || true
    fi
done
exit $status
