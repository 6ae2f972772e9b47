// orv_DecodeFrame on tunes in which every voice sounds, reported as times
// realtime: seconds of audio rendered per second of processor time.
#include "bench_tunes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void decode_frames(benchmark::State &state, const char *tune)
{
    orv_tune *ht = bench::load_busy_tune(tune);
    std::vector<int16_t> frame(2 * 960);
    auto *buf = reinterpret_cast<int8_t *>(frame.data());
    for (auto _ : state) {
        orv_DecodeFrame(ht, buf, buf + 2, 4);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // One frame is 1/50 second of audio.
    state.counters["x_realtime"] = benchmark::Counter(0.02, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["voices"] = ht->ht_Channels;
    orv_FreeTune(ht);
}

BENCHMARK_CAPTURE(decode_frames, ahx_4_channels, "ahx4");
BENCHMARK_CAPTURE(decode_frames, orv_8_channels, "orv8");
BENCHMARK_CAPTURE(decode_frames, orv_16_channels, "orv16");

} // namespace

BENCHMARK_MAIN();
