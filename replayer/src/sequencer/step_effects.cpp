// The effect columns of a step, in the three passes the step processing runs
// around the instrument start (pass 1), the note (pass 2) and after it (pass 3).
#include <algorithm>

#include "orv_replay.h"
#include "voice_pan.h"
#include "wave_length.h"

namespace
{

constexpr int32_t low_nibble(int32_t param)
{
    return param & 0x0F;
}
constexpr int32_t high_nibble(int32_t param)
{
    return (param >> 4) & 0x0F;
}
// Two digits as written by the composer, without checking that they are decimal.
constexpr int32_t decimal(int32_t param)
{
    return high_nibble(param) * 10 + low_nibble(param);
}

// Note periods for the slide arithmetic; notes are kept as read, so look-ups
// stay inside the table.
int32_t note_period(int32_t note)
{
    return period_tab[std::clamp(note, 0, 60)];
}

void volume_slide(orv_voice *voice, int32_t param)
{
    voice->vc_VolumeSlideUp = static_cast<int16_t>(high_nibble(param));
    voice->vc_VolumeSlideDown = static_cast<int16_t>(low_nibble(param));
}

void position_jump(orv_tune *ht, int32_t param)
{
    ht->ht_PosJump = static_cast<uint16_t>(ht->ht_PosJump * 100 + decimal(param));
    ht->ht_PatternBreak = 1;
    if (ht->ht_PosJump <= ht->ht_PosNr)
        ht->ht_SongEndReached = 1;
}

void pattern_break(orv_tune *ht, int32_t param)
{
    ht->ht_PosJump = static_cast<uint16_t>(ht->ht_PosNr + 1);
    ht->ht_PosJumpNote = static_cast<uint16_t>(decimal(param));
    ht->ht_PatternBreak = 1;
    // Rows past the track's length, or past the stored rows, start the next track.
    if (ht->ht_PosJumpNote > ht->ht_TrackLength || ht->ht_PosJumpNote >= ORV_MAX_STEPS)
        ht->ht_PosJumpNote = 0;
}

void note_cut(const orv_tune *ht, orv_voice *voice, int32_t ticks)
{
    if (ticks >= ht->ht_Tempo)
        return;
    voice->vc_NoteCutWait = static_cast<int16_t>(ticks);
    if (ticks != 0) {
        voice->vc_NoteCutOn = 1;
        // The cut silences at once; an instrument start on this row reloads the flag.
        voice->vc_HardCutRelease = 0;
    }
}

void tone_portamento(orv_voice *voice, int32_t param, int32_t *note)
{
    if (param != 0)
        voice->vc_PeriodSlideSpeed = static_cast<int16_t>(param);
    if (*note != 0) {
        const int32_t diff = note_period(voice->vc_TrackPeriod) - note_period(*note);
        // Keep the target when the slide already stands on it.
        if (diff + voice->vc_PeriodSlidePeriod != 0)
            voice->vc_PeriodSlideLimit = static_cast<int16_t>(-diff);
    }
    voice->vc_PeriodSlideOn = 1;
    voice->vc_PeriodSlideWithLimit = 1;
    // The voice slides towards the note instead of playing it.
    *note = 0;
}

void set_volume(orv_tune *ht, orv_voice *voice, int32_t param)
{
    if (param >= 0 && param <= 0x40) {
        voice->vc_NoteMaxVolume = static_cast<int16_t>(param);
    } else if (param >= 0x50 && param <= 0x90) {
        const int channels = std::min<int>(ht->ht_Channels, ORV_VOICES);
        for (int i = 0; i < channels; ++i)
            ht->ht_Voices[i].vc_TrackMasterVolume = static_cast<uint8_t>(param - 0x50);
    } else if (param >= 0xA0 && param <= 0xE0) {
        voice->vc_TrackMasterVolume = static_cast<uint8_t>(param - 0xA0);
    }
}

void set_filter(orv_voice *voice, int32_t param)
{
    if (param >= 0x01 && param <= 0x3F)
        voice->vc_IgnoreFilter = static_cast<int16_t>(param);
    else if (param >= 0x41 && param <= 0x7F)
        voice->vc_FilterPos = static_cast<int16_t>(param - 0x40);
}

void extended_after_note(const orv_tune *ht, orv_voice *voice, int32_t param)
{
    const int32_t x = low_nibble(param);
    switch (high_nibble(param)) {
    case 0x1:
        voice->vc_PeriodSlidePeriod = static_cast<int16_t>(-x);
        voice->vc_PlantPeriod = 1;
        break;
    case 0x2:
        voice->vc_PeriodSlidePeriod = static_cast<int16_t>(x);
        voice->vc_PlantPeriod = 1;
        break;
    case 0x4:
        voice->vc_VibratoDepth = static_cast<int16_t>(x);
        break;
    case 0xA:
        voice->vc_NoteMaxVolume = static_cast<int16_t>(std::min(voice->vc_NoteMaxVolume + x, 64));
        break;
    case 0xB:
        voice->vc_NoteMaxVolume = static_cast<int16_t>(std::max(voice->vc_NoteMaxVolume - x, 0));
        break;
    case 0xF:
        // Format version 0 knows no transpose freeze.
        if (x == 1 && ht->ht_Version != 0)
            voice->vc_OverrideTranspose = voice->vc_Transpose;
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

void orv_process_stepfx_1(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam)
{
    switch (FX) {
    case 0x0: {
        const int32_t hundreds = low_nibble(FXParam);
        if (hundreds >= 1 && hundreds <= 9)
            ht->ht_PosJump = static_cast<uint16_t>(hundreds);
        break;
    }
    case 0x5:
    case 0xA:
        volume_slide(voice, FXParam);
        break;
    case 0x7: {
        const uint32_t pan = orv::pan_from_signed_byte(FXParam);
        voice->vc_SetPan = pan;
        orv::set_voice_pan(voice, pan);
        break;
    }
    case 0xB:
        position_jump(ht, FXParam);
        break;
    case 0xD:
        pattern_break(ht, FXParam);
        break;
    case 0xE:
        if (high_nibble(FXParam) == 0xC)
            note_cut(ht, voice, low_nibble(FXParam));
        break;
    case 0xF:
        ht->ht_Tempo = static_cast<int16_t>(FXParam);
        if (FXParam == 0)
            ht->ht_SongEndReached = 1;
        break;
    default:
        break;
    }
}

void orv_process_stepfx_2(orv_tune *, orv_voice *voice, int32_t FX, int32_t FXParam, int32_t *Note)
{
    switch (FX) {
    case 0x3:
    case 0x5:
        tone_portamento(voice, FXParam, Note);
        break;
    case 0x9:
        voice->vc_SquarePos = static_cast<int16_t>(orv::scale_to_wave_length(FXParam, voice->vc_WaveLength));
        // The per-tick update builds this square and switches to it; the
        // performance list's next width command yields to it once.
        voice->vc_PlantSquare = 1;
        voice->vc_IgnoreSquare = 1;
        break;
    default:
        break;
    }
}

void orv_process_stepfx_3(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam)
{
    switch (FX) {
    case 0x1:
        voice->vc_PeriodSlideSpeed = static_cast<int16_t>(-FXParam);
        voice->vc_PeriodSlideOn = 1;
        voice->vc_PeriodSlideWithLimit = 0;
        break;
    case 0x2:
        voice->vc_PeriodSlideSpeed = static_cast<int16_t>(FXParam);
        voice->vc_PeriodSlideOn = 1;
        voice->vc_PeriodSlideWithLimit = 0;
        break;
    case 0x4:
        set_filter(voice, FXParam);
        break;
    case 0xC:
        set_volume(ht, voice, FXParam);
        break;
    case 0xE:
        extended_after_note(ht, voice, FXParam);
        break;
    default:
        break;
    }
}
}
