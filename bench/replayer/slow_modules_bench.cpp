// Small modules built to make durations slow: 256 subsongs, 16 channels
// whose every row steers the course (speed, breaks, note delays), track
// lengths 1 to 64, speed multiplier 4, songs longer than the cap; and 253
// subsongs whose courses never meet, so that none shares work. Each is
// opened and measured as `orvplay --info` does (every subsong's duration);
// beside it, the sequencer ticked through its first subsongs as durations
// were measured before, scaled to all of them. The last line names the
// worst module; the goal is at most 2 s.
#include "modwriter.h"
#include "orv_player.h"
#include "orv_replay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using modwriter::Module;
using modwriter::Step;

constexpr uint32_t rate = 48000;
constexpr uint32_t ticked_subsongs = 2;

// 1000 positions of 16 channels playing the tracks in turn, all tracks
// alike, and 255 subsongs spread over the positions.
Module slow(uint8_t length, uint8_t multiplier, const std::function<Step(int track, int row)> &row)
{
    Module m;
    m.name = "slow";
    m.channels = 16;
    m.speedMultiplier = multiplier;
    m.trackLength = length;
    // As many tracks as the format's 64 KiB before the names leave room for.
    const int tracks = length > 16 ? 48 : 256;
    m.tracks.assign(static_cast<size_t>(tracks), modwriter::Track(length));
    for (int t = 1; t < tracks; ++t)
        for (int r = 0; r < length; ++r)
            m.tracks[static_cast<size_t>(t)][static_cast<size_t>(r)] = row(t, r);
    for (int p = 0; p < 1000; ++p) {
        modwriter::Position pos;
        for (int c = 0; c < 16; ++c)
            pos.track[static_cast<size_t>(c)] = static_cast<uint8_t>(1 + (p * 16 + c) % (tracks - 1));
        m.positions.push_back(pos);
    }
    for (int s = 1; s < 256; ++s)
        m.subsongs.push_back(static_cast<uint16_t>(s * 1000 / 256));
    modwriter::Instrument ins;
    ins.name = "i";
    ins.volume = 64;
    ins.waveLength = 3;
    ins.envelope = {1, 64, 4, 48, 8, 6, 0};
    ins.plistSpeed = 1;
    ins.plist = {modwriter::PListEntry{0, 2, false, {0, 0}, {0, 0}}};
    m.instruments = {ins};
    return m;
}

Step with(uint8_t fx, uint8_t param, uint8_t fxb = 0, uint8_t fxb_param = 0)
{
    return Step{25, 1, fx, param, fxb, fxb_param};
}

// Up to 253 subsongs that never meet: each takes a speed (and, with
// phases, a tick of the replay frame) that no other takes and comes into
// one long loop that never ends (positions 1 to 747, then back to 1).
// Speed and tick are part of every course state, so no scan comes to a
// state another passed and each follows its own course to its repeat or
// the cap. Without phases the speeds are 1 to 253; with them, a speed that
// keeps the loop to fewer ticks of the frame gives as many subsongs, so the
// speeds stay lower and the scans longer. Every other row plays the step
// given for its row and channel, from as many tracks as kinds (channel c
// plays kind c % kinds); each track past the first takes a subsong's.
Module apart(const std::function<Step(int row, int channel)> &busy, bool phases, int kinds)
{
    Module m = slow(64, 4, [](int, int) { return Step{}; });
    constexpr int ticks = 4, positions = 1000, loop_end = positions - 253;
    const size_t count = std::min<size_t>(252, 256 - 3 - (kinds - 1));
    // Speed and the frame's tick at which the loop is entered, for
    // subsongs 1 on. Subsong 0 plays position 0 at the first speed, 6, and
    // enters at tick 0.
    std::vector<std::pair<int, int>> starts;
    for (int speed = 1; starts.size() < count; ++speed) {
        const int entries = !phases ? 1 : speed % 4 == 0 ? 4 : speed % 2 == 0 ? 2 : 1;
        for (int e = 0; e < entries && starts.size() < count; ++e)
            if (speed != 6 || e != 0)
                starts.emplace_back(speed, e);
    }
    // Track 0 plays the busy step; 1 gives the target of a break (position
    // 1: a jump back that is no end); 2 goes back at its last row; 3 and on
    // start subsongs 1 on, just past the loop: a row at a speed that takes
    // the frame to the tick wanted, then the subsong's speed and the break.
    // Rows never played are left empty for the format's 64 KiB.
    m.tracks.assign(3 + starts.size() + kinds - 1, modwriter::Track(64));
    const auto kind = [&](int c) { return c % kinds == 0 ? 0 : 3 + starts.size() + c % kinds - 1; };
    for (int r = 0; r < 64; ++r) {
        m.tracks[0][static_cast<size_t>(r)] = m.tracks[2][static_cast<size_t>(r)] = busy(r, 0);
        for (int c = 1; c < kinds; ++c)
            m.tracks[kind(c)][static_cast<size_t>(r)] = busy(r, c);
    }
    m.tracks[1][1] = with(0x0, 0x01);
    m.tracks[2][63] = with(0xD, 0x00, 0x0, 0x01);
    for (size_t s = 0; s < starts.size(); ++s) {
        const auto [speed, entry] = starts[s];
        const int first = ((entry - speed) % ticks + ticks) % ticks;
        m.tracks[3 + s][0] = with(0xF, static_cast<uint8_t>(first == 0 ? ticks : first));
        m.tracks[3 + s][1] = with(0xF, static_cast<uint8_t>(speed), 0xD, 0x00);
    }
    modwriter::Position plain;
    for (int c = 0; c < 16; ++c)
        plain.track[static_cast<size_t>(c)] = static_cast<uint8_t>(kind(c));
    m.positions.assign(positions, plain);
    m.positions[loop_end].track[0] = 2;
    m.subsongs.clear();
    for (size_t s = 0; s < starts.size(); ++s) {
        modwriter::Position &pos = m.positions[loop_end + 1 + s];
        pos.track[0] = static_cast<uint8_t>(3 + s);
        pos.track[1] = 1;
        m.subsongs.push_back(static_cast<uint16_t>(loop_end + 1 + s));
    }
    return m;
}

const std::map<std::string, std::vector<uint8_t>> &modules()
{
    static const std::map<std::string, std::vector<uint8_t>> all = [] {
        std::map<std::string, Module> m;
        // Speed FF on every row: an hour of song is only 700 rows.
        m["speed_ff_length_1"] = slow(1, 1, [](int, int) { return with(0xF, 0xFF, 0xC, 0x40); });
        // Speed 1 at four ticks a frame: 64,000 rows a pass, each steering.
        m["speed_1_length_64"] = slow(64, 4, [](int, int) { return with(0xF, 0x01, 0x0, 0x00); });
        // A break on every row at speed 1: a new position every tick.
        m["break_every_row"] = slow(4, 4, [](int, int) { return with(0xF, 0x01, 0xD, 0x00); });
        // A note delay on every row of every channel at speed 3: every
        // tick of every row steps through the delays.
        m["note_delays"] = slow(64, 4, [](int, int) { return with(0xF, 0x03, 0xE, 0xD2); });
        // Subsongs that never meet: apart by speed, with a note delay that
        // does nothing (ED0) on every row; and apart by speed and tick,
        // with delays of 1 to 15 ticks, a different one in each channel
        // (a track each), which every speed above the delay takes, so that
        // the first 16 ticks of a row go one by one.
        m["speeds_apart"] = apart([](int, int) { return with(0xE, 0xD0); }, false, 1);
        m["speeds_ticks_apart_delays"] = apart(
            [](int r, int c) { return with(0xE, static_cast<uint8_t>(0xD1 + (r + c) % 15)); }, true, 16);
        std::map<std::string, std::vector<uint8_t>> bytes;
        for (const auto &[name, module] : m)
            bytes[name] = modwriter::write(module);
        return bytes;
    }();
    return all;
}

// Every subsong's duration, as --info asks for them.
void info(benchmark::State &state, const std::string &name)
{
    const std::vector<uint8_t> &bytes = modules().at(name);
    double hours = 0;
    for (auto _ : state) {
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), rate, 1, nullptr);
        hours = 0;
        for (uint32_t s = 0; s < orv_player_subsong_count(p); ++s) {
            orv_player_duration d;
            orv_player_get_duration(p, s, &d);
            hours += d.seconds / 3600;
        }
        orv_player_close(p);
    }
    state.counters["song_hours"] = hours;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The sequencer ticked through the first subsongs until their end or the
// cap, as every duration was measured before.
void ticked(benchmark::State &state, const std::string &name)
{
    const std::vector<uint8_t> &bytes = modules().at(name);
    orv_InitReplayer();
    orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), rate, 1);
    for (auto _ : state)
        for (uint32_t s = 0; s < ticked_subsongs; ++s) {
            orv_InitSubsong(ht, s);
            for (uint64_t f = 0; f < uint64_t{ORV_PLAYER_DURATION_CAP} * 50; ++f) {
                for (int t = 0; t < ht->ht_SpeedMultiplier; ++t)
                    orv_play_irq(ht);
                if (ht->ht_SongEndReached && !(ht->ht_PatternBreak && ht->ht_Tempo != 0))
                    break;
            }
        }
    state.counters["subsongs"] = ht->ht_SubsongNr + 1;
    orv_FreeTune(ht);
}

class Summary : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    for (const auto &[name, bytes] : modules()) {
        benchmark::RegisterBenchmark(("info/" + name).c_str(), info, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("ticked/" + name).c_str(), ticked, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    std::string worst;
    for (const auto &[name, bytes] : modules()) {
        const auto now = summary.seconds.find("info/" + name);
        const auto before = summary.seconds.find("ticked/" + name);
        if (now == summary.seconds.end() || before == summary.seconds.end())
            continue;
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), rate, 1, nullptr);
        const uint32_t subsongs = orv_player_subsong_count(p);
        orv_player_close(p);
        const double all_ticked = before->second * subsongs / ticked_subsongs;
        std::printf("%-26s durations of %u subsongs %8.3f s; ticked through the sequencer about %7.1f s\n",
                    name.c_str(), subsongs, now->second, all_ticked);
        if (worst.empty() || now->second > summary.seconds["info/" + worst])
            worst = name;
    }
    if (!worst.empty())
        std::printf("worst: %s, %.3f s (goal: at most 2 s)\n", worst.c_str(),
                    summary.seconds["info/" + worst]);
    benchmark::Shutdown();
    return 0;
}
