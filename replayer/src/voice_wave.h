// How a voice's wave length code and filter position pick bytes inside the
// waveform memory, shared by the frame processing and the audio setup.
#ifndef KELVRA_VOICE_WAVE_H
#define KELVRA_VOICE_WAVE_H

#include "orv_replay.h"

namespace voice_wave
{

// Only codes 0..5 have waves; an instrument's 3-bit field can carry 6 or 7,
// which play as the longest wave so nothing outside a wave is touched.
constexpr int max_length_code = 5;
constexpr int buffer_bytes = 640;

inline int length_code(const orv_voice *voice)
{
    return voice->vc_WaveLength > max_length_code ? max_length_code : voice->vc_WaveLength;
}

// A position outside 1..63 (only 0 occurs: a square width set before any
// instrument started) plays the unfiltered set instead of reading before the
// start of the waveform memory.
inline int filter_set(const orv_voice *voice)
{
    const int pos = voice->vc_FilterPos;
    return (pos < 1 || pos > WAVE_SET_COUNT) ? UNFILTERED_SET : pos - 1;
}

} // namespace voice_wave

#endif
