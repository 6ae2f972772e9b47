#!/usr/bin/env bash
# Builds the replayer and the thread tests alone with ThreadSanitizer (in
# its own build folder) and runs them: concurrent opens, the first open of
# each kind while a player of the other kind renders, and orvplay rendering
# a file on four threads.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
cmake -S . -B "$build" -DKELVRA_WERROR=ON -DKELVRA_REQUIRE_ALL=ON -DKELVRA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_C_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target player_threads_test first_open_race_test orvplay
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$build/tests/player_threads/player_threads_test" 20
for kind in memory file; do
  "$build/tests/player_threads/first_open_race_test" "$kind"
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/tools/orvplay/orvplay" -q -j 4 --samplerate 8000 --seconds 100 -o "$out/split.wav" music/ORV.Miravela
