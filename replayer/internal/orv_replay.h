/*
 * orv_replay.h - the ORV/AHX module replayer.
 *
 * Plain records and free functions with C linkage. A tune is one block
 * returned by a loader and released by orv_FreeTune; the waveform and
 * panning tables are process-wide and built once by orv_InitReplayer.
 *
 * Units: a note is an index 1..60 into period_tab (0 = none); its period
 * (a larger period is a lower pitch) is clamped to 113..3424; volumes run
 * 0..64; pan positions 0..255 (128 = centre); buffer positions and steps are
 * 16.16 fixed point.
 *
 * Time, in one vocabulary (docs/architecture.md):
 *   tick          one orv_play_irq call, 1/(50 x ht_SpeedMultiplier) s.
 *   replay frame  one orv_DecodeFrame call: 1/50 s, ht_SpeedMultiplier
 *                 ticks.
 *   per-tick update  what a voice does once a tick (orv_process_frame).
 *   sample frame  one left and one right output sample.
 * Names kept from the tune model that say "frame" count ticks:
 * ht_StepWaitFrames, the envelope's aFrames..rFrames, ins_HardCutReleaseFrames
 * and vc_HardCutReleaseF; orv_process_frame is the voice's per-tick update
 * and orv_DecodeFrame makes one replay frame.
 *
 * In-tree programs use this header; programs elsewhere use orv_player.h,
 * the only one installed.
 */
#ifndef ORV_REPLAY_H
#define ORV_REPLAY_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- layout constants of the waveform memory ---- */
enum {
    WAVE_SET_SIZE = 6520,
    WAVE_SET_COUNT = 63,
    WAVES_SIZE = WAVE_SET_SIZE * WAVE_SET_COUNT, /* 410760 */
    UNFILTERED_SET = 31,
    HIGHPASS_BANK = 208640,
    SET_TRIANGLES = 0,
    SET_SAWTOOTHS = 252,
    SET_SQUARES = 504,
    SET_WHITENOISE = 4600,
    WHITENOISE_LEN = 1920,
    ORV_VOICES = 16,
    ORV_MAX_TRACKS = 256,
    ORV_MAX_STEPS = 64,
    ORV_VOICE_BUFFER_SIZE = 2568
};

/* ---- tune model ---- */

typedef struct orv_envelope {
    int16_t aFrames;
    int16_t aVolume;
    int16_t dFrames;
    int16_t dVolume;
    int16_t sFrames;
    int16_t rFrames;
    int16_t rVolume;
    int16_t pad;
} orv_envelope;

typedef struct orv_plsentry {
    uint8_t ple_Note;
    uint8_t ple_Waveform;
    int16_t ple_Fixed;
    int8_t ple_FX[2];
    int8_t ple_FXParam[2];
} orv_plsentry;

typedef struct orv_plist {
    int16_t pls_Speed;
    int16_t pls_Length;
    orv_plsentry *pls_Entries;
} orv_plist;

typedef struct orv_instrument {
    char ins_Name[128];
    uint8_t ins_Volume;
    uint8_t ins_WaveLength;
    uint8_t ins_FilterLowerLimit;
    uint8_t ins_FilterUpperLimit;
    uint8_t ins_FilterSpeed;
    uint8_t ins_SquareLowerLimit;
    uint8_t ins_SquareUpperLimit;
    uint8_t ins_SquareSpeed;
    uint8_t ins_VibratoDelay;
    uint8_t ins_VibratoSpeed;
    uint8_t ins_VibratoDepth;
    uint8_t ins_HardCutRelease;
    uint8_t ins_HardCutReleaseFrames;
    orv_envelope ins_Envelope;
    orv_plist ins_PList;
} orv_instrument;

typedef struct orv_position {
    uint8_t pos_Track[16];
    int8_t pos_Transpose[16];
} orv_position;

typedef struct orv_step {
    uint8_t stp_Note;
    uint8_t stp_Instrument;
    uint8_t stp_FX;
    uint8_t stp_FXParam;
    uint8_t stp_FXb;
    uint8_t stp_FXbParam;
} orv_step;

/* ---- voice state ---- */

typedef struct orv_voice {
    int16_t vc_Track;
    int16_t vc_NextTrack;
    int16_t vc_Transpose;
    int16_t vc_NextTranspose;
    int16_t vc_OverrideTranspose; /* 1000 = no override */
    int32_t vc_ADSRVolume;        /* volume x 256 */
    orv_envelope vc_ADSR;         /* ticks left and per-tick deltas */
    orv_instrument *vc_Instrument;
    uint32_t vc_SamplePos;
    uint32_t vc_Delta;
    uint16_t vc_InstrPeriod;
    uint16_t vc_TrackPeriod;
    uint16_t vc_VibratoPeriod; /* used as signed */
    uint16_t vc_WaveLength;
    int16_t vc_NoteMaxVolume;
    uint16_t vc_PerfSubVolume;
    uint8_t vc_NewWaveform;
    uint8_t vc_Waveform;
    uint8_t vc_PlantPeriod;
    uint8_t vc_VoiceVolume;
    uint8_t vc_PlantSquare;
    uint8_t vc_IgnoreSquare;
    uint8_t vc_FixedNote;
    int16_t vc_VolumeSlideUp;
    int16_t vc_VolumeSlideDown;
    int16_t vc_HardCut;
    uint8_t vc_HardCutRelease;
    int16_t vc_HardCutReleaseF;
    uint8_t vc_PeriodSlideOn;
    int16_t vc_PeriodSlideSpeed;
    int16_t vc_PeriodSlidePeriod;
    int16_t vc_PeriodSlideLimit;
    int16_t vc_PeriodSlideWithLimit;
    int16_t vc_PeriodPerfSlideSpeed;
    int16_t vc_PeriodPerfSlidePeriod;
    uint8_t vc_PeriodPerfSlideOn;
    int16_t vc_VibratoDelay;
    int16_t vc_VibratoSpeed;
    int16_t vc_VibratoCurrent;
    int16_t vc_VibratoDepth;
    int16_t vc_SquareOn;
    int16_t vc_SquareInit;
    int16_t vc_SquareWait;
    int16_t vc_SquareLowerLimit;
    int16_t vc_SquareUpperLimit;
    int16_t vc_SquarePos;
    int16_t vc_SquareSign;
    int16_t vc_SquareSlidingIn;
    int16_t vc_SquareReverse;
    uint8_t vc_FilterOn;
    uint8_t vc_FilterInit;
    int16_t vc_FilterWait;
    int16_t vc_FilterSpeed;
    int16_t vc_FilterUpperLimit;
    int16_t vc_FilterLowerLimit;
    int16_t vc_FilterPos;
    int16_t vc_FilterSign;
    int16_t vc_FilterSlidingIn;
    int16_t vc_IgnoreFilter;
    int16_t vc_PerfCurrent;
    int16_t vc_PerfSpeed;
    int16_t vc_PerfWait;
    orv_plist *vc_PerfList;
    int8_t *vc_AudioPointer;
    int8_t *vc_AudioSource;
    uint8_t vc_NoteDelayOn;
    uint8_t vc_NoteCutOn;
    int16_t vc_NoteDelayWait;
    int16_t vc_NoteCutWait;
    int16_t vc_AudioPeriod;
    int16_t vc_AudioVolume;
    int32_t vc_WNRandom;
    int8_t *vc_MixSource;
    int8_t vc_SquareTempBuffer[128];
    int8_t vc_VoiceBuffer[ORV_VOICE_BUFFER_SIZE];
    uint8_t vc_VoiceNum;
    uint8_t vc_TrackMasterVolume;
    uint8_t vc_TrackOn;
    int16_t vc_VoicePeriod;
    uint32_t vc_Pan;
    uint32_t vc_SetPan;
    uint32_t vc_PanMultLeft;
    uint32_t vc_PanMultRight;
    uint32_t vc_RingSamplePos;
    uint32_t vc_RingDelta;
    int8_t *vc_RingMixSource;
    uint8_t vc_RingPlantPeriod;
    int16_t vc_RingInstrPeriod;
    int16_t vc_RingBasePeriod;
    int16_t vc_RingAudioPeriod;
    int8_t *vc_RingAudioSource;
    uint8_t vc_RingNewWaveform;
    uint8_t vc_RingWaveform;
    uint8_t vc_RingFixedPeriod;
    int8_t vc_RingVoiceBuffer[ORV_VOICE_BUFFER_SIZE];
} orv_voice;

typedef struct orv_tune {
    char ht_Name[128];
    uint16_t ht_SongNum;
    uint32_t ht_Frequency;
    double ht_FreqF;
    int8_t *ht_WaveformTab[16];
    uint16_t ht_Restart;
    uint16_t ht_PositionNr;
    uint8_t ht_SpeedMultiplier;
    uint8_t ht_TrackLength;
    uint8_t ht_TrackNr;
    uint8_t ht_InstrumentNr;
    uint8_t ht_SubsongNr;
    uint16_t ht_PosJump;
    uint32_t ht_PlayingTime;
    int16_t ht_Tempo;
    int16_t ht_PosNr;
    int16_t ht_StepWaitFrames;
    int16_t ht_NoteNr;
    uint16_t ht_PosJumpNote;
    uint8_t ht_GetNewPosition;
    uint8_t ht_PatternBreak;
    uint8_t ht_SongEndReached;
    uint8_t ht_Stereo;
    uint16_t *ht_Subsongs;
    uint16_t ht_Channels;
    orv_position *ht_Positions;
    orv_step ht_Tracks[ORV_MAX_TRACKS][ORV_MAX_STEPS];
    orv_instrument *ht_Instruments;
    orv_voice ht_Voices[ORV_VOICES];
    int32_t ht_defstereo;
    int32_t ht_defpanleft;
    int32_t ht_defpanright;
    int32_t ht_mixgain;
    uint8_t ht_Version;
} orv_tune;

/* ---- process-wide tables ---- */

extern int8_t waves[WAVES_SIZE];
extern uint32_t panning_left[256];
extern uint32_t panning_right[256];
extern int32_t stereopan_left[5];
extern int32_t stereopan_right[5];
/* Mix gain in percent of an AHX tune, by stereo separation index. */
extern int32_t defgain[5];
extern const int16_t vib_tab[64];
extern const uint16_t period_tab[61];
extern const uint8_t Offsets[6];

/* ---- table generation ---- */

void orv_InitReplayer(void);
void orv_GenPanningTables(void);
void orv_GenSawtooth(int8_t *buf, uint32_t len);
void orv_GenTriangle(int8_t *buf, uint32_t len);
void orv_GenSquare(int8_t *buf);
void orv_GenWhiteNoise(int8_t *buf, uint32_t len);
void orv_GenFilterWaves(const int8_t *buf, int8_t *lowbuf, int8_t *highbuf);

/* ---- tunes ---- */

/* Modules longer than this (files or bytes in memory) are refused unread,
 * with "Invalid file.", so a huge file cannot take all memory. */
enum { ORV_MAX_MODULE_SIZE = 4 << 20 };

/* Reads an ORV or AHX module file into a new tune ready to play subsong 0,
 * or prints why it cannot and returns null. defstereo (0..4, above 4 taken
 * as 4) is used for AHX modules only. */
orv_tune *orv_LoadTune(const char *name, uint32_t freq, uint32_t defstereo);
/* The same for a module already in memory: the bytes are copied (the caller
 * keeps data) and loaded exactly as a file's would be. */
orv_tune *orv_LoadTuneMemory(const uint8_t *data, uint32_t length, uint32_t freq, uint32_t defstereo);
/* Takes ownership of buf (from AllocVec) and releases it on every path. */
orv_tune *orv_load_ahx(uint8_t *buf, uint32_t buflen, uint32_t defstereo, uint32_t freq);
void orv_FreeTune(orv_tune *ht);
bool orv_InitSubsong(orv_tune *ht, uint32_t nr);
void orv_reset_some_stuff(orv_tune *ht);

/* ---- sequencer and synthesis ---- */

void orv_process_step(orv_tune *ht, orv_voice *voice);
void orv_process_stepfx_1(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);
void orv_process_stepfx_2(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam, int32_t *Note);
void orv_process_stepfx_3(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);
void orv_plist_command_parse(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);

/* Where a command acts: a pass of the step processing, orv_process_step
 * itself (the note delay, which holds the whole step back), or a
 * performance-list entry. */
enum {
    ORV_PASS_1 = 1 << 0,   /* orv_process_stepfx_1, before the instrument start */
    ORV_PASS_2 = 1 << 1,   /* orv_process_stepfx_2, on the note */
    ORV_PASS_3 = 1 << 2,   /* orv_process_stepfx_3, after the note */
    ORV_IN_STEP = 1 << 3,  /* orv_process_step */
    ORV_IN_PLIST = 1 << 4  /* orv_plist_command_parse */
};
/* Step effects are coded by their number 0x0..0xF, the sub-commands of
 * effect E as 0xE0 | sub-command (0xEC is the note cut); performance-list
 * commands by their number. These give the places (ORV_PASS_ bits) the
 * dispatch tables list for a code, 0 for a command that does nothing. */
uint32_t orv_step_effect_passes(int32_t code);
uint32_t orv_plist_command_passes(int32_t FX);
/* Called with every command the dispatch runs, before it acts: its code,
 * where it acts (one ORV_PASS_ bit) and its parameter. The hook belongs to
 * the calling thread and sees only the tunes it plays; null removes it.
 * For tests and tools that measure what a module uses. */
typedef void (*orv_command_hook)(void *context, int32_t code, uint32_t where, int32_t param);
void orv_set_command_hook(orv_command_hook hook, void *context);

/* The voice's per-tick update (not a replay frame). */
void orv_process_frame(orv_tune *ht, orv_voice *voice);
void orv_set_audio(orv_voice *voice, double freqf);
void orv_play_irq(orv_tune *ht);
/* orv_play_irq without the voices' orv_set_audio: rows, positions, song end
 * and every voice's per-tick update. */
void orv_play_course(orv_tune *ht);
/* What orv_set_audio renders into a voice's buffer: the 640 bytes of the
 * loop of the given length code from source, or of noise copied from it. */
void orv_fill_voice_buffer(int8_t *buffer, const int8_t *source, int code, bool noise);
/* orv_set_audio but for the buffers' bytes: every other field as it leaves
 * them, and which buffers it would have filled (ORV_FILL_ bits), for a
 * replay that fills them only before they are read. */
enum { ORV_FILL_VOICE = 1, ORV_FILL_RING = 2 };
uint32_t orv_set_audio_unfilled(orv_voice *voice, double freqf);

/* ---- mixer ---- */

/* One replay frame: ht_Frequency/50/ht_SpeedMultiplier*ht_SpeedMultiplier
 * sample frames. */
void orv_DecodeFrame(orv_tune *ht, int8_t *buf1, int8_t *buf2, int32_t bufmod);
/* One tick's share: samples sample frames. */
void orv_mixchunk(orv_tune *ht, uint32_t samples, int8_t *buf1, int8_t *buf2, int32_t bufmod);
/* What orv_mixchunk leaves in the tune, without making samples: the
 * voices' wave positions advanced arithmetically. */
void orv_skipchunk(orv_tune *ht, uint32_t samples);

#ifdef __cplusplus
}
#endif

#endif
