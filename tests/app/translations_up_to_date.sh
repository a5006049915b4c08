#!/usr/bin/env bash
# The interface's catalogues translations/kestro_<language>.ts are what lupdate makes of every
# source file of the program: lupdate runs over all of them (not only the folders the build
# gives update_translations, so a text in a folder that list misses shows up too) into scratch
# copies of the catalogues, which must come out unchanged. A text of any window missing from a
# language's catalogue, or one left over from a text that is gone, fails here.
# Usage: translations_up_to_date.sh LUPDATE SOURCE_DIR BUILD_DIR
set -euo pipefail
lupdate=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$source_dir"/translations/kestro_*.ts "$scratch"/
# Every C++ file of the program: not the tests, benchmarks and fuzzing targets, nor a build
# tree (generated moc files) or a hidden folder.
find "$source_dir" \( -path "$source_dir/tests" -o -path "$source_dir/bench" \
    -o -path "$source_dir/fuzz" -o -path "$source_dir/build*" -o -path "$build_dir" \
    -o -name '.*' \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort >"$scratch/sources.lst"
echo "-I$source_dir" >>"$scratch/sources.lst"

catalogues=("$scratch"/kestro_*.ts)
if ! "$lupdate" -no-obsolete -locations none "@$scratch/sources.lst" -ts "${catalogues[@]}" \
    >"$scratch/lupdate.log" 2>&1; then
    cat "$scratch/lupdate.log"
    exit 1
fi

status=0
for catalogue in "${catalogues[@]}"; do
    name=$(basename "$catalogue")
    if ! diff -u "$source_dir/translations/$name" "$catalogue"; then
        echo "translations/$name is not what lupdate makes of the sources" >&2
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "Bring the catalogues up to date with 'cmake --build <build> --target update_translations'" \
        "and translate what it adds; a text outside app/, controls/ and the */ui/ folders belongs" \
        "in one of them." >&2
fi
exit "$status"
