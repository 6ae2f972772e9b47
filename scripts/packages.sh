#!/usr/bin/env bash
# Builds the Debian packages of the replayer, orvplay and the GStreamer
# plugin into build-packages/packages/, shows each one's fields and files,
# runs orvplay's command-line tests against the orvplay that ships (linked
# against the shared library), and fails on any error or warning of
# `lintian --pedantic`.
#   --fresh  then installs them on a brand-new Debian 12 (../shared/fresh,
#            or the fresh.sh that FRESH_SH names; needs root), builds and
#            runs the C example against them: through pkg-config with the
#            shared and with the static library, and through the CMake
#            package; and plays our tune through gst-launch-1.0, byte for
#            byte as orvplay renders it.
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
for p in dpkg-dev file lintian; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Only what the packages hold is built (and orvplay's tests), with the
# hardening flags Debian builds with (-fno-ident: no compiler version in a
# .comment section of each binary). Debug builds must not get them:
# _FORTIFY_SOURCE needs the optimiser.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security -fno-ident"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKELVRA_BENCHMARKS=OFF \
  -DKELVRA_WERROR=ON -DKELVRA_REQUIRE_ALL=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DKELVRA_SHARED_ORVPLAY=ON \
  -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
  -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target package-contents orvplay_test
# What ships is what is tested: orvplay's command-line tests against this
# orvplay, which runs on the shared library.
ldd "$build/tools/orvplay/orvplay" | grep -q "liborv_replay\.so\.[0-9]" ||
  { echo "packages.sh: orvplay is not linked against the shared library" >&2; exit 1; }
ctest --test-dir "$build" -R '^Orvplay\.' -j "${JOBS:-$(nproc)}" --output-on-failure >/dev/null ||
  { echo "packages.sh: orvplay's command-line tests fail against the packaged orvplay" >&2; exit 1; }
# Packages of an older version would stay beside the new ones.
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

# Three things CPack does not do are done in the packages themselves: it
# writes maintainer scripts that call ldconfig for every library in /usr/lib
# (the library's trigger does that job), it has no Multi-Arch setting, and
# its strip keeps the .comment section the C runtime's start files bring.
repack() {
  local deb=$1 multiarch=$2 dir file
  dir=$(mktemp -d "$build/repack.XXXXXX")
  dpkg-deb -R "$deb" "$dir"
  rm -f "$dir/DEBIAN/postinst" "$dir/DEBIAN/postrm"
  [ "$multiarch" = same ] && sed -i '/^Architecture:/a Multi-Arch: same' "$dir/DEBIAN/control"
  while IFS= read -r -d '' file; do
    if file -b "$file" | grep -q '^ELF'; then
      objcopy --remove-section=.comment "$file"
    fi
  done < <(find "$dir" -path "$dir/DEBIAN" -prune -o -type f -print0)
  (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zxz -b "$dir" "$deb.new" >/dev/null
  mv "$deb.new" "$deb"
  rm -rf "$dir"
}
for deb in "$build"/packages/*.deb; do
  case "${deb##*/}" in
  liborv-replay[0-9]*_* | gstreamer1.0-orv_*) repack "$deb" same ;;
  *) repack "$deb" "" ;;
  esac
done

# The symbols file lists every name the library exports, and no other.
lib=$(compgen -G "$build/replayer/public/liborv_replay.so.[0-9]*.*")
if ! diff <(nm -D --defined-only "$lib" | awk '{ print $3 }' | sort) \
  <(awk '/^ / { sub(/@Base.*/, ""); print $1 }' cmake/debian/liborv-replay1.symbols | sort); then
  echo "packages.sh: cmake/debian/liborv-replay1.symbols does not list what the library exports" >&2
  exit 1
fi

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
  "liborv-replay-dev ./usr/include/orv_player.h ./usr/share/man/man3/orv_player.3.gz ./usr/share/man/man3/orv_player_open_file.3.gz ./usr/lib/*/liborv_replay.so ./usr/lib/*/liborv_replay.a ./usr/lib/*/pkgconfig/orv_replay.pc ./usr/lib/*/cmake/orv_replay/orv_replayConfig.cmake"
  "orvplay ./usr/bin/orvplay ./usr/share/man/man1/orvplay.1.gz ./usr/bin/orvasm ./usr/bin/orvdump ./usr/share/doc/orvplay/module-text.md ./usr/share/doc/orvplay/effects.md"
  "gstreamer1.0-orv ./usr/lib/*/gstreamer-1.0/libgstorv.so ./usr/share/mime/packages/kelvra-modules.xml"
)
debs=()
for entry in "${expected[@]}"; do
  read -r -a fields <<<"$entry"
  name=${fields[0]}
  deb=$(compgen -G "$build/packages/${name}_*.deb" || true)
  [ -f "$deb" ] || { echo "packages.sh: no package $name" >&2; exit 1; }
  debs+=("$deb")
  echo "== ${deb##*/} ($(stat -c %s "$deb") bytes)"
  dpkg-deb -f "$deb" Package Version Depends Recommends Multi-Arch Installed-Size
  contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
  awk '{ print "   ", $0 }' <<<"$contents"
  for pattern in "${fields[@]:1}" "./usr/share/doc/$name/copyright" "./usr/share/doc/$name/changelog.gz"; do
    holds "$contents" "$pattern" || { echo "packages.sh: $name lacks $pattern" >&2; exit 1; }
  done
done

# Debian's rules: no error and no warning (information tags are shown).
echo "== lintian --pedantic"
status=0
report=$(lintian --pedantic -I --fail-on error,warning "${debs[@]}" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" = 0 ] || { echo "packages.sh: lintian reports errors or warnings" >&2; exit 1; }
[ "$fresh" = 1 ] || exit 0

# A new machine gets only the packages, a C compiler, pkg-config, CMake and
# GStreamer's command-line tools with its base plugins (decodebin).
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
  gcc libc6-dev pkgconf cmake make gstreamer1.0-tools gstreamer1.0-plugins-base \
  >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
dpkg -l "liborv*" orvplay gstreamer1.0-orv | grep ^ii
# The trigger ran ldconfig.
ldconfig -p | grep -q "liborv_replay\.so\.1 "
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
ldd /usr/bin/orvplay | grep -q "liborv_replay\.so\.[0-9]"
test -f /usr/share/man/man1/orvplay.1.gz
echo "-- GStreamer"
gst-inspect-1.0 orvdec | grep -q "Rank *primary"
gst-launch-1.0 -q filesrc location=$module ! decodebin ! audio/x-raw,format=S16LE,rate=48000 ! \
  filesink location=/tmp/gst.raw
orvplay -q --raw -o /tmp/orvplay.raw $module
cmp /tmp/gst.raw /tmp/orvplay.raw
echo "packages: installed; the example built and ran in each form; gst-launch-1.0 plays the tune as orvplay does"
' 900
