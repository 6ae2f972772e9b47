// Widths given for a 128-sample wave, scaled down to a voice's wave length.
#pragma once

#include <algorithm>

#include "orv_replay.h"

namespace orv
{

// Wave length codes above 5 have no wave; they scale like the longest one
// so the shift count never goes negative.
constexpr int32_t scale_to_wave_length(int32_t width, uint16_t wave_length)
{
    return width >> (5 - std::min<int32_t>(wave_length, 5));
}

} // namespace orv
