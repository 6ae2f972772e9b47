#!/usr/bin/env bash
# The intro and the module player as web pages.
#   scripts/web.sh build               builds them with Emscripten into build-web/site
#   scripts/web.sh serve [--port N]    serves build-web/site on 127.0.0.1 (default port 8000)
#   scripts/web.sh test [--seconds S]  builds them and runs the browser tests in Chromium, the
#                                      intro for S seconds of music (default 60; 600 for a soak);
#                                      the native build must exist (scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-web
usage() {
  echo "usage: scripts/web.sh build | serve [--port N] | test [--seconds S]" >&2
  exit 2
}

# Installs the Debian packages given that are missing.
setup() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_pages() {
  setup emscripten node-acorn
  # Optimised links run a JS optimiser that needs Debian's acorn module.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  emcmake cmake -S web -B "$build" >/dev/null
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
  echo "Built: $build/site (scripts/web.sh serve to open it)"
}

case "${1:-}" in
build)
  [ $# -eq 1 ] || usage
  build_pages
  ;;
test)
  shift
  seconds=60
  while [ $# -gt 0 ]; do
    case "$1" in
    --seconds)
      [ $# -ge 2 ] || usage
      seconds=$2
      shift 2
      ;;
    *) usage ;;
    esac
  done
  [ -d build ] || { echo "No native build: scripts/test.sh first" >&2; exit 1; }
  build_pages
  setup chromium pulseaudio pulseaudio-utils
  command -v npm >/dev/null || setup npm
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  # Configured again, so a build made before node was installed finds it now.
  cmake -S . -B build >/dev/null
  cmake --build build -j "${JOBS:-$(nproc)}" --target kelvra_picture_dump decode_frames render_fixtures Kelvra orvplay orvasm
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  KELVRA_WEB_SECONDS=$seconds ctest --test-dir build -R '^web_(browser|player|embed|wasm_exactness|wasm_exactness_portable)$' --output-on-failure | tee "$log"
  # Here every part was installed: a skip is a failure, not a pass.
  if grep -q 'Skipped' "$log"; then
    echo "web.sh: the browser tests did not run" >&2
    exit 1
  fi
  ;;
serve)
  shift
  port=8000
  while [ $# -gt 0 ]; do
    case "$1" in
    --port)
      [ $# -ge 2 ] || usage
      port=$2
      shift 2
      ;;
    *) usage ;;
    esac
  done
  [ -f "$build/site/index.html" ] || { echo "Nothing built yet: scripts/web.sh build" >&2; exit 1; }
  exec node web/serve.mjs "$build/site" "$port"
  ;;
*) usage ;;
esac
