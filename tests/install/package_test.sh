#!/usr/bin/env bash
# The Debian package as a user gets it.
#   package_test.sh build BUILD_DIR   cpack -G DEB into BUILD_DIR/package-test, unpacked there
#                                     into root/ with dpkg -x (the fixture of the others)
#   package_test.sh checks BUILD_DIR  lintian without errors; the unpacked files: desktop
#                                     entry and metainfo validate, the manual pages render,
#                                     --help is the page's text, the completion offers the
#                                     commands and options the pages name, the file type
#                                     database types recordings by name and content
#   package_test.sh viewer BUILD_DIR  the unpacked viewer, started on a recording given on
#                                     the command line in a virtual X display, plays it
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
out=$build/package-test
root=$out/root
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case $mode in
build)
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
        cat "$out/cpack.log" >&2
        fail "cpack failed"
    }
    deb=$(ls "$out"/kestro_*_amd64.deb)
    [[ $(basename "$deb") =~ ^kestro_[0-9]+\.[0-9]+\.[0-9]+_amd64\.deb$ ]] ||
        fail "the package is named $(basename "$deb")"
    dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' ||
        fail "the dependencies were not computed: $(dpkg-deb -f "$deb" Depends)"
    dpkg -x "$deb" "$root"
    echo "package build: ok ($(basename "$deb"))"
    ;;

checks)
    deb=$(ls "$out"/kestro_*_amd64.deb)
    lintian --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 || true
    cat "$out/lintian.log"
    if grep -q '^E: ' "$out/lintian.log"; then fail "lintian reports errors"; fi

    for f in usr/bin/kestro usr/bin/kestro-dump usr/share/man/man1/kestro.1.gz \
        usr/share/man/man1/kestro-dump.1.gz usr/share/applications/kestro.desktop \
        usr/share/mime/packages/kestro.xml usr/share/icons/hicolor/scalable/apps/kestro.svg \
        usr/share/icons/hicolor/48x48/apps/kestro.png usr/share/icons/hicolor/256x256/apps/kestro.png \
        usr/share/bash-completion/completions/kestro-dump usr/share/doc/kestro/copyright \
        usr/share/doc/kestro/changelog.gz usr/share/kestro/help/index_eng.html \
        usr/share/kestro/map/map2en.html; do
        [ -s "$root/$f" ] || fail "$f is not in the package"
    done
    desktop-file-validate "$root/usr/share/applications/kestro.desktop" ||
        fail "the desktop entry does not validate"
    grep -qx 'Exec=kestro %F' "$root/usr/share/applications/kestro.desktop" ||
        fail "the desktop entry does not open files"
    metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
    appstreamcli validate --no-net "$metainfo" || fail "the metainfo does not validate"
    grep -q '<screenshot' "$metainfo" && grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the metainfo lacks the screenshot or the release $version"

    # The manual pages render; --help is their text (the synopsis, options, exit status).
    for page in kestro kestro-dump; do
        MANWIDTH=80 man --nh --nj -l "$root/usr/share/man/man1/$page.1.gz" >"$out/$page.txt" \
            2>"$out/man.err" ||
            fail "man -l $page: $(cat "$out/man.err")"
        grep -q "^NAME" "$out/$page.txt" && grep -q "^SYNOPSIS" "$out/$page.txt" ||
            fail "the $page page shows no NAME or SYNOPSIS"
        [ ! -s "$out/man.err" ] || fail "man -l $page warns: $(cat "$out/man.err")"
        "$root/usr/bin/$page" --help >"$out/$page.help" || fail "$page --help failed"
        "$root/usr/bin/$page" --version | grep -qx "$page $version" || fail "$page --version"
        # Every paragraph of --help is text of the page (line breaks and spaces aside).
        # (a line broken after a hyphen joins without a space)
        flat=$(sed -z 's/-\n */-/g' "$out/$page.txt" | tr -s ' \n' '  ')
        while IFS= read -r -d '' paragraph; do
            paragraph=$(sed -z 's/-\n */-/g' <<<"$paragraph" | tr -s ' \n' '  ' |
                sed 's/^ //; s/ $//')
            [[ $flat == *"$paragraph"* ]] ||
                fail "$page --help has text the page does not: $paragraph"
        done < <(awk -v RS= -v ORS='\0' '1' "$out/$page.help")
    done
    status=0
    "$root/usr/bin/kestro-dump" no-such-command 2>"$out/usage" || status=$?
    [ "$status" = 2 ] && grep -q 'kestro-dump export FILE' "$out/usage" ||
        fail "a wrong command does not print the synopsis with status 2 ($status)"

    # The completion offers what the page names: the commands, and export's options.
    complete_words() {  # words...: what the completion offers after them
        bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kestro_dump
            printf "%s\n" "${COMPREPLY[@]}"' _ \
            "$root/usr/share/bash-completion/completions/kestro-dump" "$@" | sort
    }
    section() {  # name [pattern]: the words (matching pattern) of the terms of SECTION
        awk -v s="$1" '/^[A-Z]/ {on = ($0 == s)} on && /^       [a-z-]/' "$out/kestro-dump.txt" |
            grep -oE -- "${2:-^ *[a-z0-9]+}" | tr -d ' ' | sort -u
    }
    [ "$(complete_words kestro-dump '' | grep -v '^--')" = "$(section COMMANDS)" ] ||
        fail "the completion's commands differ from the page's: $(complete_words kestro-dump '')"
    [ "$(complete_words kestro-dump export x.CDR -- )" = "$(section 'EXPORT OPTIONS' '--[a-z-]+')" ] ||
        fail "the completion's export options differ from the page's"
    [ "$(complete_words kestro-dump export x.CDR --mode c)" = "$(printf 'composite\ncopy')" ] ||
        fail "the completion offers no modes"

    # The file type database with the package's type: recordings by name and by content.
    data=$out/xdg
    rm -rf "$data"
    mkdir -p "$data/mime/packages" "$out/files"
    cp "$root/usr/share/mime/packages/kestro.xml" "$data/mime/packages/"
    update-mime-database "$data/mime"
    "$build/bin/cardgen" "$out/card" --event 1 --drive 1 --park 1 --seconds 2 --size 160x90 \
        --jobs 2 >/dev/null
    f=$out/files
    cp "$(ls "$out"/card/DRIVE/*.CDR)" "$f/drive.CDR"
    cp "$(ls "$out"/card/PARK/*.PDR)" "$f/park.PDR"
    cp "$f/drive.CDR" "$f/unfinished.AVI"
    cp "$f/drive.CDR" "$f/no-name"
    python3 - "$f" <<'PY'
import struct, sys
d = sys.argv[1]
data = open(f"{d}/drive.CDR", "rb").read()
# Finished by the camera: an ordinary AVI file, and one whose first 12 bytes are noise.
open(f"{d}/finished.AVI", "wb").write(b"RIFF" + struct.pack("<I", len(data) - 8) + b"AVI " + data[12:])
open(f"{d}/noise.avi", "wb").write(b"\x01\x02\x03\x04abcdefgh" + data[12:])
PY
    ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 "$f/plain.avi"
    ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v libx264 "$f/h264.avi"
    cp "$f/plain.avi" "$f/plain.CDR"
    for c in drive.CDR:video/x-kestro-recording park.PDR:video/x-kestro-recording \
        plain.CDR:video/x-kestro-recording unfinished.AVI:video/x-kestro-recording \
        no-name:video/x-kestro-recording noise.avi:video/x-kestro-recording \
        finished.AVI:video/x-msvideo plain.avi:video/x-msvideo h264.avi:video/x-msvideo; do
        type=$(XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share \
            gio info -a standard::content-type "$f/${c%%:*}" | sed -n 's/.*content-type: //p')
        [ "$type" = "${c#*:}" ] || fail "${c%%:*} is $type, not ${c#*:}"
    done
    echo "package checks: ok"
    ;;

viewer)
    source "$(dirname "$0")/../support/x_session.sh" "$0" "$@"
    # A recording on no card, given on the command line: the only thing the viewer can play.
    mkdir -p "$work/trip"
    "$build/bin/cardgen" --file "$work/trip/20261201_080000_I.AVI" --channels 2 --seconds 20 \
        --size 320x180 --start 20261201_080000 >/dev/null
    (cd "$work/trip" && "$root/usr/bin/kestro" 20261201_080000_I.AVI) &
    viewer=$!
    pids+=("$viewer")
    win=$(wait_window '^Vantrel$') || fail "the unpacked viewer shows no window"
    wait_plays "$win" || fail "the unpacked viewer does not play the recording given"
    echo "packaged viewer: ok"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
