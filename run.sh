#!/usr/bin/env bash
# Sets up, builds and launches the viewer on the bundled demo card.
# Extra arguments pass through to the viewer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
scripts/setup.sh
build=$top/build

demo=$build/demo-card
if [ ! -f "$demo/.complete" ]; then
    echo "Making the demo card in $demo ..."
    rm -rf "$demo"
    "$build/bin/cardgen" "$demo" --demo
    touch "$demo/.complete"
fi

if [ -x "$build/bin/kestro" ]; then
    exec "$build/bin/kestro" --card "$demo" "$@"
fi

# The main window is not built yet: show what the viewer would open.
echo "The viewer would open the card $demo with these recordings:"
for f in "$demo"/EVENT/* "$demo"/DRIVE/* "$demo"/PARK/*; do
    [ -f "$f" ] || continue
    printf '  %s  ' "${f#"$demo"/}"
    "$build/bin/kestro-dump" info "$f"
done
