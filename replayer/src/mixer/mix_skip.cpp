// Replay without mixing: the voices' wave positions advanced as a mix would
// leave them, with no sample made. Seeks replay this way, and a render that
// follows plays exactly what a render from the start would.
#include "mix_voice.h"
#include "orv_mixer.h"

#include <algorithm>

namespace
{

// Where a mix of n samples leaves a position: the kernels wrap it into the
// loop first and stop one step past the last read.
uint32_t advanced(uint32_t pos, uint32_t delta, uint32_t n)
{
    return orv::mix::position_after(orv::mix::wrap(pos), delta, n);
}

} // namespace

extern "C" {

void orv_skipchunk(orv_tune *ht, uint32_t samples)
{
    if (samples == 0)
        return;
    const uint32_t chans = std::min<uint32_t>(ht->ht_Channels, ORV_VOICES);
    for (uint32_t i = 0; i < chans; ++i) {
        orv_voice &vc = ht->ht_Voices[i];
        vc.vc_SamplePos = advanced(vc.vc_SamplePos, vc.vc_Delta, samples);
        // Without a ring source the mixer leaves the ring position alone.
        if (vc.vc_RingMixSource)
            vc.vc_RingSamplePos = advanced(vc.vc_RingSamplePos, vc.vc_RingDelta, samples);
    }
}
}
