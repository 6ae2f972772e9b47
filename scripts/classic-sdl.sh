#!/usr/bin/env bash
# Unpacks Debian's classic SDL 1.2 (libsdl1.2debian and libsdl1.2-dev) into
# a private folder, so that a second build can use it while the system keeps
# the sdl12-compat it has: the two packages conflict. Installs the classic
# library's run-time dependencies system-wide when they are missing (they do
# not conflict with anything). Prints the prefix to give CMake as
# CMAKE_PREFIX_PATH, where pkg-config then finds it.
#
#   scripts/classic-sdl.sh DIR
#
# The build that finds SDL there links it by its full path and runs with it
# through the run path CMake gives the build tree; nothing else needs to be set.
set -euo pipefail
[ $# -eq 1 ] || {
  echo "usage: $0 DIR" >&2
  exit 2
}
dir=$(realpath -m "$1")
pc_file() { find "$dir/usr/lib" -name sdl.pc -path '*/pkgconfig/*' 2>/dev/null | head -n 1; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

if [ -z "$(pc_file)" ]; then
  rm -rf "$dir.download"
  mkdir -p "$dir.download"
  # apt-get download warns that it runs unsandboxed as root; that is harmless.
  (cd "$dir.download" && apt-get download -q libsdl1.2debian libsdl1.2-dev 2>&1 | grep -v unsandboxed) >&2 || true
  for deb in "$dir.download"/libsdl1.2debian_*.deb "$dir.download"/libsdl1.2-dev_*.deb; do
    [ -f "$deb" ] || {
      echo "$0: could not download $(basename "$deb")" >&2
      exit 1
    }
  done
  rm -rf "$dir"
  for deb in "$dir.download"/*.deb; do
    dpkg-deb -x "$deb" "$dir"
  done
  rm -rf "$dir.download"
  sed -i "s|^prefix=.*|prefix=$dir/usr|" "$(pc_file)"
fi

# The run-time dependencies of the classic library, as its package names them.
mapfile -t needed < <(apt-cache depends libsdl1.2debian | sed -n 's/^ *Depends: \([^<]*\)$/\1/p' | grep -v '^libc6$')
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
echo "$dir/usr"
