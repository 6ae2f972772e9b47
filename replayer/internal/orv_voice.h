/*
 * orv_voice.h - the voice (replayer/src/voice): the per-tick update, the
 * performance-list commands it runs, the audio set-up for the mixer, and
 * the waveform and pitch tables.
 */
#ifndef ORV_VOICE_H
#define ORV_VOICE_H

#include "orv_replay.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The voice's per-tick update (not a replay frame). */
void orv_process_frame(orv_tune *ht, orv_voice *voice);
void orv_set_audio(orv_voice *voice, double freqf);
/* What orv_set_audio renders into a voice's buffer: the 640 bytes of the
 * loop of the given length code from source, or of noise copied from it. */
void orv_fill_voice_buffer(int8_t *buffer, const int8_t *source, int code, bool noise);
/* orv_set_audio but for the buffers' bytes: every other field as it leaves
 * them, and which buffers it would have filled (ORV_FILL_ bits), for a
 * replay that fills them only before they are read. */
enum { ORV_FILL_VOICE = 1, ORV_FILL_RING = 2 };
uint32_t orv_set_audio_unfilled(orv_voice *voice, double freqf);

/* One command of a performance-list entry, reported to the command hook
 * (orv_sequencer.h) as ORV_IN_PLIST. */
void orv_plist_command_parse(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);
/* The places (ORV_IN_PLIST or 0) the list-command table gives a command. */
uint32_t orv_plist_command_passes(int32_t FX);

extern int8_t waves[WAVES_SIZE];
extern const int16_t vib_tab[64];
extern const uint16_t period_tab[61];
extern const uint8_t Offsets[6];

void orv_GenSawtooth(int8_t *buf, uint32_t len);
void orv_GenTriangle(int8_t *buf, uint32_t len);
void orv_GenSquare(int8_t *buf);
void orv_GenWhiteNoise(int8_t *buf, uint32_t len);
void orv_GenFilterWaves(const int8_t *buf, int8_t *lowbuf, int8_t *highbuf);

#ifdef __cplusplus
}
#endif

#endif
