#!/usr/bin/env bash
# Installs the Debian packages Kelvra needs to build, run and test.
#   scripts/setup.sh [--windows]
# Packages already present are left alone; apt-get runs through sudo when
# we are not root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev alsa-utils libasound2-plugins
  xvfb x11-utils xdotool libx11-dev libxdamage-dev
  pulseaudio pulseaudio-utils
  valgrind clang libclang-rt-14-dev lld clang-format
  zlib1g-dev
  sox
  attr util-linux python3
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-base-apps
  lintian
)
# The maintained SDL 1.2 is sdl12-compat; the classic libsdl1.2-dev works too,
# so accept whichever is installed.
if ! dpkg-query -W -f='${Status}' libsdl1.2-dev 2>/dev/null | grep -q 'install ok installed'; then
  packages+=(libsdl1.2-compat-dev)
fi
# --windows: also what scripts/windows.sh needs, the mingw-w64 cross
# compiler and wine; googletest's sources come with libgtest-dev.
if [ "${1:-}" = --windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest libz-mingw-w64-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
