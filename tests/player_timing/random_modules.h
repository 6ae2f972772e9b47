// Modules made at random from a seed, for tests that compare the player
// with the sequencer or with itself over many songs.
#pragma once

#include <cstdint>

#include "modwriter.h"

namespace songs
{

// Courses full of jumps, breaks, speed changes and note delays, played by
// one plain instrument.
modwriter::Module random_module(uint32_t seed);

// The same courses played by several instruments that use every wave
// (noise, squares and filters swept), ring modulation, vibrato, slides and
// performance lists of their own.
modwriter::Module sounding_module(uint32_t seed);

} // namespace songs
