#!/usr/bin/env bash
# Instructions per voice per output sample of orv_DecodeFrame (everything it
# calls included) while rendering 60 s of a benchmark tune under callgrind.
# Usage: bench/replayer/instructions.sh BUILD_DIR [ahx4|orv8|orv16]
set -euo pipefail
build=${1:?build folder}
tune=${2:-orv16}
seconds=60
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=orv_DecodeFrame \
  "$build/bench/replayer/bench_render" "$tune" "$seconds" >/dev/null 2>&1
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
voices=${tune//[a-z]/}
awk -v t="$total" -v v="$voices" -v s="$seconds" \
  'BEGIN { printf "%s: %d instructions, %.2f per voice per output sample\n", "'"$tune"'", t, t / (v * s * 48000) }'
