#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Exits non-zero on any failure.
#   ./test.sh             normal build in build/, then each fuzz target for a short run
#                         (fuzz/run.sh, clang + libFuzzer in build-fuzz/; KESTRO_FUZZ_SECONDS,
#                         default 30 per target, 0 skips them)
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#                         running the whole suite, then the threaded engine tests built with
#                         ThreadSanitizer in build-tsan/
# KESTRO_WERROR=ON (set by .ci/run) makes warnings in the project's code fail the normal build.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
jobs=$(nproc)

if [ "${1:-}" = "--sanitize" ]; then
    # Qt WebEngine's own Chromium code frees with a sized delete of another size
    # (new-delete-type-mismatch inside libQt6WebEngineCore); that check is left off.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:new_delete_type_mismatch=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp:print_suppressions=0}
    KESTRO_BUILD_DIR=$top/build-asan scripts/setup.sh -DKESTRO_SANITIZE=address
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

    # The engine's threads under ThreadSanitizer: only the threaded tests are built there.
    tsan=$top/build-tsan
    # (video_decoder_tests exercises only FFmpeg's own threads and takes too long under TSan.)
    tsan_tests=(engine_tests audio_tests presentation_tests export_tests frame_step_tests
        trips_tests trip_playback_tests platform_job_tests archive_tests library_pictures_tests
        library_tests)
    if [ ! -f "$tsan/build.ninja" ]; then
        launcher=()
        command -v ccache >/dev/null 2>&1 &&
            launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$top" -B "$tsan" -G Ninja -DKESTRO_SANITIZE=thread "${launcher[@]}" >/dev/null
    fi
    cmake --build "$tsan" -j "$jobs" --target cardgen "${tsan_tests[@]}"
    cat "$top/tests/tsan.supp" "$top/scripts/tsan-ffmpeg.supp" >"$tsan/tsan.supp"
    export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$tsan/tsan.supp:halt_on_error=1:second_deadlock_stack=1}
    for t in "${tsan_tests[@]}"; do
        echo "== $t (ThreadSanitizer)"
        (cd "$tsan" && "$tsan/bin/$t" --gtest_brief=1)
    done
else
    scripts/setup.sh ${KESTRO_WERROR:+-DKESTRO_WERROR=$KESTRO_WERROR}
    ctest --test-dir "$top/build" --output-on-failure -j "$jobs"
    if [ "${KESTRO_FUZZ_SECONDS:-30}" != 0 ]; then
        fuzz/run.sh "${KESTRO_FUZZ_SECONDS:-30}"
    fi
fi
