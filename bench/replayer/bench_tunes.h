// The tunes the replayer benchmarks play: every voice sounds all the time,
// with filter and square sweeps, noise and (ORV only) ring modulation.
#pragma once

#include "modwriter.h"
#include "orv_replay.h"

#include <string>

namespace bench
{

// "ahx4", "orv8" or "orv16".
modwriter::Module busy_tune(const std::string &name);

// Loads it at 48000 Hz, ready to play subsong 0; never null.
orv_tune *load_busy_tune(const std::string &name);

} // namespace bench
