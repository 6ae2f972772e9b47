# Sourced by the side-by-side comparisons: runs each of "${programs[@]}"
# through the caller's run function, interleaved, RUNS times, and gathers
# each one's wall times in microseconds in times[NAME] ("t1 t2 ...").
#   interleaved_runs RUNS
declare -A times
interleaved_runs() {
  local k p t0 t1
  for ((k = 0; k < $1; ++k)); do
    for p in "${programs[@]}"; do
      t0=$(date +%s%N)
      run "$p" || { echo "compare.sh: $p failed" >&2; exit 1; }
      t1=$(date +%s%N)
      times[$p]+="$(((t1 - t0) / 1000)) "
    done
  done
}
