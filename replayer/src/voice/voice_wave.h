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

// The noise generator's next state: every tick a noise voice takes its
// start in the noise wave from the state, then moves it on.
inline uint32_t next_noise_state(uint32_t state)
{
    state += 0x222B98;
    // The right shift fills with the sign bit; this is not a rotation.
    const uint32_t mixed = static_cast<uint32_t>(static_cast<int32_t>(state) >> 8) | (state << 24);
    return ((mixed + 0xBEFF3) ^ 0x4B) - 0x1A4F;
}

} // namespace orv
