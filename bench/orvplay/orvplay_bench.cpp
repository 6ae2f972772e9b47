// How many times faster than realtime orvplay renders the 16-channel
// benchmark tune to WAV, as a user runs it, and the player library alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_tunes.h"
#include "orv_player.h"

// Measures one generated tune along two paths: the orvplay program, spawned as a child that reads
// a temporary file and writes a WAV, and the player library called in this process. A third
// benchmark times opening the tune and asking for its duration, without rendering. The tune's
// bytes are built on first use and shared by all three, and both rendering benchmarks report
// x_realtime for 300 seconds of audio per iteration.
extern char **environ;

namespace
{

constexpr double rendered_seconds = 300;

const std::vector<uint8_t> &tune_bytes()
{
    static const std::vector<uint8_t> bytes = modwriter::write(bench::busy_tune("orv16"));
    return bytes;
}

std::string tune_file()
{
    // Written on the first call only. The process id in the name keeps concurrent runs apart.
    static const std::string path = [] {
        const std::string p = "/tmp/orvplay_bench_" + std::to_string(getpid()) + ".orv";
        FILE *f = std::fopen(p.c_str(), "wb");
        std::fwrite(tune_bytes().data(), 1, tune_bytes().size(), f);
        std::fclose(f);
        // atexit takes a plain function pointer, so the lambda can't capture p and builds the path
        // again.
        std::atexit([] { std::remove(("/tmp/orvplay_bench_" + std::to_string(getpid()) + ".orv").c_str()); });
        return p;
    }();
    return path;
}

void OrvplayRenderToWav(benchmark::State &state)
{
    const std::string in = tune_file(), out = in + ".wav";
    const std::string seconds = std::to_string(rendered_seconds);
    std::vector<std::string> args = {ORVPLAY_PATH, "-q", "--seconds", seconds, "-o", out, in};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // posix_spawn needs a null at the end of the array. The pointers lead into the strings of
    // args, which must stay unchanged while argv is in use.
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("orvplay failed");
            break;
        }
    }
    std::remove(out.c_str());
    // kIsRate divides by elapsed time, which UseRealTime makes wall-clock time, since the work
    // happens in the child. Ten iterations in 6 s give 3000 / 6 = 500.
    state.counters["x_realtime"] = benchmark::Counter(
        rendered_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OrvplayRenderToWav)->UseRealTime()->Unit(benchmark::kMillisecond);

void PlayerRender(benchmark::State &state)
{
    const std::vector<uint8_t> &bytes = tune_bytes();
    std::vector<int16_t> buf(2 * 16384);
    // 300 * 48000 = 14,400,000 frames; with full blocks that takes 879 calls, the last asking for
    // 14,848.
    const size_t frames = static_cast<size_t>(rendered_seconds * 48000);
    for (auto _ : state) {
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 2, nullptr);
        orv_player_set_repeat(p, ORV_PLAYER_FOREVER);
        for (size_t done = 0; done < frames;)
            done += orv_player_render(p, buf.data(), std::min<size_t>(16384, frames - done));
        benchmark::DoNotOptimize(buf.data());
        orv_player_close(p);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        rendered_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PlayerRender)->UseRealTime()->Unit(benchmark::kMillisecond);

void Duration(benchmark::State &state)
{
    const std::vector<uint8_t> &bytes = tune_bytes();
    for (auto _ : state) {
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 2, nullptr);
        orv_player_duration d;
        orv_player_get_duration(p, 0, &d);
        benchmark::DoNotOptimize(d);
        orv_player_close(p);
    }
}
BENCHMARK(Duration)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
