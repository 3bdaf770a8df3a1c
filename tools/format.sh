#!/bin/sh
# Checks that every tracked C/C++ source follows .clang-format; with --fix,
# rewrites the ones that do not.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "format: clang-format not found" >&2
    exit 1
fi
# Tracked files and new ones not yet added (but not ignored ones).
files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
if [ "${1:-}" = "--fix" ]; then
    echo "$files" | xargs clang-format -i
    exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! echo "$files" | xargs clang-format --dry-run -Werror 2>"$log"; then
    grep -E '^[^ ].*: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/format: not formatted: /'
    echo "format: run tools/format.sh --fix" >&2
    exit 1
fi
echo "format: all sources follow .clang-format"
