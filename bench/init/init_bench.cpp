// Start-up cost of building the waveform and panning tables.
#include <benchmark/benchmark.h>

#include "orv_replay.h"

// Times two table builds that work on the same global waves array: the whole initialisation, also
// reported as bytes per second over WAVES_SIZE, and the filter step alone.
static void InitReplayer(benchmark::State &state)
{
    for (auto _ : state) {
        orv_InitReplayer();
        benchmark::DoNotOptimize(waves);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * WAVES_SIZE);
}
BENCHMARK(InitReplayer)->Unit(benchmark::kMillisecond);

static void FilterBanks(benchmark::State &state)
{
    // Run once, outside the timing, so waves is filled before filtering.
    orv_InitReplayer();
    for (auto _ : state) {
        orv_GenFilterWaves(waves + UNFILTERED_SET * WAVE_SET_SIZE, waves, waves + HIGHPASS_BANK);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FilterBanks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
