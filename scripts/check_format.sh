#!/usr/bin/env bash
# Checks that the project's C and C++ sources are laid out as .clang-format says (vendored
# code under */vendor/ or */third_party/ is not ours and is left out).
#   scripts/check_format.sh          list the differences and fail on any (CI)
#   scripts/check_format.sh --fix    rewrite the files that differ
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
patterns=('*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files and new ones not yet added (but not ignored ones, such as build folders).
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- "${patterns[@]}" |
        grep -v -E '(^|/)(vendor|third_party)/' | sort -u)
else
    mapfile -t files < <(find . \( -name 'build' -o -name 'build-*' -o -name vendor \
        -o -name third_party -o -name '.git' \) -prune -o -type f \( -name '*.c' -o -name '*.cc' \
        -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sort)
fi
present=()
for f in "${files[@]}"; do
    [ -f "$f" ] && present+=("$f")  # a file deleted but not yet committed is gone
done
files=("${present[@]}")
[ ${#files[@]} -gt 0 ] || { echo "check_format: no sources found" >&2; exit 1; }
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "check_format: the files above differ from .clang-format; run scripts/check_format.sh --fix" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files as .clang-format lays them out"
