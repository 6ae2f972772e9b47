#!/usr/bin/env bash
# The library as a game vendors it, with nothing but CMake and a C++ compiler:
#   1. the library alone (-DKELVRA_LIBRARY_ONLY=ON), installed; its files,
#      its exported names, and the C example built through the installed
#      CMake package;
#   2. examples/vendor/subdirectory (add_subdirectory) and
#      examples/vendor/fetchcontent (FetchContent from a local clone), each
#      rendering our tune through the shared and the static library.
# Every CMake run sees a PATH of CMake, make, the compiler and binutils only
# (no pkg-config, Python or Git), so nothing else can be picked up; in a
# fresh root with only `cmake make g++` it runs just the same.
#
#   scripts/vendor.sh [--clang]
#
# KELVRA_JOBS sets the parallel build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${KELVRA_JOBS:-$(nproc)}
cc=gcc cxx=g++
case "${1:-}" in
  --clang) cc=clang cxx=clang++ ;;
  "") ;;
  *) echo "usage: scripts/vendor.sh [--clang]" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-vendor.XXXXXX")
trap 'rm -rf "$work"' EXIT
bare=$work/bin
mkdir "$bare"
for tool in cmake make sh "$cc" "$cxx" cc c++ ld ld.bfd ld.lld as ar ranlib nm objcopy objdump strip readelf; do
  if path=$(command -v "$tool"); then
    ln -s "$path" "$bare/$tool"
  fi
done
bare_cmake() { env PATH="$bare" CC="$cc" CXX="$cxx" cmake "$@"; }

tune=$root/music/ORV.Miravela
summaries=()
render() {
  local program
  for program in "$@"; do
    summaries+=("$("$program" "$tune")")
  done
}

echo "vendor.sh: the library alone, installed"
bare_cmake -S "$root" -B "$work/lib" -DKELVRA_LIBRARY_ONLY=ON -DKELVRA_WERROR=ON >/dev/null
bare_cmake --build "$work/lib" -j "$jobs" >/dev/null
bare_cmake --install "$work/lib" --prefix "$work/prefix" >/dev/null
for file in include/orv_player.h lib/liborv_replay.so.1 lib/liborv_replay.a lib/pkgconfig/orv_replay.pc \
  lib/cmake/orv_replay/orv_replayConfig.cmake; do
  [ -e "$work/prefix/$file" ] || { echo "vendor.sh: the install lacks $file" >&2; exit 1; }
done
scripts/exported-names.sh "$work/prefix/lib/liborv_replay.so.1" "$work/prefix/lib/liborv_replay.a"
bare_cmake -S examples/render -B "$work/render" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
bare_cmake --build "$work/render" >/dev/null
render "$work/render/render"

echo "vendor.sh: add_subdirectory"
bare_cmake -S examples/vendor/subdirectory -B "$work/subdirectory" -DKELVRA_SOURCE="$root" >/dev/null
bare_cmake --build "$work/subdirectory" -j "$jobs" >/dev/null
render "$work/subdirectory/render_shared" "$work/subdirectory/render_static"

echo "vendor.sh: FetchContent from a local clone"
if command -v git >/dev/null; then
  git clone -q "$root" "$work/clone"
else
  cp -r "$root" "$work/clone"
fi
bare_cmake -S examples/vendor/fetchcontent -B "$work/fetchcontent" -DKELVRA_CLONE="$work/clone" >/dev/null
bare_cmake --build "$work/fetchcontent" -j "$jobs" >/dev/null
render "$work/fetchcontent/render_shared" "$work/fetchcontent/render_static"

# Every way renders the same tune the same way.
for summary in "${summaries[@]}"; do
  if [ "$summary" != "${summaries[0]}" ] || [[ $summary != "ORV 1 module, "* ]]; then
    printf 'vendor.sh: the renders differ:\n' >&2
    printf '  %s\n' "${summaries[@]}" >&2
    exit 1
  fi
done
echo "vendor.sh: ${#summaries[@]} renders alike: ${summaries[0]}"
