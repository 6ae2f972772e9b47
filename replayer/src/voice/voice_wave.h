// How a voice's wave length code and filter position pick bytes inside the
// waveform memory, shared by the per-tick update and the audio setup.
#pragma once

#include "orv_voice.h"

namespace orv
{

// Only codes 0..5 have waves; an instrument's 3-bit field can carry 6 or 7,
// which play as the longest wave so nothing outside a wave is touched.
constexpr int longest_wave_code = 5;
constexpr int voice_loop_bytes = 640;

inline int wave_length_code(const orv_voice *voice)
{
    return voice->vc_WaveLength > longest_wave_code ? longest_wave_code : voice->vc_WaveLength;
}

// A position outside 1..63 (only 0 occurs: a square width set before any
// instrument started) plays the unfiltered set instead of reading before the
// start of the waveform memory.
inline int filter_wave_set(const orv_voice *voice)
{
    const int pos = voice->vc_FilterPos;
    return (pos < 1 || pos > WAVE_SET_COUNT) ? UNFILTERED_SET : pos - 1;
}

} // namespace orv
