// Starting a subsong: the song's play state and all 16 voices.
#include <cstring>

#include "orv_mixer.h"
#include "orv_replay.h"
#include "orv_sequencer.h"

extern "C" {

// Puts a tune at the start of a chosen subsong so that the next tick begins playing it. The number
// picks a start position, the row and timing state is rewound, and each voice gets its default
// pan. orv_reset_some_stuff then clears the playing state of the voices but leaves the pan fields
// as just set. A number past the subsong list returns false before anything is changed.
bool orv_InitSubsong(orv_tune *ht, uint32_t nr)
{
    // ht_SubsongNr itself is a valid number because 0 stands for the song from its beginning: with
    // two subsongs, 0, 1 and 2 are accepted.
    if (ht->ht_SubsongNr < nr)
        return false;

    ht->ht_SongNum = static_cast<uint16_t>(nr);
    uint16_t start = nr == 0 ? 0 : ht->ht_Subsongs[nr - 1];
    // Loaded tunes never hold such a start, but a hand-built one must not
    // make the sequencer read past the position list.
    if (start >= ht->ht_PositionNr)
        start = 0;
    ht->ht_PosNr = static_cast<int16_t>(start);

    ht->ht_PosJump = 0;
    ht->ht_PatternBreak = 0;
    ht->ht_NoteNr = 0;
    ht->ht_PosJumpNote = 0;
    ht->ht_Tempo = 6;
    // With no wait left and a new position pending, the first orv_play_course call fetches the
    // tracks and plays row 0 at once, instead of idling for a row.
    ht->ht_StepWaitFrames = 0;
    ht->ht_GetNewPosition = 1;
    ht->ht_SongEndReached = 0;
    ht->ht_PlayingTime = 0;

    // Every group of four voices is panned left, right, right, left.
    for (int i = 0; i < ORV_VOICES; i++) {
        orv_voice *v = &ht->ht_Voices[i];
        const int slot = i & 3;
        const uint32_t pan =
            static_cast<uint32_t>(slot == 0 || slot == 3 ? ht->ht_defpanleft : ht->ht_defpanright);
        v->vc_Pan = pan;
        // A pan command in a performance list changes vc_Pan and the gains but not this copy.
        v->vc_SetPan = pan;
        v->vc_PanMultLeft = panning_left[pan];
        v->vc_PanMultRight = panning_right[pan];
    }

    orv_reset_some_stuff(ht);
    return true;
}

void orv_reset_some_stuff(orv_tune *ht)
{
    for (orv_voice &v : ht->ht_Voices) {
        v.vc_Delta = 1;
        // 1000 means no override to compose_period; 0 would count as an override and hide the
        // position's transpose.
        v.vc_OverrideTranspose = 1000;
        v.vc_Track = 0;
        v.vc_NextTrack = 0;
        v.vc_Transpose = 0;
        v.vc_NextTranspose = 0;
        v.vc_ADSRVolume = 0;
        v.vc_SamplePos = 0;
        v.vc_InstrPeriod = 0;
        v.vc_TrackPeriod = 0;
        v.vc_VibratoPeriod = 0;
        v.vc_WaveLength = 0;
        v.vc_NoteMaxVolume = 0;
        v.vc_PerfSubVolume = 0;
        v.vc_NewWaveform = 0;
        v.vc_Waveform = 0;
        v.vc_PlantPeriod = 0;
        v.vc_VoiceVolume = 0;
        v.vc_PlantSquare = 0;
        v.vc_IgnoreSquare = 0;
        v.vc_FixedNote = 0;
        v.vc_VolumeSlideUp = 0;
        v.vc_VolumeSlideDown = 0;
        v.vc_HardCut = 0;
        v.vc_HardCutRelease = 0;
        v.vc_HardCutReleaseF = 0;
        v.vc_PeriodSlideOn = 0;
        v.vc_PeriodSlideSpeed = 0;
        v.vc_PeriodSlidePeriod = 0;
        v.vc_PeriodSlideLimit = 0;
        v.vc_PeriodSlideWithLimit = 0;
        v.vc_PeriodPerfSlideSpeed = 0;
        v.vc_PeriodPerfSlidePeriod = 0;
        v.vc_PeriodPerfSlideOn = 0;
        v.vc_VibratoDelay = 0;
        v.vc_VibratoSpeed = 0;
        v.vc_VibratoCurrent = 0;
        v.vc_VibratoDepth = 0;
        v.vc_SquareOn = 0;
        v.vc_SquareInit = 0;
        v.vc_SquareWait = 0;
        v.vc_SquareLowerLimit = 0;
        v.vc_SquareUpperLimit = 0;
        v.vc_SquarePos = 0;
        v.vc_SquareSign = 0;
        v.vc_SquareSlidingIn = 0;
        v.vc_SquareReverse = 0;
        v.vc_FilterOn = 0;
        v.vc_FilterInit = 0;
        v.vc_FilterWait = 0;
        v.vc_FilterSpeed = 0;
        v.vc_FilterUpperLimit = 0;
        v.vc_FilterLowerLimit = 0;
        v.vc_FilterPos = 0;
        v.vc_FilterSign = 0;
        v.vc_FilterSlidingIn = 0;
        v.vc_IgnoreFilter = 0;
        v.vc_PerfCurrent = 0;
        v.vc_PerfSpeed = 0;
        v.vc_PerfWait = 0;
        // Without a list, run_performance_list returns at once.
        v.vc_PerfList = nullptr;
        v.vc_NoteDelayOn = 0;
        v.vc_NoteCutOn = 0;
        v.vc_NoteDelayWait = 0;
        v.vc_NoteCutWait = 0;
        v.vc_AudioPeriod = 0;
        v.vc_AudioVolume = 0;
        v.vc_WNRandom = 0;
        v.vc_MixSource = nullptr;
        v.vc_VoiceNum = 0;
        v.vc_TrackMasterVolume = 0;
        v.vc_TrackOn = 0;
        v.vc_VoicePeriod = 0;
        v.vc_RingSamplePos = 0;
        v.vc_RingDelta = 0;
        v.vc_RingMixSource = nullptr;
        v.vc_RingPlantPeriod = 0;
        v.vc_RingBasePeriod = 0;
        v.vc_RingAudioPeriod = 0;
        v.vc_RingAudioSource = nullptr;
        v.vc_RingNewWaveform = 0;
        v.vc_RingWaveform = 0;
        v.vc_RingFixedPeriod = 0;
        std::memset(v.vc_SquareTempBuffer, 0, sizeof v.vc_SquareTempBuffer);
        std::memset(&v.vc_ADSR, 0, sizeof v.vc_ADSR);
        // Only the part of the buffers a tick can render is cleared.
        std::memset(v.vc_VoiceBuffer, 0, 640);
        std::memset(v.vc_RingVoiceBuffer, 0, 640);
    }

    // These values are not zero, so they must be set after the clearing loop, which writes 0 to
    // the same fields.
    uint8_t num = 0;
    for (orv_voice &v : ht->ht_Voices) {
        // Noise start state: select_wave_source masks it with 0x4FE, so a voice's first noise tick
        // starts 0x80 = 128 bytes into the noise wave.
        v.vc_WNRandom = 0x280;
        v.vc_VoiceNum = num++;
        // Full volume: compose_volume multiplies by this and shifts right by 6, so 64 changes
        // nothing.
        v.vc_TrackMasterVolume = 64;
        v.vc_TrackOn = 1;
        // The buffer was just zeroed, so the voice has a silent source until orv_set_audio fills
        // it.
        v.vc_MixSource = v.vc_VoiceBuffer;
    }
}
}
