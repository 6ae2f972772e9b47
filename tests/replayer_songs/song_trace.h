// Per-tick traces of the song fixtures: after every tick, a 16-bit hash of
// the numbers orvtrace prints for that tick. Recorded traces live in
// traces/<fixture>.trace; two traces part at the first tick where the
// replayer's state differs.
#pragma once

#include "song_test_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace songs
{

// Seconds of song a trace covers, as the render checksums do.
constexpr int trace_seconds = 60;

// One orvtrace line: the tick, the song's position, row, tempo and wait,
// then the voice's number and its state.
std::vector<int64_t> trace_fields(int64_t tick, const orv_tune &ht, int voice);

// Plays subsong 0 tick by tick without mixing, one hash per tick.
std::vector<uint16_t> trace_hashes(const Fixture &f);

// The committed text form: a comment line, then lines of the first tick's
// number and the hashes of up to 32 ticks in hex.
std::string format_trace(const std::string &name, const std::vector<uint16_t> &hashes);
// Null when the text is not in that form.
std::optional<std::vector<uint16_t>> parse_trace(const std::string &text);

// Index of the first tick where the two traces differ (a tick one of them
// lacks counts as different); null when they are equal.
std::optional<size_t> first_difference(const std::vector<uint16_t> &recorded,
                                       const std::vector<uint16_t> &now);

} // namespace songs
