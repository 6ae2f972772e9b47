/*
 * orv_mixer.h - the mixer (replayer/src/mixer): a tick's share of sample
 * frames from every voice, or the same advance without samples, and the
 * pan gain tables.
 */
#ifndef ORV_MIXER_H
#define ORV_MIXER_H

#include "orv_replay.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One tick's share: samples sample frames. */
void orv_mixchunk(orv_tune *ht, uint32_t samples, int8_t *buf1, int8_t *buf2, int32_t bufmod);
/* What orv_mixchunk leaves in the tune, without making samples: the
 * voices' wave positions advanced arithmetically. */
void orv_skipchunk(orv_tune *ht, uint32_t samples);

extern uint32_t panning_left[256];
extern uint32_t panning_right[256];
void orv_GenPanningTables(void);

#ifdef __cplusplus
}
#endif

#endif
