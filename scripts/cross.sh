#!/usr/bin/env bash
# Builds the replayer library, orvplay, orvasm, orvdump and orvtrace for
# another Debian architecture with Debian's cross compiler, and runs their
# tests under qemu-user.
#
#   scripts/cross.sh ARCH [--build-only | --prepare-only] [ctest arguments...]
#   scripts/cross.sh ARCH --prepare-only --into DIR [PACKAGE...]
#   scripts/cross.sh ARCH ARCH...
#
# ARCH is arm64, armhf, i386, ppc64el, s390x or mips64el; the build goes to
# build-cross-ARCH/ (toolchain files in cmake/cross/). --prepare-only stops
# once the packages are there; with --into, they go to DIR/root and DIR/debs
# (DIR relative to the repository), with the target's PACKAGEs besides
# (scripts/packages.sh --arch builds there). Given several ARCHs, their
# packages are prepared one after another (apt takes one at a time), then they
# build and test side by side, each into build-cross-ARCH/cross.log, sharing
# KELVRA_JOBS. The intro is left out (it needs SDL and a display, and its
# tests run natively). What the tests need of the target (GoogleTest, zlib,
# ALSA) is the target's own Debian packages: the architecture is added to
# dpkg's list so that apt knows them, and they are unpacked into
# build-cross-ARCH/root rather than installed, as multiarch packages must
# match the host's versions, which the target's archive does not always have
# (bookworm's security updates stop at ppc64el).
#
# KELVRA_JOBS sets the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ] && [ "${2#-}" = "$2" ]; then
  archs=("$@")
  for a in "${archs[@]}"; do
    "$0" "$a" --prepare-only
  done
  each=$((${KELVRA_JOBS:-$(nproc)} / $#))
  [ "$each" -ge 1 ] || each=1
  pids=()
  for a in "${archs[@]}"; do
    KELVRA_JOBS=$each "$0" "$a" >"build-cross-$a/cross.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for i in "${!archs[@]}"; do
    a=${archs[$i]}
    if wait "${pids[$i]}"; then
      echo "cross.sh $a: $(grep -h 'tests passed' "build-cross-$a/cross.log")"
    else
      status=1
      echo "cross.sh $a: FAILED (build-cross-$a/cross.log):" >&2
      tail -n 40 "build-cross-$a/cross.log" >&2
    fi
  done
  exit "$status"
fi

arch=${1:-}
case "$arch" in
arm64) prefix=aarch64-linux-gnu multiarch=aarch64-linux-gnu qemu=qemu-aarch64 ;;
armhf) prefix=arm-linux-gnueabihf multiarch=arm-linux-gnueabihf qemu=qemu-arm ;;
i386) prefix=i686-linux-gnu multiarch=i386-linux-gnu qemu=qemu-i386 ;;
ppc64el) prefix=powerpc64le-linux-gnu multiarch=powerpc64le-linux-gnu qemu=qemu-ppc64le ;;
s390x) prefix=s390x-linux-gnu multiarch=s390x-linux-gnu qemu=qemu-s390x ;;
mips64el) prefix=mips64el-linux-gnuabi64 multiarch=mips64el-linux-gnuabi64 qemu=qemu-mips64el ;;
*)
  echo "usage: scripts/cross.sh arm64|armhf|i386|ppc64el|s390x|mips64el [--build-only | --prepare-only] [ctest arguments...]" >&2
  exit 2
  ;;
esac
shift
build_only=0 prepare_only=0
case "${1:-}" in
--build-only) build_only=1 && shift ;;
--prepare-only) prepare_only=1 && shift ;;
esac
build=build-cross-$arch
# The target's side, unpacked once per set of versions.
target_packages=(libgtest-dev zlib1g zlib1g-dev libasound2 libasound2-dev)
if [ "$prepare_only" = 1 ] && [ "${1:-}" = --into ] && [ $# -ge 2 ]; then
  build=$2
  shift 2
  target_packages+=("$@")
fi
root=$PWD/$build/root
jobs=${KELVRA_JOBS:-$(nproc)}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# The build machine's side: the cross compiler, qemu and what the build runs.
host_packages=("g++-$prefix" "binutils-$prefix" qemu-user cmake make pkg-config)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt update -qq
  apt install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  "${sudo[@]}" dpkg --add-architecture "$arch"
  apt update -qq
fi
versions() {
  apt-cache policy "${target_packages[@]/%/:$arch}" | awk '/^[^ ]/ {p = $1} /Candidate:/ {print p, $2}'
}
wanted=$(versions)
if echo "$wanted" | grep -q '(none)'; then
  apt update -qq
  wanted=$(versions)
fi
if [ ! -f "$root/.versions" ] || [ "$(cat "$root/.versions")" != "$wanted" ]; then
  rm -rf "$root" "$build/debs"
  mkdir -p "$root" "$build/debs"
  (cd "$build/debs" && apt-get download -qq "${target_packages[@]/%/:$arch}")
  for deb in "$build"/debs/*.deb; do
    dpkg-deb -x "$deb" "$root"
  done
  # One library folder, as merged-/usr systems have it (zlib's is /lib), and
  # the packages' absolute links pointed into the folder.
  if [ -d "$root/lib" ]; then
    cp -a "$root/lib/." "$root/usr/lib/"
    rm -rf "$root/lib"
  fi
  while IFS= read -r -d '' link; do
    to=$(readlink "$link")
    case "$to" in
    /lib/*) ln -sfn "$root/usr$to" "$link" ;;
    /*) ln -sfn "$root$to" "$link" ;;
    esac
  done < <(find "$root" -type l -print0)
  # qemu runs the programs with this folder in front of the machine's files.
  # The C and C++ runtime is the cross compiler's, in both folders the loader
  # looks in first, and the loader has no cache, so that no other copy of the
  # target's C library (installed through multiarch) mixes with it. ALSA's
  # folder of added configuration is empty, as the build machine's names
  # plugins of its own architecture.
  # (The loader itself is in /lib64 on some, as for ppc64el.)
  mkdir -p "$root/lib/$multiarch" "$root/etc/alsa/conf.d"
  for dir in "/usr/$prefix"/lib*; do
    mkdir -p "$root/${dir##*/}"
    ln -s "$dir"/* "$root/${dir##*/}/"
  done
  ln -s "/usr/$prefix/lib"/* "$root/lib/$multiarch/"
  : >"$root/etc/ld.so.cache"
  echo "$wanted" >"$root/.versions"
fi
[ "$prepare_only" = 1 ] && exit 0

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross/$arch.cmake" -DKELVRA_CROSS_ROOT="$root" \
  -DKELVRA_INTRO=OFF -DKELVRA_BENCHMARKS=OFF -DKELVRA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
[ "$build_only" = 1 ] && exit 0
# Left to the native suite: the install test builds programs against the
# installed library and runs them itself, and the tune's spectrum (TuneMix)
# is a property of the tune's bytes, checked bit for bit here by the song
# tests, that takes minutes under qemu. The sound server cases play through
# ALSA's PulseAudio plugin, which the target's unpacked packages lack. The
# output cases that root runs as another user need that user to reach qemu's
# target root in this build (a clone in /root is closed to it); the rule
# they check is the same code on every processor.
skip='^(Install|TuneMix|OrvplaySoundServer)\.|^OutputCases\.(owner|sticky_folder|unwritable_folder_ctrl_c)$'
# Under qemu-i386 (7.2), once a signal handler has returned on the main
# thread, pthread_join of a thread still running fails with EDEADLK (a
# dozen lines of C show it), so orvplay's join of its key reader throws and
# it aborts (status 134) after a caught Ctrl-C or Ctrl-Z in a terminal; the
# other architectures run these tests.
[ "$arch" = i386 ] && skip="$skip|^OrvplayTerminal\.(EverySignalThatEndsThePlayerGivesTheTerminalBack|KeysActAgainAfterCtrlZAndFg)\$"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1800 -E "$skip" "$@"
# 32-bit x86 and ARM choose their vector kernel at run time. The suite ran
# on a processor that has it (SSE2, NEON); on Debian's baseline processor,
# without it, the mixer takes the portable kernel, to the same samples.
case "$arch" in
i386) baseline=pentium3 ;;
armhf) baseline=cortex-r5f ;;
*) exit 0 ;;
esac
for test in replayer_mixer/replayer_mixer_test "replayer_songs/replayer_songs_test --gtest_filter=*SongRender*"; do
  # shellcheck disable=SC2086 # the test and its filter
  "$qemu" -cpu "$baseline" -L "$root" "$build"/tests/$test >/dev/null ||
    { echo "cross.sh: tests/$test fails on a $baseline processor" >&2; exit 1; }
done
