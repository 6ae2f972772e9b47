// Seeking against rendering, in one run: rendering 10 minutes of the 8-channel
// benchmark tune, a first seek far into it (repeating forever, so that it
// lasts 24 hours), and repeat seeks into the stretch a first seek replayed.
// The last line prints the worst repeat seek beside the render and their
// ratio; the goal is a ratio of at most 1.
#include "bench_tunes.h"
#include "modwriter.h"
#include "orv_player.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t rate = 48000;

const std::vector<uint8_t> &tune()
{
    static const std::vector<uint8_t> bytes = modwriter::write(bench::busy_tune("orv8"));
    return bytes;
}

orv_player *open_forever()
{
    const std::vector<uint8_t> &bytes = tune();
    orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), rate, 2, nullptr);
    orv_player_set_repeat(p, ORV_PLAYER_FOREVER);
    return p;
}

void render_10_minutes(benchmark::State &state)
{
    std::vector<int16_t> buf(2 * 16384);
    for (auto _ : state) {
        state.PauseTiming();
        orv_player *p = open_forever();
        state.ResumeTiming();
        const size_t frames = size_t{600} * rate;
        for (size_t done = 0; done < frames;)
            done += orv_player_render(p, buf.data(), std::min<size_t>(16384, frames - done));
        benchmark::DoNotOptimize(buf.data());
        state.PauseTiming();
        orv_player_close(p);
        state.ResumeTiming();
    }
}

void first_seek(benchmark::State &state)
{
    const auto seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        orv_player *p = open_forever();
        state.ResumeTiming();
        orv_player_seek(p, seconds);
        state.PauseTiming();
        orv_player_close(p);
        state.ResumeTiming();
    }
}

// Seeks to 96 times spread over the 24 hours, after a first seek to the
// end; the worst of them is the figure of the goal.
void repeat_seek(benchmark::State &state)
{
    orv_player *p = open_forever();
    orv_player_seek(p, 86400);
    double worst = 0;
    for (auto _ : state) {
        for (int i = 1; i <= 96; ++i) {
            const auto start = std::chrono::steady_clock::now();
            orv_player_seek(p, 86400.0 * i / 97 + 0.37 * i);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
    }
    state.counters["worst_s"] = worst;
    state.counters["seeks"] = benchmark::Counter(96, benchmark::Counter::kIsIterationInvariantRate);
    orv_player_close(p);
}

BENCHMARK(render_10_minutes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(first_seek)->Arg(3600)->Arg(86400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(repeat_seek)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the figures the summary needs while printing as usual.
class Summary : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000;
            if (run.counters.count("worst_s"))
                worst = run.counters.at("worst_s");
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    double worst = 0;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    const auto render = summary.seconds.find("render_10_minutes/iterations:3");
    if (render != summary.seconds.end() && summary.worst > 0)
        std::printf("worst repeat seek %.4f s, render of 10 minutes %.4f s: the seek takes %.3f times as "
                    "long\n",
                    summary.worst, render->second, summary.worst / render->second);
    benchmark::Shutdown();
    return 0;
}
