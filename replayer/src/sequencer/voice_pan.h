// Pan position and the two mixer gains that must always follow it.
#pragma once

#include "orv_mixer.h"

namespace orv
{

inline void set_voice_pan(orv_voice *voice, uint32_t pan)
{
    voice->vc_Pan = pan;
    voice->vc_PanMultLeft = panning_left[pan & 0xFF];
    voice->vc_PanMultRight = panning_right[pan & 0xFF];
}

// A parameter byte read as a signed offset from the centre: 0x80 is full
// left, 0x00 the centre, 0x7F full right.
constexpr uint32_t pan_from_signed_byte(int32_t param)
{
    return static_cast<uint32_t>(static_cast<int8_t>(param) + 128);
}

} // namespace orv
