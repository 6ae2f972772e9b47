#!/usr/bin/env bash
# Builds the Debian packages of the replayer and orvplay into
# build-packages/packages/ and shows each one's fields and files.
#   --fresh  then installs them on a brand-new Debian 12 (../shared/fresh,
#            or the fresh.sh that FRESH_SH names; needs root) and builds and
#            runs the C example against them: through pkg-config with the
#            shared and with the static library, and through the CMake
#            package.
# JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
case "${1:-}" in
"") ;;
--fresh) fresh=1 ;;
*)
  echo "usage: scripts/packages.sh [--fresh]" >&2
  exit 2
  ;;
esac

build="build-packages"
scripts/setup.sh
# cpack finds the packages' dependencies with dpkg-shlibdeps, and the
# programs and libraries among their files with file.
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Only what the packages hold is built (not the tests).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKELVRA_BENCHMARKS=OFF \
  -DKELVRA_WERROR=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target package-contents
# Packages of an older version would stay beside the new ones.
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

# holds LIST PATTERN: a line of LIST matches the shell pattern.
holds() {
  local line
  while IFS= read -r line; do
    # shellcheck disable=SC2053 # a pattern, not a string
    [[ $line == $2 ]] && return 0
  done <<<"$1"
  return 1
}

# Each package and the files it must hold (shell patterns).
expected=(
  "liborv-replay[0-9]* ./usr/lib/*/liborv_replay.so.[0-9]*"
  "liborv-replay-dev ./usr/include/orv_player.h ./usr/lib/*/liborv_replay.so ./usr/lib/*/liborv_replay.a ./usr/lib/*/pkgconfig/orv_replay.pc ./usr/lib/*/cmake/orv_replay/orv_replayConfig.cmake"
  "orvplay ./usr/bin/orvplay ./usr/share/man/man1/orvplay.1 ./usr/bin/orvasm ./usr/bin/orvdump"
)
debs=()
for entry in "${expected[@]}"; do
  read -r -a fields <<<"$entry"
  name=${fields[0]}
  deb=$(compgen -G "$build/packages/${name}_*.deb" || true)
  [ -f "$deb" ] || { echo "packages.sh: no package $name" >&2; exit 1; }
  debs+=("$deb")
  echo "== ${deb##*/} ($(stat -c %s "$deb") bytes)"
  dpkg-deb -f "$deb" Package Version Depends Recommends Installed-Size
  contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
  awk '{ print "   ", $0 }' <<<"$contents"
  for pattern in "${fields[@]:1}"; do
    holds "$contents" "$pattern" || { echo "packages.sh: $name lacks $pattern" >&2; exit 1; }
  done
done
[ "$fresh" = 1 ] || exit 0

# A new machine gets only the packages, a C compiler, pkg-config and CMake.
freshsh=${FRESH_SH:-$(cd .. && pwd)/shared/fresh/fresh.sh}
[ -x "$freshsh" ] || { echo "packages.sh: $freshsh is missing (FRESH_SH names it)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "packages.sh: --fresh needs root" >&2; exit 1; }
work=$(mktemp -d /tmp/kelvra-packages.XXXXXX)
copy=
cleanup() {
  [ -n "$copy" ] && FRESH_WORK=$work "$freshsh" rm "$copy" >/dev/null
  rmdir "$work"
}
trap cleanup EXIT
FRESH_WORK=$work "$freshsh" run --keep --tail 5 . true >/dev/null
copy=$(echo "$work"/fresh-run.*)
mkdir "$copy/root/root/debs"
cp "${debs[@]}" "$copy/root/root/debs/"
# shellcheck disable=SC2016 # expanded inside the new system
FRESH_WORK=$work "$freshsh" exec --tail 60 "$copy" '
set -e
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /root/debs/*.deb \
  gcc libc6-dev pkgconf cmake make >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
dpkg -l "liborv*" orvplay | grep ^ii
module=music/ORV.Miravela
lib=$(pkg-config --variable=libdir orv_replay)
echo "-- pkg-config, shared"
cc -Wall -Wextra -Werror examples/render/render.c $(pkg-config --cflags --libs orv_replay) -o /tmp/render
ldd /tmp/render | grep -q "liborv_replay\.so\.[0-9]"
/tmp/render $module
echo "-- pkg-config, static"
cc -Wall -Wextra -Werror examples/render/render.c $(pkg-config --cflags orv_replay) -Wl,--as-needed \
  "$lib/liborv_replay.a" $(pkg-config --static --libs orv_replay) -o /tmp/render-static
if ldd /tmp/render-static | grep -q liborv_replay; then echo "the static form needs the shared library"; exit 1; fi
/tmp/render-static $module
echo "-- CMake package"
cmake -S examples/render -B /tmp/render-cmake >/dev/null
cmake --build /tmp/render-cmake >/dev/null
/tmp/render-cmake/render $module
orvplay --info $module | head -2
test -f /usr/share/man/man1/orvplay.1
echo "packages: installed; the example built and ran in each form"
' 900
