#!/usr/bin/env bash
# Builds the Debian packages of the replayer, orvplay and the GStreamer
# plugin into build-packages/packages/, shows each one's fields and files,
# runs orvplay's command-line tests against the orvplay that ships (linked
# against the shared library), and fails on any error or warning of
# `lintian --pedantic`, on a package of another architecture than the one
# asked for, on a library outside the architecture's multiarch folder, and
# on a library a packaged program needs that no dependency names.
#   --fresh      then installs them on a brand-new Debian 12 (../shared/fresh,
#                or the fresh.sh that FRESH_SH names; needs root), builds and
#                runs the C example against them: through pkg-config with the
#                shared and with the static library, and through the CMake
#                package; and plays our tune through gst-launch-1.0, byte for
#                byte as orvplay renders it.
#   --arch ARCH  builds them for arm64 or armhf instead, from a cross build
#                (as scripts/cross.sh makes it) into build-packages-ARCH/
#                packages/. What they link of the target (ALSA, GStreamer,
#                the C and C++ runtime) is the target's own Debian packages,
#                unpacked into build-packages-ARCH/root, not installed; their
#                symbols and shlibs files give the packages' dependencies.
#                Nothing is run: orvplay's tests under qemu are cross.sh's.
#                Where the target's GStreamer cannot be unpacked, the plugin's
#                package is left out, with the reason (an error with
#                KELVRA_REQUIRE_ALL set, as in CI).
# JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/packages.sh [--fresh | --arch arm64|armhf]"
fresh=0 arch=
case "${1:-}" in
"") ;;
--fresh) fresh=1 ;;
--arch)
  arch=${2:-}
  case "$arch" in
  arm64 | armhf) ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
  esac
  shift
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }

# Debian's hardening flags (-fno-ident: no compiler version in a .comment
# section of each binary). Debug builds must not get them: _FORTIFY_SOURCE
# needs the optimiser.
hardening="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security -fno-ident"
linking="-Wl,-z,relro,-z,now"
# Only what the packages hold is built (and, natively, orvplay's tests).
configure=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKELVRA_BENCHMARKS=OFF
  -DKELVRA_WERROR=ON -DKELVRA_REQUIRE_ALL=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DKELVRA_SHARED_ORVPLAY=ON)
gstreamer=1
if [ -z "$arch" ]; then
  build="build-packages"
  scripts/setup.sh
  debarch=$(dpkg --print-architecture)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  objdump=objdump nm=nm objcopy=objcopy
else
  build="build-packages-$arch"
  root=$PWD/$build/root
  prefix=$(sed -n 's/^set(kelvra_cross_prefix \(.*\))$/\1/p' "cmake/cross/$arch.cmake")
  multiarch=$(sed -n 's/^set(kelvra_cross_multiarch \(.*\))$/\1/p' "cmake/cross/$arch.cmake")
  debarch=$arch
  objdump=$prefix-objdump nm=$prefix-nm objcopy=$prefix-objcopy
  # The target's packages the build links against (GStreamer's development
  # packages and what their pkg-config files and libraries name), and those
  # whose symbols files give the dependencies on the runtime that the cross
  # compiler brings.
  target=(libgstreamer1.0-dev libgstreamer1.0-0 libgstreamer-plugins-base1.0-dev
    libgstreamer-plugins-base1.0-0 libgstreamer-plugins-bad1.0-dev libgstreamer-plugins-bad1.0-0
    libglib2.0-dev libglib2.0-0 liborc-0.4-dev liborc-0.4-0 libunwind-dev libunwind8 libdw-dev libdw1
    libelf-dev libelf1 libffi-dev libffi8 liblzma-dev liblzma5 libpcre2-dev libpcre2-8-0 libbz2-1.0)
  runtime=(libc6 libstdc++6 libgcc-s1)
  if ! scripts/cross.sh "$arch" --prepare-only --into "$build" "${target[@]}" "${runtime[@]}"; then
    echo "packages.sh: GStreamer's development packages for $arch cannot be unpacked (above):" \
      "no gstreamer1.0-orv package for $arch" >&2
    # Where everything must be there (CI), that is a failure.
    [ -z "${KELVRA_REQUIRE_ALL:-}" ] || exit 1
    gstreamer=0
    # A cache of the build that had them would still find them.
    rm -f "$build/CMakeCache.txt"
    scripts/cross.sh "$arch" --prepare-only --into "$build" "${runtime[@]}"
  fi
  # dpkg-shlibdeps takes the unpacked packages for a package being built
  # (a folder with a DEBIAN folder) and reads their symbols and shlibs.
  rm -rf "$root/DEBIAN"
  mkdir "$root/DEBIAN"
  for deb in "$build"/debs/*.deb; do
    for file in symbols shlibs; do
      dpkg-deb --ctrl-tarfile "$deb" | tar -xO "./$file" 2>/dev/null >>"$root/DEBIAN/$file" || true
    done
  done
  export DEB_HOST_ARCH=$arch
  # GNUInstallDirs gives a cross build no multiarch folder of its own.
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross/$arch.cmake" -DKELVRA_CROSS_ROOT="$root"
    -DKELVRA_INTRO=OFF -DBUILD_TESTING=OFF -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch"
    -DCMAKE_INSTALL_LIBDIR="lib/$multiarch")
fi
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
cmake -S . -B "$build" "${configure[@]}" -DCMAKE_C_FLAGS="$hardening" -DCMAKE_CXX_FLAGS="$hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="$linking" -DCMAKE_SHARED_LINKER_FLAGS="$linking" \
  -DCMAKE_MODULE_LINKER_FLAGS="$linking" >/dev/null
if [ -z "$arch" ]; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target package-contents orvplay_test
  # What ships is what is tested: orvplay's command-line tests against this
  # orvplay, which runs on the shared library.
  ldd "$build/tools/orvplay/orvplay" | grep -q "liborv_replay\.so\.[0-9]" ||
    { echo "packages.sh: orvplay is not linked against the shared library" >&2; exit 1; }
  ctest --test-dir "$build" -R '^Orvplay\.' -j "${JOBS:-$(nproc)}" --output-on-failure >/dev/null ||
    { echo "packages.sh: orvplay's command-line tests fail against the packaged orvplay" >&2; exit 1; }
else
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target package-contents
  "$objdump" -p "$build/tools/orvplay/orvplay" | grep -q "NEEDED *liborv_replay\.so\.[0-9]" ||
    { echo "packages.sh: orvplay is not linked against the shared library" >&2; exit 1; }
fi
# Packages of an older version would stay beside the new ones.
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

# Three things CPack does not do are done in the packages themselves: it
# writes maintainer scripts that call ldconfig for every library in /usr/lib
# (the library's trigger does that job), it has no Multi-Arch setting, and
# its strip keeps the .comment section the C runtime's start files bring.
repack() {
  local deb=$1 multi=$2 dir file
  dir=$(mktemp -d "$build/repack.XXXXXX")
  dpkg-deb -R "$deb" "$dir"
  rm -f "$dir/DEBIAN/postinst" "$dir/DEBIAN/postrm"
  [ "$multi" = same ] && sed -i '/^Architecture:/a Multi-Arch: same' "$dir/DEBIAN/control"
  while IFS= read -r -d '' file; do
    if file -b "$file" | grep -q '^ELF'; then
      "$objcopy" --remove-section=.comment "$file"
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
if ! diff <("$nm" -D --defined-only "$lib" | awk '{ print $3 }' | sort) \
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

# Each package and the files it must hold (shell patterns): libraries in
# the architecture's multiarch folder.
lib=./usr/lib/$multiarch
expected=(
  "liborv-replay[0-9]* $lib/liborv_replay.so.[0-9]*"
  "liborv-replay-dev ./usr/include/orv_player.h ./usr/share/man/man3/orv_player.3.gz ./usr/share/man/man3/orv_player_open_file.3.gz $lib/liborv_replay.so $lib/liborv_replay.a $lib/pkgconfig/orv_replay.pc $lib/cmake/orv_replay/orv_replayConfig.cmake"
  "orvplay ./usr/bin/orvplay ./usr/share/man/man1/orvplay.1.gz ./usr/bin/orvasm ./usr/bin/orvdump ./usr/share/doc/orvplay/module-text.md ./usr/share/doc/orvplay/effects.md"
)
[ "$gstreamer" = 1 ] && expected+=("gstreamer1.0-orv $lib/gstreamer-1.0/libgstorv.so ./usr/share/mime/packages/kelvra-modules.xml")
# provider SONAME: the package that gives the library SONAME (for a cross
# build, by the symbols and shlibs files of the target's packages).
provider() {
  case "$1" in
  liborv_replay.so.*) echo "liborv-replay${1##*.so.}" ;;
  *)
    if [ -n "$arch" ]; then
      awk -v so="$1" 'FILENAME ~ /symbols$/ && /^[^ *|#]/ && $1 == so { print $2; exit }
        FILENAME ~ /shlibs$/ && $1 ".so." $2 == so { print $3; exit }' "$root/DEBIAN/symbols" "$root/DEBIAN/shlibs"
    else
      { dpkg-query -S "/lib/$multiarch/$1" "/usr/lib/$multiarch/$1" 2>/dev/null || true; } | sed -n '1s/[:,].*//p'
    fi
    ;;
  esac
}
# needs_named DEB: every library its programs and libraries need comes
# from a package that it depends on (dpkg-shlibdeps, as CPack runs it, says
# nothing of a library it knows no package for).
needs_named() {
  local deb=$1 dir file soname package depends
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/[,|]/\n/g' | awk '{ print $1 }')
  dir=$(mktemp -d "$build/needs.XXXXXX")
  dpkg-deb -x "$deb" "$dir"
  while IFS= read -r -d '' file; do
    file -b "$file" | grep -q '^ELF' || continue
    while read -r soname; do
      package=$(provider "$soname")
      if [ -z "$package" ] || ! grep -qx "$package" <<<"$depends"; then
        echo "packages.sh: ${deb##*/} does not depend on the package of $soname (${package:-none known})," \
          "which ${file#"$dir"} needs" >&2
        rm -rf "$dir"
        return 1
      fi
    done < <("$objdump" -p "$file" | awk '$1 == "NEEDED" { print $2 }')
  done < <(find "$dir" -type f -print0)
  rm -rf "$dir"
}
debs=()
for entry in "${expected[@]}"; do
  read -r -a fields <<<"$entry"
  name=${fields[0]}
  deb=$(compgen -G "$build/packages/${name}_*_$debarch.deb" || true)
  [ -f "$deb" ] || { echo "packages.sh: no package $name for $debarch" >&2; exit 1; }
  debs+=("$deb")
  echo "== ${deb##*/} ($(stat -c %s "$deb") bytes)"
  dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Multi-Arch Installed-Size
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$debarch" ] ||
    { echo "packages.sh: ${deb##*/} is not for $debarch" >&2; exit 1; }
  contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
  awk '{ print "   ", $0 }' <<<"$contents"
  for pattern in "${fields[@]:1}" "./usr/share/doc/$name/copyright" "./usr/share/doc/$name/changelog.gz"; do
    holds "$contents" "$pattern" || { echo "packages.sh: $name lacks $pattern" >&2; exit 1; }
  done
  while IFS= read -r file; do
    [[ $file != ./usr/lib/* || $file == "$lib"/* ]] ||
      { echo "packages.sh: $name has $file outside $lib" >&2; exit 1; }
  done <<<"$contents"
  needs_named "$deb"
done
# Programs that build against the library are pointed to that folder.
pc=$(dpkg-deb --fsys-tarfile "$(compgen -G "$build/packages/liborv-replay-dev_*_$debarch.deb")" |
  tar -xO "$lib/pkgconfig/orv_replay.pc")
grep -qxF "libdir=\${prefix}/lib/$multiarch" <<<"$pc" ||
  { echo "packages.sh: orv_replay.pc's libdir is not /usr/lib/$multiarch:" >&2; echo "$pc" >&2; exit 1; }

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
