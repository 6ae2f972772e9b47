/*
 * orv_loaders.h - the loaders (replayer/src/loaders): module bytes into a
 * tune, and the stereo tables a tune's pans start from.
 */
#ifndef ORV_LOADERS_H
#define ORV_LOADERS_H

#include "orv_replay.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modules longer than this (files or bytes in memory) are refused unread,
 * with "Invalid file.", so a huge file cannot take all memory. */
enum { ORV_MAX_MODULE_SIZE = 4 << 20 };

/* orv_LoadTune for a module already in memory: the bytes are copied (the
 * caller keeps data) and loaded exactly as a file's would be. */
orv_tune *orv_LoadTuneMemory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo);
/* Takes ownership of buf (from AllocVec) and releases it on every path. */
orv_tune *orv_load_ahx(uint8_t *buf, uint32_t buflen, uint32_t defstereo, uint32_t freq);

extern int32_t stereopan_left[5];
extern int32_t stereopan_right[5];
/* Mix gain in percent of an AHX tune, by stereo separation index. */
extern int32_t defgain[5];

#ifdef __cplusplus
}
#endif

#endif
