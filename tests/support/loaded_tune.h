// What a loader leaves in a tune besides the module's own data: the output
// rate, the waveform pointers, the stereo tables and the gain. The tunes
// the replayer's tests build by hand start from it, as loaded ones do.
#pragma once

#include "orv_replay.h"

namespace tunes
{

// Builds the process-wide tables once, then sets up `ht` (zero-filled, as
// the loaders allocate it) for `channels` voices at 48000 Hz, one tick a
// replay frame, 64-row tracks, format version 1 and stereo index `stereo`.
inline void as_loaded(orv_tune &ht, uint16_t channels = 4, int32_t stereo = 2)
{
    static const bool tables_built = (orv_InitReplayer(), true);
    (void)tables_built;
    ht.ht_Frequency = 48000;
    ht.ht_FreqF = 48000.0;
    int8_t *unfiltered = waves + UNFILTERED_SET * WAVE_SET_SIZE;
    ht.ht_WaveformTab[0] = unfiltered + SET_TRIANGLES;
    ht.ht_WaveformTab[1] = unfiltered + SET_SAWTOOTHS;
    ht.ht_WaveformTab[3] = unfiltered + SET_WHITENOISE;
    ht.ht_SpeedMultiplier = 1;
    ht.ht_TrackLength = 64;
    ht.ht_Channels = channels;
    ht.ht_defstereo = stereo;
    ht.ht_defpanleft = stereopan_left[stereo];
    ht.ht_defpanright = stereopan_right[stereo];
    ht.ht_mixgain = 256;
    ht.ht_Version = 1;
}

} // namespace tunes
