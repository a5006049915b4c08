#!/usr/bin/env bash
# Sets up, builds and launches the viewer on the bundled demo card.
# Extra arguments pass through to the viewer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
scripts/setup.sh
build=$top/build

demo=$build/demo-card
# The marker names what made the card, so a card from an older cardgen is made again.
made_by="cardgen --demo, road pictures"
if [ "$(cat "$demo/.complete" 2>/dev/null)" != "$made_by" ]; then
    echo "Making the demo card in $demo (a few minutes) ..."
    rm -rf "$demo"
    "$build/bin/cardgen" "$demo" --demo
    echo "$made_by" >"$demo/.complete"
fi

# The map's browser engine refuses to start its sandbox as root; a root session runs it
# without (an ordinary user keeps the sandbox).
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/bin/kestro" --card "$demo" "$@"
