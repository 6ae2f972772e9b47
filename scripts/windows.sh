#!/usr/bin/env bash
# The Windows build: cross-compiled with Debian's mingw-w64 and run under wine.
#
#   scripts/windows.sh [--linux-build DIR] [--zip]
#
# Builds into build-windows/ (cmake/mingw-w64.cmake), then under wine:
#   - the tests of the replayer and the C example against the DLL and the
#     static library (ctest);
#   - the DLL exports exactly the orv_player_ names;
#   - orvplay.exe renders our tune and an AHX fixture, both under a name
#     with non-ASCII characters, to WAV, raw and standard output, byte for
#     byte as orvplay of the Linux build in DIR (default build/, built by
#     scripts/test.sh; its orvplay and orvasm are built here if missing);
#     orvdump.exe and orvasm.exe take the tune to text and back;
#   - the C example built through the installed CMake package, against the
#     DLL and the static library.
# --zip then makes build-windows/kelvra-VERSION-windows-x86_64.zip: the DLL,
# its import library, the static library, the header, the three tools, their
# manual pages, the README and the licence.
#
# Needs g++-mingw-w64-x86-64-posix, wine and wine64 (scripts/setup.sh
# --windows installs them). KELVRA_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=build
zip=0
while [ $# -gt 0 ]; do
  case "$1" in
    --linux-build)
      [ $# -ge 2 ] || { echo "windows.sh: --linux-build needs a folder" >&2; exit 2; }
      linux=$2
      shift
      ;;
    --zip) zip=1 ;;
    *) echo "usage: scripts/windows.sh [--linux-build DIR] [--zip]" >&2; exit 2 ;;
  esac
  shift
done
jobs=${KELVRA_JOBS:-$(nproc)}
build=build-windows
wine=$root/cmake/wine.sh

# One wine prefix for the run, made before the tests start in parallel.
WINEPREFIX=${WINEPREFIX:-$root/$build/wine}
# The prefix and every program in it in a UTF-8 locale, as cmake/wine.sh
# runs them, whatever the caller's is.
export WINEPREFIX LC_ALL=C.UTF-8
scripts/setup.sh --windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKELVRA_WERROR=ON -DKELVRA_REQUIRE_ALL=ON \
  -DKELVRA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
# A wine server that stays between the programs (until 30 s after the
# last), so that the tests running at once do not race to start one.
mkdir -p "$WINEPREFIX"
wineserver -p30
WINEDEBUG=-all wineboot --init 2>/dev/null
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

public=$build/replayer/public
NM=x86_64-w64-mingw32-nm OBJDUMP=x86_64-w64-mingw32-objdump scripts/exported-names.sh "$public/orv_replay.dll"

# The Linux renders to compare with.
if [ ! -x "$linux/tools/orvplay/orvplay" ] || [ ! -x "$linux/tools/orvasm/orvasm" ]; then
  [ -f "$linux/CMakeCache.txt" ] || cmake -S . -B "$linux" -DKELVRA_WERROR=ON >/dev/null
  cmake --build "$linux" -j "$jobs" --target orvplay orvasm
fi
linux=$(realpath "$linux")
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp music/ORV.Miravela "$work/Miravéla ミラ.orv"
"$linux/tools/orvasm/orvasm" tests/modtext/fixtures/ahx_example.txt "$work/fixture ahx é.ahx"
exe() { "$wine" "$root/$build/tools/$1/$1.exe" "${@:2}"; }
same() {
  cmp "$1" "$2" || { echo "windows.sh: $1 differs from $2" >&2; exit 1; }
}
(
  cd "$work"
  for module in "Miravéla ミラ.orv" "fixture ahx é.ahx"; do
    "$linux/tools/orvplay/orvplay" -f -o linux.wav "$module"
    "$linux/tools/orvplay/orvplay" -f --raw -o linux.raw "$module"
    exe orvplay --render "$module"
    same "$module.wav" linux.wav
    exe orvplay -f --raw -o windows.raw "$module"
    same windows.raw linux.raw
    exe orvplay -o - "$module" >stdout.wav
    same stdout.wav linux.wav
    # An existing file is replaced only when asked.
    if exe orvplay --render "$module" 2>/dev/null; then
      echo "windows.sh: orvplay.exe replaced $module.wav without --force" >&2
      exit 1
    fi
    exe orvplay -f --render "$module"
    same "$module.wav" linux.wav
    rm "$module.wav"
  done
  exe orvdump "Miravéla ミラ.orv" "Miravéla.txt"
  exe orvasm "Miravéla.txt" "again ミラ.orv"
  same "again ミラ.orv" "Miravéla ミラ.orv"
  # Nothing left behind: no temporary file beside the outputs.
  if compgen -G "*.orvtmp-*" >/dev/null || compgen -G ".*.orvtmp-*" >/dev/null; then
    echo "windows.sh: a temporary file was left behind" >&2
    exit 1
  fi
)
echo "windows.sh: renders of orvplay.exe equal Linux's"

# The installed CMake package, as a Windows program finds it: the C example
# against the DLL (found on WINEPATH) and against the static library.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for static in OFF ON; do
  cmake -S examples/render -B "$work/render-$static" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -Dorv_replay_DIR="$work/prefix/lib/cmake/orv_replay" -DRENDER_STATIC=$static >/dev/null
  cmake --build "$work/render-$static" >/dev/null
  WINEPATH="$work/prefix/bin" "$wine" "$work/render-$static/render.exe" music/ORV.Miravela
done

if [ "$zip" = 1 ]; then
  version=$(sed -n 's/^project(Kelvra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name=kelvra-$version-windows-x86_64
  stage=$work/$name
  mkdir -p "$stage/bin" "$stage/lib" "$stage/include" "$stage/doc"
  cp "$public/orv_replay.dll" "$build"/tools/{orvplay/orvplay,orvasm/orvasm,orvdump/orvdump}.exe "$stage/bin/"
  cp "$public/liborv_replay.dll.a" "$public/liborv_replay.a" "$stage/lib/"
  cp replayer/include/orv_player.h "$stage/include/"
  cp tools/orvplay/orvplay.1 tools/orvasm/orvasm.1 tools/orvdump/orvdump.1 README.md "$stage/doc/"
  cp LICENSE "$stage/"
  (cd "$work" && cmake -E tar cf "$root/$build/$name.zip" --format=zip "$name")
  echo "windows.sh: $build/$name.zip"
fi
