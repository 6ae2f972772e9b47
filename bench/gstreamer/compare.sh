#!/usr/bin/env bash
# The GStreamer element against orvplay, side by side: 299.52 s of the
# 16-channel benchmark tune (39 plays of its 7.68 s) rendered to headerless
# 16-bit samples at 48000 Hz, by `orvplay -j 1 --raw --seconds 299.52 -o`
# (in order on one thread, as the element renders) and by
# `filesrc ! orvdec num-loops=38 ! filesink` with the element's default
# buffers, interleaved. Each extra SIZE runs the element with
# `output-buffer-size=SIZE` too. Prints each one's minimum and median wall
# time and its ratio to orvplay's; the goal is at most 1.15 for the
# default. The outputs must be the same bytes.
#
#   bench/gstreamer/compare.sh BUILD_DIR [RUNS] [SIZE]...
set -euo pipefail
build=${1:?build folder}
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
command -v gst-launch-1.0 >/dev/null || { echo "compare.sh: gst-launch-1.0 is not installed" >&2; exit 1; }
export GST_PLUGIN_PATH=$build/integrations/gstreamer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/replayer/bench_write_tune" orv16 "$work/busy.orv"

programs=(orvplay gst-default)
for s in "${sizes[@]}"; do programs+=("gst-$s"); done
run() {
  case "$1" in
    orvplay) "$build/tools/orvplay/orvplay" -j 1 -q -f --raw --seconds 299.52 -o "$work/$1.raw" "$work/busy.orv" ;;
    gst-default) gst-launch-1.0 -q filesrc location="$work/busy.orv" ! orvdec num-loops=38 ! \
                   filesink location="$work/$1.raw" ;;
    gst-*) gst-launch-1.0 -q filesrc location="$work/busy.orv" ! \
             orvdec num-loops=38 output-buffer-size="${1#gst-}" ! filesink location="$work/$1.raw" ;;
  esac >/dev/null 2>&1 </dev/null
}
. "$(dirname "$0")/../interleaved_runs.sh"
interleaved_runs "$runs"
for p in "${programs[@]:1}"; do
  cmp -s "$work/orvplay.raw" "$work/$p.raw" || { echo "compare.sh: $p wrote other bytes than orvplay" >&2; exit 1; }
done
python3 - "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "${programs[@]}" <<PY
import statistics, sys
runs, cores, load, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
times = {$(for p in "${programs[@]}"; do printf '"%s": [%s], ' "$p" "${times[$p]// /,}"; done)}
stat = {n: (min(t) / 1e6, statistics.median(t) / 1e6) for n, t in times.items()}
print(f"299.52 s of 16 channels to raw samples, {runs} interleaved runs on {cores} cores, load {load} (wall time, min / median):")
for n in names:
    print(f"  {n:<12} {stat[n][0]:7.3f} s / {stat[n][1]:7.3f} s")
o = stat['orvplay']
for n in names[1:]:
    print(f"  {n} takes {stat[n][0] / o[0]:.2f}x (min) / {stat[n][1] / o[1]:.2f}x (median) as long as orvplay")
PY
