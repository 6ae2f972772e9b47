#!/usr/bin/env bash
# Instructions per voice per output sample of a benchmark tune, counted
# under qemu-user, for processors valgrind cannot run here (arm64 and the
# other cross builds). qemu runs one instruction per block and logs every
# block it runs; 1 s and 3 s of the tune are counted, and their difference
# leaves only the rendering of 2 s (start-up and tune building cancel out).
# On x86-64 it gives callgrind's figures to within 1%.
#
#   bench/replayer/qemu_instructions.sh BENCH_RENDER TUNE KERNEL QEMU [QEMU ARGUMENTS...]
#
# BENCH_RENDER is bench/replayer/render.cpp built for the target, TUNE
# ahx4|orv8|orv16, KERNEL portable|neon|sse2|avx2. For example, in a cross
# build for arm64:
#   aarch64-linux-gnu-g++ -std=c++20 -O2 -Ireplayer/include -Ireplayer/internal \
#     -Ireplayer/src/mixer -Itools/modwriter/include bench/replayer/render.cpp \
#     bench/replayer/bench_tunes.cpp build-cross-arm64/replayer/liborv_replay.a \
#     build-cross-arm64/tools/modwriter/liborv_modwriter.a \
#     build-cross-arm64/platform/libplatform_base.a -o bench_render
#   bench/replayer/qemu_instructions.sh ./bench_render orv16 neon qemu-aarch64 -L $PWD/build-cross-arm64/root
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 BENCH_RENDER TUNE KERNEL QEMU [QEMU ARGUMENTS...]" >&2; exit 2; }
program=$1 tune=$2 kernel=$3
shift 3
qemu=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Instructions run while rendering the given seconds.
count() {
  mkfifo "$scratch/log"
  grep -c '^Trace' <"$scratch/log" >"$scratch/count" &
  "${qemu[@]}" -singlestep -d exec,nochain -D "$scratch/log" "$program" "$tune" "$1" "$kernel" >/dev/null
  wait
  rm "$scratch/log"
  cat "$scratch/count"
}
one=$(count 1)
three=$(count 3)
voices=${tune//[a-z]/}
awk -v d=$((three - one)) -v v="$voices" \
  'BEGIN { printf "%s (%s): %.2f instructions per voice per output sample\n", "'"$tune"'", "'"$kernel"'", d / (v * 2 * 48000) }'
