#!/usr/bin/env bash
# Instructions per voice per output sample of orv_DecodeFrame (everything it
# calls included) while rendering 60 s of a benchmark tune under callgrind.
# Usage: bench/replayer/instructions.sh BUILD_DIR [ahx4|orv8|orv16] [portable|sse2|avx2]
# The third argument holds the mixer to the kernels up to the one named.
set -euo pipefail
build=${1:?build folder}
tune=${2:-orv16}
kernel=${3:-avx2}
seconds=60
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=orv_DecodeFrame \
  "$build/bench/replayer/bench_render" "$tune" "$seconds" "$kernel" >/dev/null 2>&1
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
voices=${tune//[a-z]/}
awk -v t="$total" -v v="$voices" -v s="$seconds" \
  'BEGIN { printf "%s (%s): %d instructions, %.2f per voice per output sample\n", "'"$tune"'", "'"$kernel"'", t, t / (v * s * 48000) }'
