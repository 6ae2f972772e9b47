#!/usr/bin/env bash
# Builds Kelvra and runs every test. With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (in its own build folder).
# With --classic-sdl it builds against Debian's classic SDL 1.2 instead of
# the installed one, unpacked into build-classic/sdl (scripts/classic-sdl.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=(-DKELVRA_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DKELVRA_SANITIZE=ON -DKELVRA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
fi

scripts/setup.sh
if [ "${1:-}" = "--classic-sdl" ]; then
  build=build-classic
  flags+=(-DCMAKE_PREFIX_PATH="$(scripts/classic-sdl.sh "$build/sdl")")
fi
jobs=$(nproc)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
if [ "$build" = build-classic ] && ! ldd "$build/intro/Kelvra" | grep -q "$PWD/$build/sdl/"; then
  echo "$0: $build/intro/Kelvra does not run with the SDL 1.2 in $build/sdl" >&2
  exit 1
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
