#!/usr/bin/env bash
# Instructions per picture under callgrind:
#   picture_instructions.sh <intro_bench> [pictures] [limit]
# Counts composing the picture (what the intro draws) and the whole pass with
# showing it; fails when composing is above the limit.
set -euo pipefail
bench=$1
pictures=${2:-200}
limit=${3:-4000000}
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
