#!/usr/bin/env bash
# orvplay -o against openmpt123 and xmp, side by side: the 16-channel
# benchmark tune to WAV with orvplay, and a 16-channel MOD of the same
# length and note density (made here) with the two peers, nearest-sample
# interpolation and 48000 Hz 16-bit output for all. The programs run
# interleaved, RUNS times each; it prints each one's minimum and median wall
# time and how many times as long the others take as orvplay.
# Usage: bench/orvplay/compare.sh BUILD_DIR [RUNS] [OLD_ORVPLAY]
# OLD_ORVPLAY, an earlier orvplay binary, joins the runs for a before/after.
set -euo pipefail
build=${1:?build folder}
runs=${2:-5}
old=${3:-}
seconds=300
for p in openmpt123 xmp python3; do
  command -v "$p" >/dev/null || { echo "compare.sh: $p is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/replayer/bench_write_tune" orv16 "$work/busy.orv"
# The benchmark tune's shape: every voice sounds all the time, a new note on
# each channel every four rows, six ticks a row at 50 ticks a second.
python3 - "$work/busy.mod" "$seconds" <<'PY'
import struct, sys
out, seconds = sys.argv[1], int(sys.argv[2])
channels, rows_per_pattern = 16, 64
rows = seconds * 50 // 6  # 0.12 s a row
patterns = -(-rows // rows_per_pattern)
periods = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
# Five looped waves, as the tune's five instruments: saw, square, triangle,
# noise-like and a longer saw.
waves = [
    bytes((i * 8) & 0xFF for i in range(32)),
    bytes(0x60 if i < 16 else 0xA0 for i in range(32)),
    bytes((i * 16 if i < 8 else (16 - i) * 16 if i < 24 else (i - 32) * 16) & 0xFF for i in range(32)),
    bytes((i * 73 + 41) * 197 & 0xFF for i in range(256)),
    bytes((i * 4) & 0xFF for i in range(64)),
]
head = b'busy'.ljust(20, b'\0')
for n in range(31):
    if n < len(waves):
        w = waves[n]
        head += b'wave'.ljust(22, b'\0') + struct.pack('>HBBHH', len(w) // 2, 0, 64, 0, len(w) // 2)
    else:
        head += bytes(22) + struct.pack('>HBBHH', 0, 0, 0, 0, 1)
head += bytes([patterns, 127]) + bytes(range(patterns)).ljust(128, b'\0') + b'16CH'
body = bytearray()
for p in range(patterns):
    for r in range(rows_per_pattern):
        row = p * rows_per_pattern + r
        for c in range(channels):
            cell = [0, 0, 0, 0]
            if row % 4 == 0:
                ins = 1 + (c + row // 64) % 5
                period = periods[(7 * (ins - 1) + 2 * (row // 4 % 4) + (c % 3) * 5) % 36]
                cell = [(ins & 0xF0) | (period >> 8), period & 0xFF, (ins & 0x0F) << 4, 0]
            if row == rows - 1 and c == 0:
                cell[2] |= 0x0B  # the song ends here
                cell[3] = 0
            body += bytes(cell)
open(out, 'wb').write(head + bytes(body) + b''.join(waves))
PY

programs=(orvplay openmpt123 xmp)
[ -n "$old" ] && programs+=(old-orvplay)
run() {
  # Each writes a new file: orvplay replaces one only with --force.
  rm -f "$work/out.wav"
  case "$1" in
    orvplay) "$build/tools/orvplay/orvplay" -q -f --seconds "$seconds" -o "$work/out.wav" "$work/busy.orv" ;;
    old-orvplay) "$old" -q -f --seconds "$seconds" -o "$work/out.wav" "$work/busy.orv" ;;
    openmpt123) openmpt123 -q --batch --filter 1 --samplerate 48000 --no-float --dither 0 --force \
                  -o "$work/out.wav" "$work/busy.mod" ;;
    xmp) xmp -q -f 48000 -b 16 -i nearest -o "$work/out.wav" "$work/busy.mod" ;;
  esac >/dev/null 2>&1 </dev/null
}
. "$(dirname "$0")/../interleaved_runs.sh"
interleaved_runs "$runs"
python3 - "$runs" "$seconds" "${programs[@]}" <<PY
import statistics, sys
runs, seconds, names = sys.argv[1], sys.argv[2], sys.argv[3:]
times = {$(for p in "${programs[@]}"; do printf '"%s": [%s], ' "$p" "${times[$p]// /,}"; done)}
stat = {n: (min(t) / 1e6, statistics.median(t) / 1e6) for n, t in times.items()}
print(f"{seconds} s of 16 channels to WAV, {runs} interleaved runs (wall time, min / median):")
for n in names:
    print(f"  {n:<12} {stat[n][0]:7.3f} s / {stat[n][1]:7.3f} s")
o = stat['orvplay']
for n in names[1:]:
    print(f"  {n} takes {stat[n][0] / o[0]:.2f}x (min) / {stat[n][1] / o[1]:.2f}x (median) as long as orvplay")
PY
