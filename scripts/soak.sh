#!/usr/bin/env bash
# Plays the intro on a sound sink with a real-time clock and reports how it
# kept time: pictures per second, buffers per second, underruns, latency.
# The figures are for people to read; the script never judges them (the
# tests assert nothing against the wall clock).
#
#   scripts/soak.sh [--seconds S] [--busy] [--build DIR]
#   scripts/soak.sh --long        # 600 s with every core busy
#
# --seconds S   how long the intro plays (default 20)
# --busy        one busy loop (yes > /dev/null) per core while it plays
# --build DIR   the build folder with the intro (default build; built if needed)
#
# The sink is a private PulseAudio null sink (48000 Hz, as fast as a sound
# card), reached through ALSA's pulse plugin; the window is on a private
# Xvfb. Exit status 0 when it measured, 2 when it could not.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
busy=0
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --busy) busy=1 ;;
    --long) seconds=600; busy=1 ;;
    --build) build=$2; shift ;;
    *) echo "usage: scripts/soak.sh [--seconds S] [--busy] [--long] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

fail() { echo "soak: $*" >&2; exit 2; }

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DKELVRA_WERROR=ON >/dev/null
cmake --build "$build" -j "${KELVRA_JOBS:-$(nproc)}" --target Kelvra kelvra_picture_counter >/dev/null ||
  fail "the intro does not build"
program=$(realpath "$build/intro/Kelvra")
counter=$(realpath "$build/tests/audio_stream/libkelvra_picture_counter.so")

T=$(mktemp -d /tmp/kelvra-soak.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

# A private X server on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$T/display" >"$T/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q . "$T/display" 2>/dev/null && break; sleep 0.1; done
display=:$(head -n1 "$T/display")
[ "$display" != ":" ] || fail "Xvfb did not start: $(cat "$T/xvfb.log")"

# A private sound server with one null sink; its debug log names underruns.
mkdir -p "$T/run"
socket=$T/pulse.socket
HOME=$T XDG_RUNTIME_DIR=$T/run PULSE_RUNTIME_PATH=$T/run \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=stderr --log-level=debug \
  -L "module-null-sink sink_name=soak rate=48000 format=s16le channels=2 norewinds=1" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" >/dev/null 2>"$T/pulse.log" &
pids+=($!)
export PULSE_SERVER=unix:$socket
for _ in $(seq 300); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(tail -3 "$T/pulse.log")"
printf 'pcm.!default { type pulse server "unix:%s" }\nctl.!default { type pulse server "unix:%s" }\n' \
  "$socket" "$socket" >"$T/.asoundrc"

loads=0
if [ "$busy" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    yes >/dev/null &
    pids+=($!)
    loads=$((loads + 1))
  done
fi

# Job control: the intro gets a process group of its own and SIGINT at its
# default, as from a terminal.
set -m
env HOME="$T" DISPLAY="$display" KELVRA_AUDIO_STATS=1 LD_PRELOAD="$counter" \
  "$program" >"$T/out.txt" 2>"$T/err.txt" &
intro=$!
pids+=("$intro")
set +m
sleep "$seconds"
kill -0 "$intro" 2>/dev/null || fail "the intro ended early: $(tail -3 "$T/err.txt")"
server_underruns=$(grep -cE '(Implicit|Actual) underrun of' "$T/pulse.log" || true)
kill -INT "$intro"
for _ in $(seq 300); do kill -0 "$intro" 2>/dev/null || break; sleep 0.1; done
kill -0 "$intro" 2>/dev/null && fail "the intro did not end on Ctrl-C"

stats=$(grep '^audio: writes' "$T/err.txt" || true)
shown=$(grep '^pictures ' "$T/err.txt" || true)
[ -n "$stats" ] && [ -n "$shown" ] || fail "no figures from the intro: $(tail -3 "$T/err.txt")"
# audio: writes W, underruns U, period P, buffer B, rate R/s over O s, latency mean M ms (...) max X ms
read -r writes underruns rate latency_mean latency_max < <(echo "$stats" |
  sed -E 's/^audio: writes ([0-9]+), underruns ([0-9]+),.* rate ([0-9.]+)\/s .* latency mean ([0-9.]+) ms .* max ([0-9.]+) ms.*/\1 \2 \3 \4 \5/')
# pictures N over S s, ...
read -r pictures over < <(echo "$shown" | sed -E 's/^pictures ([0-9]+) over ([0-9.]+) s.*/\1 \2/')
picture_rate=$(awk -v n="$pictures" -v s="$over" 'BEGIN { printf "%.3f", (s > 0 ? (n - 1) / s : 0) }')

echo "soak: ${seconds} s on a real-time sink (PulseAudio null sink), ${loads} busy loops beside it"
echo "  pictures:  $pictures over $over s = $picture_rate/s"
echo "  buffers:   $writes finished, $rate/s on the audio clock"
echo "  underruns: $underruns counted by the device, $server_underruns logged by the sound server"
echo "  latency:   mean $latency_mean ms, max $latency_max ms (a write's wait in the device plus ALSA's lead)"
echo "summary: seconds=$seconds busy_loops=$loads pictures_per_s=$picture_rate buffers_per_s=$rate" \
  "underruns=$underruns server_underruns=$server_underruns latency_mean_ms=$latency_mean latency_max_ms=$latency_max"
