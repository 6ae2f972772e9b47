// Per-tick traces of the song fixtures: after every tick, a 16-bit hash of
// the song's fields of the orvtrace lines (position, row, speed, wait) and
// one of each played voice's own fields. Recorded traces live in
// traces/<fixture>.trace; two traces part at the first tick, and there at
// the song or the first voice, where the replayer's state differs.
#pragma once

#include "song_test_support.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace songs
{

// Seconds of song a trace covers, as the render checksums do.
constexpr int trace_seconds = 60;

struct Trace {
    size_t voices = 0;
    std::vector<uint16_t> hashes; // per tick: the song's hash, then each voice's

    size_t ticks() const { return hashes.size() / (voices + 1); }
    uint16_t at(size_t tick, int column) const { return hashes[tick * (voices + 1) + column]; }
    bool operator==(const Trace &) const = default;
};

// Plays subsong 0 tick by tick without mixing, for the seconds a trace
// covers, and hands the tune to `after` after each tick until it returns
// false. False when the fixture does not load.
bool play_ticks(const Fixture &f, const std::function<bool(int64_t tick, const orv_tune &ht)> &after);

// The trace of play_ticks.
Trace trace_hashes(const Fixture &f);

// The committed text form: a comment line, then a line per tick: its
// number, the song's hash, and the voices' hashes in a row, in hex.
std::string format_trace(const std::string &name, const Trace &trace);
// Null when the text is not in that form.
std::optional<Trace> parse_trace(const std::string &text);

// Where two traces of as many voices part: a tick, and there the song's
// fields (voice -1) or the first voice that differs. A tick one of them
// lacks counts as different, at the song. Null when they are equal.
struct Parting {
    size_t tick;
    int voice;
    bool operator==(const Parting &) const = default;
};
std::optional<Parting> first_difference(const Trace &recorded, const Trace &now);

} // namespace songs
