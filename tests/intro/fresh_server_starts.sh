#!/usr/bin/env bash
# Starts the intro again and again, each time on a new Xvfb that has no
# other client, as a user's bare X server has: no start may fail to open
# the display. Such a server resets when its last client leaves and drops
# connections while it does, which is what a start must get through.
#
#   fresh_server_starts.sh PROGRAM SOURCE_DIR STARTS
set -euo pipefail
program=$1 source_dir=$2 starts=$3
caption="Kelvra v1.0 - Intro by Vandrel"
work=$(mktemp -d /tmp/kelvra-starts.XXXXXX)
xvfb= intro=
finish() {
  [ -z "$intro" ] || kill "$intro" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
# No sound card: the intro runs silent on its timer.
echo 'pcm.!default { type hw card 99 }' >"$work/.asoundrc"
# SDL unloads the X11 and D-Bus libraries it loaded when it quits, so what
# they keep until exit shows as leaks no suppression can name; the intro's
# own shutdown is leak-checked in the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

failed=0
for n in $(seq "$starts"); do
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "start $n: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  display=:$(cat "$work/display")
  (cd "$source_dir" && HOME=$work DISPLAY=$display exec "$program") >"$work/out" 2>&1 &
  intro=$!
  shown=0
  for _ in $(seq 400); do
    kill -0 "$intro" 2>/dev/null || break
    if DISPLAY=$display xwininfo -name "$caption" >/dev/null 2>&1; then shown=1; break; fi
    sleep 0.05
  done
  if [ "$shown" = 1 ]; then
    kill -INT "$intro"
    status=0
    wait "$intro" || status=$?
    [ "$status" = 0 ] || { echo "start $n: exit status $status after Ctrl-C: $(cat "$work/out")"; failed=$((failed + 1)); }
  else
    kill "$intro" 2>/dev/null || true
    wait "$intro" 2>/dev/null || true
    echo "start $n on $display showed no window: $(cat "$work/out")"
    failed=$((failed + 1))
  fi
  intro=
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
echo "$failed of $starts starts failed"
[ "$failed" = 0 ]
