#!/usr/bin/env bash
# Measures what the running intro costs: the CPU time (user + system) of
# Kelvra and of the X server it draws to, together, over a stretch of steady
# play in a private Xvfb. The X server counts because a way of presenting can
# move work from the program into the server. See docs/intro-cpu.md.
#
#   scripts/intro-cpu.sh [--build DIR] [--seconds S] [--settle S]
#
# --build DIR   the build folder whose Kelvra is measured (default build;
#               build-classic is the one of scripts/test.sh --classic-sdl)
# --seconds S   length of the measurement (default 20)
# --settle S    time from the window's showing to the start (default 5)
#
# ALSA's default PCM names a sound card that does not exist, so the intro runs
# silent, paced at 50 pictures a second by its own timer, and never reaches a
# real sound card. Everything else of the caller's environment is passed on:
# SDL_RENDER_DRIVER=opengl scripts/intro-cpu.sh shows what a setting costs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seconds=20
settle=5
while [ $# -gt 0 ]; do
  case "$1" in
  --build) build=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  --settle) settle=$2; shift 2 ;;
  *)
    sed -n '7,12p' "$0" >&2
    exit 2
    ;;
  esac
done
program="$build/intro/Kelvra"
[ -x "$program" ] || {
  echo "$0: no $program; build first (scripts/test.sh)" >&2
  exit 2
}

work=$(mktemp -d /tmp/kelvra-cpu.XXXXXX)
xvfb_pid=
kelvra_pid=
finish() {
  [ -z "$kelvra_pid" ] || kill "$kelvra_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Xvfb writes its display number once it takes connections.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || {
  echo "$0: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}

printf 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' >"$work/asound.conf"
DISPLAY=$display ALSA_CONFIG_PATH="$work/asound.conf" "$program" >"$work/out.txt" 2>&1 &
kelvra_pid=$!
for _ in $(seq 300); do
  DISPLAY=$display xwininfo -name "Kelvra v1.0 - Intro by Vandrel" >/dev/null 2>&1 && break
  kill -0 "$kelvra_pid" 2>/dev/null || break
  sleep 0.1
done
DISPLAY=$display xwininfo -name "Kelvra v1.0 - Intro by Vandrel" >/dev/null 2>&1 || {
  echo "$0: the intro showed no window: $(cat "$work/out.txt")" >&2
  exit 1
}
sleep "$settle"

# utime + stime of all its threads, in clock ticks (fields 14 and 15; the
# name in field 2 is cut off first, as it may hold spaces).
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
k0=$(ticks "$kelvra_pid")
x0=$(ticks "$xvfb_pid")
t0=$(date +%s.%N)
sleep "$seconds"
k1=$(ticks "$kelvra_pid")
x1=$(ticks "$xvfb_pid")
t1=$(date +%s.%N)
kill -0 "$kelvra_pid" 2>/dev/null || {
  echo "$0: the intro ended during the measurement: $(cat "$work/out.txt")" >&2
  exit 1
}

sdl=$(ldd "$program" | awk '/libSDL-1\.2/ { print $3 }')
sdl=$(readlink -f "$sdl")
awk -v k=$((k1 - k0)) -v x=$((x1 - x0)) -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" -v sdl="$sdl" '
BEGIN {
  s = t1 - t0
  printf "SDL 1.2: %s\n", sdl
  printf "over %.1f s: Kelvra %.1f %% + Xvfb %.1f %% = %.1f %% of a core\n", s,
         100 * k / hz / s, 100 * x / hz / s, 100 * (k + x) / hz / s
}'
