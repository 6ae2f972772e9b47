#!/usr/bin/env bash
# Every benchmark once in a short form, so that none can rot unnoticed: each
# Google Benchmark program for a moment, the instruction counts under
# callgrind, orvplay beside openmpt123 and xmp once, and the GStreamer
# element beside orvplay once. The figures are for information; a benchmark
# that fails to build, run or end fails the script.
#
#   scripts/benchmarks.sh [BUILD_DIR]    (default build/, made by scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "benchmarks.sh: no build in $build; scripts/test.sh first" >&2; exit 2; }

peers=()
for p in openmpt123 xmp valgrind; do
  command -v "$p" > /dev/null || peers+=("$p")
done
if [ ${#peers[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${peers[@]}"
fi
cmake --build "$build" -j "${KELVRA_JOBS:-$(nproc)}" --target bench_init bench_orvplay bench_decode \
  bench_render bench_seek bench_slow_modules bench_write_tune intro_bench > /dev/null

for program in init/bench_init orvplay/bench_orvplay replayer/bench_decode replayer/bench_seek \
  replayer/bench_slow_modules intro/intro_bench; do
  echo "== $program"
  "$build/bench/$program" --benchmark_min_time=0.01
done
echo "== bench/replayer/instructions.sh"
bench/replayer/instructions.sh "$build" orv16
echo "== bench/intro/picture_instructions.sh"
bench/intro/picture_instructions.sh "$build/bench/intro/intro_bench" 20 4000000 \
  "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
echo "== bench/orvplay/compare.sh"
bench/orvplay/compare.sh "$build" 1
# The GStreamer element beside orvplay, where the build made the plugin.
if [ -f "$build/integrations/gstreamer/libgstorv.so" ]; then
  echo "== bench/gstreamer/compare.sh"
  bench/gstreamer/compare.sh "$build" 1
fi
