// The whole-song fixtures: small tunes written out as module descriptions,
// between them running every step effect, performance-list command, waveform,
// wave length and speed multiplier the replayer knows (command_coverage_test
// checks the commands).
#pragma once

#include "modwriter.h"

#include <vector>

namespace songs
{

struct Fixture {
    const char *name;
    modwriter::Module (*build)();
};

modwriter::Module ahx_tour(); // AHX, 4 channels: effects, sweeps, hard cuts, jumps
modwriter::Module ring_16();  // ORV 1, 16 channels at double speed: ring modulation, panning, EF1
modwriter::Module
short_loop(); // ORV 0, 8 channels at four ticks a frame: short tracks, breaks, a jump, wave lengths
modwriter::Module flow_rows(); // ORV 1, 4 channels at three ticks a frame: the rows that steer the course

const std::vector<Fixture> &all_fixtures();

} // namespace songs
