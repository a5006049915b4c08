# Sourced by the window tests: runs the calling script again inside xvfb-run, gives it a
# private home and runtime folder in $work, and the helpers to find windows.
#   source x_session.sh "$0" "$@"   (sets $work; fills $pids with processes to end at exit)
if [ -z "${KESTRO_IN_XVFB:-}" ]; then
    exec env KESTRO_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
fi

work=$(mktemp -d)
pids=()
x_session_cleanup() {
    # The map's browser engine may hold SIGTERM for itself: end the viewers for sure.
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap x_session_cleanup EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
export LANG=en_US.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Under AddressSanitizer the real X display loads graphics drivers that are unloaded before
# the leak check runs, so their allocations can be neither named nor suppressed: the leak
# check is left to the test programs, which run the same windows offscreen.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0; fi
# As root the map's browser engine cannot start its sandbox; tests run it without.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# Prints the id of the first visible window whose title matches the regex $1, waiting up
# to 20 s.
wait_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
# "x y width height" of a window.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# Presses OK in the quit question $1 and checks that the viewer $2 (a child of the calling
# shell) ends, with status 0, within 10 s; otherwise calls the caller's `fail`.
quit_with_ok() {
    xdotool mousemove --window "$1" 97 162 click 1
    for _ in $(seq 50); do
        kill -0 "$2" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$2" 2>/dev/null; then fail "OK in the quit question did not quit"; fi
    local status=0
    wait "$2" || status=$?
    [ "$status" = 0 ] || fail "the viewer ended with status $status"
}
# True when the viewer's window $1 plays: the middle of its first pane shows a picture that
# changes between two screenshots a second apart.
video_plays() {
    local x y w h a b
    read -r x y w h < <(geometry "$1")
    import -window root "$work/plays-a.png"
    sleep 1
    import -window root "$work/plays-b.png"
    for s in a b; do
        convert "$work/plays-$s.png" -crop "320x180+$((x + 80))+$((y + 70))" +repage \
            "$work/pane-$s.png"
    done
    [ "$(convert "$work/pane-a.png" -format '%[fx:standard_deviation>0.01]' info:)" = 1 ] &&
        [ "$(compare -metric AE "$work/pane-a.png" "$work/pane-b.png" null: 2>&1 |
            cut -d' ' -f1)" -gt 0 ]
}
# Waits up to about 30 s for the window $1 to play (video_plays).
wait_plays() {
    for _ in $(seq 15); do
        video_plays "$1" && return 0
    done
    return 1
}
