// The sizing walk of both module formats: where each section lies and
// whether the file holds it, before anything is allocated. The loaders
// refuse a module on its findings, and the player's check reports them.
#pragma once

#include <cstdint>

#include "load_common.h"
#include "orv_player.h"

namespace orv_load
{

// The two formats' fixed sizes.
constexpr uint32_t OrvHeaderSize = 16;
constexpr uint32_t OrvEntrySize = 5; // bytes of a performance-list entry
constexpr uint8_t OrvEmptyStep = 63; // a one-byte step: no note, no effect
constexpr uint32_t AhxHeaderSize = 14;
constexpr uint32_t AhxEntrySize = 4;
constexpr uint32_t AhxStepSize = 3;
constexpr uint32_t AhxChannels = 4;

// A reason code of orv_player.h (ORV_CHECK_...) and the number it names.
struct Finding {
    int reason;
    uint32_t value;
};

struct Layout {
    Header header;
    Counts counts;
    uint64_t positionsAt;
};

// The header of each format, which the walk has checked is there.
Header orv_header(const File &file);
Header ahx_header(const File &file);

// ORV_FORMAT_... from the four-byte tag, whatever its version.
int probe(const uint8_t *data, uint32_t length);

// Whether the loaders read this version of a format.
bool supported_version(int format, uint8_t version);

// The walks; a limit breach (positions, track length, instruments) is
// found last, after every structural fault.
Finding measure_orv(const File &file, Layout &layout);
Finding measure_ahx(const File &file, Layout &layout);

// True for the findings the limits check reports with its counts line.
bool is_limit(const Finding &finding);

// The whole check of a module in memory: size, tag, version, walk.
Finding check_module(const uint8_t *data, uint64_t length);

} // namespace orv_load
