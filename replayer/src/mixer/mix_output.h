// The mixer's last stage: summed samples to 16-bit output.
#pragma once

#include "mix_voice.h"

#include <cstdint>

namespace orv::mix
{

// Writes left[k] and right[k] for k < n, times gain and shifted down by 8,
// saturated to 16 bits, to buf1 and buf2 with bufmod bytes between samples.
// The vector versions (up to widest) take interleaved stereo frames,
// buf2 = buf1 + 2 and bufmod 4; other layouts are written one by one.
void write_output(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *buf1,
                  int8_t *buf2, int32_t bufmod, kernel widest);

} // namespace orv::mix
