// orv_DecodeFrame on tunes in which every voice sounds, reported as times
// realtime: seconds of audio rendered per second of processor time; also
// with the mixer held to the narrower kernels, as other processors run it.
#include "bench_tunes.h"
#include "mix_voice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void decode_frames(benchmark::State &state, const char *tune,
                   orv::mix::kernel widest = orv::mix::kernel::avx2)
{
    if (orv::mix::widest_kernel() < widest) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    orv::mix::limit_kernels(widest);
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
    orv::mix::limit_kernels(orv::mix::kernel::avx512);
}

BENCHMARK_CAPTURE(decode_frames, ahx_4_channels, "ahx4");
BENCHMARK_CAPTURE(decode_frames, orv_8_channels, "orv8");
BENCHMARK_CAPTURE(decode_frames, orv_16_channels, "orv16");
BENCHMARK_CAPTURE(decode_frames, ahx_4_channels_avx512, "ahx4", orv::mix::kernel::avx512);
BENCHMARK_CAPTURE(decode_frames, orv_16_channels_avx512, "orv16", orv::mix::kernel::avx512);
BENCHMARK_CAPTURE(decode_frames, ahx_4_channels_sse2, "ahx4", orv::mix::kernel::sse2);
BENCHMARK_CAPTURE(decode_frames, orv_16_channels_sse2, "orv16", orv::mix::kernel::sse2);
BENCHMARK_CAPTURE(decode_frames, ahx_4_channels_portable, "ahx4", orv::mix::kernel::portable);
BENCHMARK_CAPTURE(decode_frames, orv_16_channels_portable, "orv16", orv::mix::kernel::portable);

} // namespace

BENCHMARK_MAIN();
