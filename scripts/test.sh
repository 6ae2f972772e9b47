#!/usr/bin/env bash
# Builds Kelvra and runs every test.
#
#   scripts/test.sh [--clang] [--sanitize] [--classic-sdl] [--busy] [--build-type TYPE]
#
# --clang            with clang and clang++ instead of GCC, in build-clang/ (or
#                    build-clang-sanitize/ and so on with the options below)
# --sanitize         AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
# --classic-sdl      against Debian's classic SDL 1.2 instead of the installed one,
#                    unpacked into build-classic/sdl (scripts/classic-sdl.sh), in build-classic/
# --busy             one busy loop (yes > /dev/null) per core for the whole run,
#                    as on a machine shared with other work; they end with the script
# --build-type TYPE  Debug, Release, RelWithDebInfo or MinSizeRel, in build-<type>/
#                    (without it: the default RelWithDebInfo, in build/)
#
# KELVRA_JOBS sets the parallel build and test jobs (default: every core);
# KELVRA_REQUIRE_ALL=1 makes a missing optional dependency an error.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
# Everything is installed by setup.sh: a part missing is an error, not left out.
flags=(-DKELVRA_WERROR=ON -DKELVRA_REQUIRE_ALL=ON)
busy=0
classic=0
clang=0
while [ $# -gt 0 ]; do
  case "$1" in
    --clang) clang=1 ;;
    --sanitize)
      build=build-sanitize
      flags+=(-DKELVRA_SANITIZE=ON -DKELVRA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
      ;;
    --classic-sdl) classic=1 ;;
    --busy) busy=1 ;;
    --build-type)
      [ $# -ge 2 ] || { echo "test.sh: --build-type needs a type" >&2; exit 2; }
      case "$2" in
        Debug | Release | RelWithDebInfo | MinSizeRel) ;;
        *) echo "test.sh: unknown build type '$2'" >&2; exit 2 ;;
      esac
      build=build-$(echo "$2" | tr '[:upper:]' '[:lower:]')
      flags+=(-DCMAKE_BUILD_TYPE="$2")
      shift
      ;;
    *) echo "usage: scripts/test.sh [--clang] [--sanitize] [--classic-sdl] [--busy] [--build-type TYPE]" >&2; exit 2 ;;
  esac
  shift
done

scripts/setup.sh
if [ "$clang" = 1 ]; then
  build=${build/build/build-clang}
  export CC=clang CXX=clang++
fi
if [ "$classic" = 1 ]; then
  build=${build/build/build-classic}
  flags+=(-DCMAKE_PREFIX_PATH="$(scripts/classic-sdl.sh "$build/sdl")")
fi
jobs=${KELVRA_JOBS:-$(nproc)}
# Where everything was installed for the run (CI), a part left out for want
# of a dependency is a failure, not a smaller suite.
[ -n "${KELVRA_REQUIRE_ALL:-}" ] && flags+=(-DKELVRA_REQUIRE_ALL=ON)
configured=$(cmake -S . -B "$build" "${flags[@]}" 2>&1) || {
  echo "$configured" >&2
  exit 1
}
grep '^-- Kelvra' <<< "$configured" || true
cmake --build "$build" -j "$jobs"
if [ "$classic" = 1 ] && ! ldd "$build/intro/Kelvra" | grep -q "$PWD/$build/sdl/"; then
  echo "$0: $build/intro/Kelvra does not run with the SDL 1.2 in $build/sdl" >&2
  exit 1
fi

loads=()
stop_loads() {
  for pid in "${loads[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
if [ "$busy" = 1 ]; then
  trap stop_loads EXIT
  for _ in $(seq "$(nproc)"); do
    yes >/dev/null &
    loads+=($!)
  done
  echo "test.sh: ${#loads[@]} busy loops running beside the tests"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test that hangs fails by name instead of holding the run (the slowest,
# sanitized on two cores, takes a few minutes).
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
