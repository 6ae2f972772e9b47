// Seeking against rendering, in one run: rendering 10 minutes of the 8-channel
// benchmark tune, a first seek far into it (repeating forever, so that it
// lasts 24 hours), and repeat seeks into the stretch a first seek replayed.
// The last line but the table prints the worst repeat seek beside the render
// and their ratio; the goal is a ratio of at most 1.
//
// Then, for every song fixture, benchmark tune and the intro's tune, each
// repeating forever: the first seek to 24 hours (the least of three), the
// snapshots' memory after it and the worst of 96 repeat seeks across the 24
// hours. Goals: first seeks of at most 20 ms, snapshots of at most 4 MB.
#include "bench_tunes.h"
#include "modwriter.h"
#include "player_internal.h"
#include "song_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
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

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The snapshots' memory, with the table of rows' first beginnings.
size_t snapshot_bytes(const orv_player *p)
{
    size_t bytes = p->snapshots.first_begin.capacity() * sizeof(uint32_t);
    for (const orv::Snapshot &s : p->snapshots.kept)
        bytes += sizeof s + s.voices.capacity() * sizeof(s.voices[0]);
    return bytes;
}

struct SongSeeks {
    double first = 1e9, worst_repeat = 0;
    size_t snapshots = 0;
};

SongSeeks measure_song(const std::vector<uint8_t> &bytes)
{
    SongSeeks m;
    for (int run = 0; run < 3; ++run) {
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), rate, 2, nullptr);
        orv_player_set_repeat(p, ORV_PLAYER_FOREVER);
        const auto start = std::chrono::steady_clock::now();
        orv_player_seek(p, 86400);
        m.first = std::min(m.first, seconds_since(start));
        m.snapshots = snapshot_bytes(p);
        if (run == 0)
            for (int i = 1; i <= 96; ++i) {
                const auto at = std::chrono::steady_clock::now();
                orv_player_seek(p, 86400.0 * i / 97 + 0.37 * i);
                m.worst_repeat = std::max(m.worst_repeat, seconds_since(at));
            }
        orv_player_close(p);
    }
    return m;
}

void report_songs(const char *intro_tune)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> songs;
    for (const songs::Fixture &f : songs::all_fixtures())
        songs.emplace_back(f.name, modwriter::write(f.build()));
    for (const char *name : {"ahx4", "orv8", "orv16"})
        songs.emplace_back(name, modwriter::write(bench::busy_tune(name)));
    std::ifstream file(intro_tune, std::ios::binary);
    if (file)
        songs.emplace_back("ORV.Miravela", std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {}));
    std::printf("%-16s %14s %14s %18s\n", "song", "first seek s", "snapshots KB", "worst repeat s");
    double first = 0, worst = 0;
    size_t most = 0;
    for (const auto &[name, bytes] : songs) {
        const SongSeeks m = measure_song(bytes);
        std::printf("%-16s %14.4f %14.1f %18.5f\n", name.c_str(), m.first, m.snapshots / 1024.0,
                    m.worst_repeat);
        first = std::max(first, m.first);
        worst = std::max(worst, m.worst_repeat);
        most = std::max(most, m.snapshots);
    }
    std::printf("slowest first seek to 24 h %.4f s (goal 0.020), most snapshot memory %.2f MB (goal 4), "
                "worst repeat seek %.5f s\n",
                first, most / 1048576.0, worst);
}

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
    report_songs(KELVRA_INTRO_TUNE);
    benchmark::Shutdown();
    return 0;
}
