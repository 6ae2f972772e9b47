#!/usr/bin/env bash
# Instructions per picture under callgrind:
#   picture_instructions.sh <intro_bench> [pictures] [limit] [build type]
# Counts composing the picture (what the intro draws) and the whole pass with
# showing it; fails when composing is above the limit. The limit is for
# optimised code: a Debug build is skipped (exit 77).
set -euo pipefail
bench=$1
pictures=${2:-200}
limit=${3:-4000000}
if [ "${4:-}" = Debug ]; then
    echo "skipped: the limit is for optimised code, and this is a Debug build"
    exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

per_picture() {
    valgrind --tool=callgrind --toggle-collect="*$1*" --callgrind-out-file="$out" \
        "$bench" --pictures="$pictures" >/dev/null 2>&1
    local total
    total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    echo $((total / pictures))
}

compose=$(per_picture counted_compose)
whole=$(per_picture counted_draw)
echo "instructions per picture: composing $compose (limit $limit), with showing it $whole ($pictures pictures)"
[ "$compose" -gt 0 ] && [ "$compose" -le "$limit" ]
