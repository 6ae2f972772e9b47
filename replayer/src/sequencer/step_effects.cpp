// The effect columns of a step, in the three passes the step processing runs
// around the instrument start (pass 1), the note (pass 2) and after it (pass 3).
#include <algorithm>
#include <iterator>
#include <numeric>

#include "command_table.h"
#include "flow_commands.h"
#include "orv_sequencer.h"
#include "orv_voice.h"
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
// Note periods for the slide arithmetic; notes are kept as read, so look-ups
// stay inside the table.
int32_t note_period(int32_t note)
{
    return period_tab[std::clamp(note, 0, 60)];
}

void volume_slide(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_VolumeSlideUp = static_cast<int16_t>(high_nibble(param));
    voice->vc_VolumeSlideDown = static_cast<int16_t>(low_nibble(param));
}

void note_cut(orv_tune *ht, orv_voice *voice, int32_t param, int32_t *)
{
    const int32_t ticks = low_nibble(param);
    if (ticks >= ht->ht_Tempo)
        return;
    voice->vc_NoteCutWait = static_cast<int16_t>(ticks);
    if (ticks != 0) {
        voice->vc_NoteCutOn = 1;
        // The cut silences at once; an instrument start on this row reloads the flag.
        voice->vc_HardCutRelease = 0;
    }
}

void tone_portamento(orv_tune *, orv_voice *voice, int32_t param, int32_t *note)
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

void set_volume(orv_tune *ht, orv_voice *voice, int32_t param, int32_t *)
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

void set_filter(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    if (param >= 0x01 && param <= 0x3F)
        voice->vc_IgnoreFilter = static_cast<int16_t>(param);
    else if (param >= 0x41 && param <= 0x7F)
        voice->vc_FilterPos = static_cast<int16_t>(param - 0x40);
}

void portamento_up(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_PeriodSlideSpeed = static_cast<int16_t>(-param);
    voice->vc_PeriodSlideOn = 1;
    voice->vc_PeriodSlideWithLimit = 0;
}

void portamento_down(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_PeriodSlideSpeed = static_cast<int16_t>(param);
    voice->vc_PeriodSlideOn = 1;
    voice->vc_PeriodSlideWithLimit = 0;
}

void set_pan(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    const uint32_t pan = orv::pan_from_signed_byte(param);
    voice->vc_SetPan = pan;
    orv::set_voice_pan(voice, pan);
}

void square_width(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_SquarePos = static_cast<int16_t>(orv::scale_to_wave_length(param, voice->vc_WaveLength));
    // The per-tick update builds this square and switches to it; the
    // performance list's next width command yields to it once.
    voice->vc_PlantSquare = 1;
    voice->vc_IgnoreSquare = 1;
}

void fine_slide_up(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_PeriodSlidePeriod = static_cast<int16_t>(-low_nibble(param));
    voice->vc_PlantPeriod = 1;
}

void fine_slide_down(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_PeriodSlidePeriod = static_cast<int16_t>(low_nibble(param));
    voice->vc_PlantPeriod = 1;
}

void vibrato_depth(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_VibratoDepth = static_cast<int16_t>(low_nibble(param));
}

void fine_volume_up(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_NoteMaxVolume = static_cast<int16_t>(std::min(voice->vc_NoteMaxVolume + low_nibble(param), 64));
}

void fine_volume_down(orv_tune *, orv_voice *voice, int32_t param, int32_t *)
{
    voice->vc_NoteMaxVolume = static_cast<int16_t>(std::max(voice->vc_NoteMaxVolume - low_nibble(param), 0));
}

void freeze_transpose(orv_tune *ht, orv_voice *voice, int32_t param, int32_t *)
{
    // Format version 0 knows no transpose freeze.
    if (low_nibble(param) == 1 && ht->ht_Version != 0)
        voice->vc_OverrideTranspose = voice->vc_Transpose;
}

using step_handler = void (*)(orv_tune *ht, orv_voice *voice, int32_t param, int32_t *note);
using step_effect = orv::command_row<step_handler>;

// Effects 6 and 8 do nothing; 0, B, D and F steer the course
// (flow_commands.h). Effect E is a family of its own below.
constexpr step_effect step_effects[] = {
    {0x1, ORV_PASS_3, portamento_up}, {0x2, ORV_PASS_3, portamento_down}, {0x3, ORV_PASS_2, tone_portamento},
    {0x4, ORV_PASS_3, set_filter},    {0x5, ORV_PASS_1, volume_slide},    {0x5, ORV_PASS_2, tone_portamento},
    {0x7, ORV_PASS_1, set_pan},       {0x9, ORV_PASS_2, square_width},    {0xA, ORV_PASS_1, volume_slide},
    {0xC, ORV_PASS_3, set_volume},
};

// Effect E: the parameter's high nibble is the sub-command, the low nibble
// its value. E0, E3, E5..E9 and EE do nothing.
constexpr int32_t extended_effect = 0xE;
constexpr step_effect extended_effects[] = {
    {0x1, ORV_PASS_3, fine_slide_up},    // E1x
    {0x2, ORV_PASS_3, fine_slide_down},  // E2x
    {0x4, ORV_PASS_3, vibrato_depth},    // E4x
    {0xA, ORV_PASS_3, fine_volume_up},   // EAx
    {0xB, ORV_PASS_3, fine_volume_down}, // EBx
    {0xC, ORV_PASS_1, note_cut},         // ECx
    {0xD, ORV_IN_STEP, nullptr},         // EDx: the note delay holds the whole step back
    {0xF, ORV_PASS_3, freeze_transpose}, // EF1
};

template <uint32_t Pass> struct pass_index {
    static constexpr auto effects = orv::index_rows<step_handler>(step_effects, Pass);
    static constexpr auto extended = orv::index_rows<step_handler>(extended_effects, Pass);
};

template <uint32_t Pass>
void run_pass(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t param, int32_t *note)
{
    if (FX < 0 || FX > 0xF)
        return;
    if (Pass == ORV_PASS_1 && orv::run_flow_effect(*ht, FX, param, ht->ht_TrackLength))
        return;
    const step_handler run = FX == extended_effect ? pass_index<Pass>::extended[high_nibble(param)]
                                                   : pass_index<Pass>::effects[FX];
    if (run && orv::report_command(orv::step_effect_code(FX, param), Pass, param))
        run(ht, voice, param, note);
}

} // namespace

extern "C" {

void orv_process_stepfx_1(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam)
{
    run_pass<ORV_PASS_1>(ht, voice, FX, FXParam, nullptr);
}

void orv_process_stepfx_2(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam, int32_t *Note)
{
    run_pass<ORV_PASS_2>(ht, voice, FX, FXParam, Note);
}

void orv_process_stepfx_3(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam)
{
    run_pass<ORV_PASS_3>(ht, voice, FX, FXParam, nullptr);
}

uint32_t orv_step_effect_passes(int32_t code)
{
    if (code == extended_effect)
        return std::accumulate(std::begin(extended_effects), std::end(extended_effects), 0u,
                               [](uint32_t where, const step_effect &row) { return where | row.where; });
    if (code >= 0 && code <= 0xF)
        return orv::places_of<step_handler>(step_effects, code) |
               orv::places_of<orv::flow_handler<orv_tune>>(orv::flow_effects<orv_tune>, code);
    if (code >= orv::extended_code(0) && code <= orv::extended_code(0xF))
        return orv::places_of<step_handler>(extended_effects, code & 0x0F);
    return 0;
}
}
