// The loaders with the sink their words go to (null: standard output, as
// orv_LoadTune and orv_LoadTuneMemory have it).
#pragma once

#include <cstdint>

#include "load_report.h"
#include "orv_loaders.h"
#include "orv_replay.h"

namespace orv_load
{

// The whole file in a new AllocVec buffer of length bytes, or null after
// reporting why not.
uint8_t *read_file(const char *name, uint32_t &length, const Sink *sink);

// Loads a copy of length bytes at data, dispatching on the first four.
orv_tune *load_memory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo,
                      const Sink *sink);

// Each takes buf (from AllocVec) over and releases it on every path.
orv_tune *load_buffer(uint8_t *buf, uint32_t length, uint32_t freq, uint32_t defstereo, const Sink *sink);
orv_tune *load_orv(uint8_t *buf, uint32_t buflen, uint32_t freq, const Sink *sink);
orv_tune *load_ahx(uint8_t *buf, uint32_t buflen, uint32_t defstereo, uint32_t freq, const Sink *sink);

} // namespace orv_load
