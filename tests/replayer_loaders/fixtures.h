// Modules for the loader tests, loading with captured output, and the
// check that a loaded tune holds exactly what a module describes.
#pragma once

#include "modwriter.h"
#include "orv_replay.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TuneDeleter {
    void operator()(orv_tune *ht) const { orv_FreeTune(ht); }
};
using Tune = std::unique_ptr<orv_tune, TuneDeleter>;

struct Loaded {
    Tune tune;
    std::string output; // what the loader printed
};

Loaded load_memory(const std::vector<uint8_t> &bytes, uint32_t freq = 48000, uint32_t defstereo = 1);
Loaded load_file(const std::string &path, uint32_t freq = 48000, uint32_t defstereo = 1);

// Every bit field set to a value that tells its bits apart from its
// neighbours': a 7-channel ORV module with 564 positions, 5 tracks of 37
// steps, 3 instruments (one without entries) and 4 subsongs.
modwriter::Module distinctive_orv();
// The same for AHX: 951 positions, 6 tracks of 29 steps, track 0 omitted.
modwriter::Module distinctive_ahx();

// A small valid module: one position, one 4-step track, one instrument.
modwriter::Module small(modwriter::Format format);

// Checks every song-data field of ht against m (values the model holds
// as written), including that nothing outside the loaded data was set.
void expect_tune_matches(const modwriter::Module &m, const orv_tune *ht);

// The size of the tune block the module needs.
size_t block_size(const modwriter::Module &m);
