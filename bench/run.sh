#!/usr/bin/env bash
# Builds and runs every benchmark of the project; prints one GOAL line per measured goal:
#   GOAL <name> value=<V> target=<op><T> ours=<X> peer=<Y>
# Inputs are generated once with cardgen (or the ffmpeg CLI) and cached in build/bench-inputs.
# bench_soak plays 100 short recordings in real time: about 7 minutes of the whole run.
# bench_frame_step drives Debian's mpv (frame-back-step through its JSON IPC socket).
# Usage: bench/run.sh [name-filter]          e.g. bench/run.sh soak
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" >/dev/null
filter=${1:-}
status=0
for b in "$top"/build/bin/bench_*; do
    [ -x "$b" ] || continue
    case "$(basename "$b")" in *"$filter"*) ;; *) continue ;; esac
    echo "== $(basename "$b")" >&2
    "$b" || status=1
done
exit $status
