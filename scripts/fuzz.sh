#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 60) on a corpus grown from our seeds and our own tune.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_load fuzz_play fuzz_orvasm)

scripts/setup.sh
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DKELVRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds/modules" "$seeds/text"
"$build/fuzz/fuzz_seeds" "$seeds/modules" "$seeds/text"
cp music/ORV.Miravela "$seeds/modules/" 2>/dev/null || true
cp music/src/*.txt "$seeds/text/" 2>/dev/null || true

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  case $t in
    fuzz_orvasm) seed=$seeds/text ;;
    *) seed=$seeds/modules ;;
  esac
  echo "== $t for ${seconds}s"
  dict=fuzz/modules.dict; [ "$t" = fuzz_orvasm ] && dict=fuzz/text.dict
  "$build/fuzz/$t" -max_total_time="$seconds" -dict="$dict" -max_len=65536 \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seed" 2>&1 | tail -n 25
done
