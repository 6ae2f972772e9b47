// One replay frame (1/50 second): the speed multiplier's ticks, each mixed
// into its own stretch of the output.
#include "orv_mixer.h"
#include "orv_replay.h"
#include "orv_sequencer.h"

extern "C" {

void orv_DecodeFrame(orv_tune *ht, int8_t *buf1, int8_t *buf2, int32_t bufmod)
{
    const uint32_t loops = ht->ht_SpeedMultiplier;
    const uint32_t samples = ht->ht_Frequency / 50 / loops;
    for (uint32_t i = 0; i < loops; ++i) {
        orv_play_irq(ht);
        orv_mixchunk(ht, samples, buf1, buf2, bufmod);
        // Stretches are laid out for interleaved 4-byte stereo frames.
        buf1 += samples * 4;
        buf2 += samples * 4;
    }
}
}
