// One command of a performance-list entry, applied to the voice running it.
#include "command_table.h"
#include "orv_sequencer.h"
#include "orv_voice.h"
#include "voice_pan.h"
#include "wave_length.h"

namespace
{

// Carries out the commands in a performance-list entry by changing fields of the voice that runs
// it. run_entry in frame.cpp passes both commands of an entry to orv_plist_command_parse, which
// looks up a handler by command number. The handlers render nothing themselves: they leave
// positions, speeds and flags that later stages of the same tick turn into wave source, period and
// volume.
void set_filter_position(orv_voice *voice, int32_t param)
{
    // Leaving here also keeps a pending vc_IgnoreFilter for the next valid command.
    if (param < 0x01 || param > 0x3F)
        return;
    // A position given by the step wins once over the list's own.
    if (voice->vc_IgnoreFilter != 0) {
        voice->vc_FilterPos = voice->vc_IgnoreFilter;
        voice->vc_IgnoreFilter = 0;
    } else {
        voice->vc_FilterPos = static_cast<int16_t>(param);
    }
    voice->vc_NewWaveform = 1;
}

// The parameter is a width for a 128-sample wave: 0x20 at wave length 3 is stored as 32 >> 2 = 8.
// vc_PlantSquare is not set, so this alone does not switch another waveform to the square.
void set_square_width(orv_voice *voice, int32_t param)
{
    // A width given by the step wins once over the list's own.
    if (voice->vc_IgnoreSquare != 0)
        voice->vc_IgnoreSquare = 0;
    else
        voice->vc_SquarePos = static_cast<int16_t>(orv::scale_to_wave_length(param, voice->vc_WaveLength));
}

constexpr int16_t modulation_sign(int32_t nibble)
{
    return nibble == 0xF ? -1 : 1;
}

// Repeating the command switches the sweep off again. The init flag follows the new state, so
// enter_limits checks the position only after switching on, and may then replace this sign.
void toggle_square(orv_voice *voice, int16_t sign)
{
    voice->vc_SquareOn ^= 1;
    voice->vc_SquareInit = voice->vc_SquareOn;
    voice->vc_SquareSign = sign;
}

void toggle_filter(orv_voice *voice, int16_t sign)
{
    voice->vc_FilterOn ^= 1;
    voice->vc_FilterInit = voice->vc_FilterOn;
    voice->vc_FilterSign = sign;
}

void modulation_switches(orv_voice *voice, int32_t param)
{
    if (param == 0) {
        toggle_square(voice, 1);
        return;
    }
    // 0xF1 toggles the square sweep upward and the filter sweep downward; a zero nibble leaves its
    // sweep alone.
    const int32_t square = param & 0x0F;
    const int32_t filter = (param >> 4) & 0x0F;
    if (square != 0)
        toggle_square(voice, modulation_sign(square));
    if (filter != 0)
        toggle_filter(voice, modulation_sign(filter));
}

void ring_modulation(orv_voice *voice, int32_t param, uint8_t waveform)
{
    if (param >= 0x01 && param <= 0x3C) {
        voice->vc_RingBasePeriod = static_cast<int16_t>(param);
        voice->vc_RingFixedPeriod = 1;
    } else if (param >= 0x81 && param <= 0xBC) {
        // Relative to the voice's step note and transpose.
        voice->vc_RingBasePeriod = static_cast<int16_t>(param - 0x80);
        voice->vc_RingFixedPeriod = 0;
    } else {
        voice->vc_RingBasePeriod = 0;
        voice->vc_RingFixedPeriod = 0;
        // The flag must go along with the pointers, or select_ring_source and orv_set_audio would
        // set them again this tick.
        voice->vc_RingNewWaveform = 0;
        voice->vc_RingAudioSource = nullptr;
        voice->vc_RingMixSource = nullptr;
        return;
    }
    voice->vc_RingWaveform = waveform;
    voice->vc_RingNewWaveform = 1;
    voice->vc_RingPlantPeriod = 1;
}

// Three ranges of 0 to 64 share one byte, and values between them are ignored. 0x70 sets
// vc_PerfSubVolume to 32, which halves the volume.
void set_volume(orv_voice *voice, int32_t param)
{
    if (param >= 0x00 && param <= 0x40)
        voice->vc_NoteMaxVolume = static_cast<int16_t>(param);
    else if (param >= 0x50 && param <= 0x90)
        voice->vc_PerfSubVolume = static_cast<uint16_t>(param - 0x50);
    else if (param >= 0xA0 && param <= 0xE0)
        voice->vc_TrackMasterVolume = static_cast<uint8_t>(param - 0xA0);
}

void slide_up(orv_voice *voice, int32_t param)
{
    // The per-tick update subtracts the speed, so up is positive.
    voice->vc_PeriodPerfSlideSpeed = static_cast<int16_t>(param);
    voice->vc_PeriodPerfSlideOn = 1;
}

void slide_down(orv_voice *voice, int32_t param)
{
    voice->vc_PeriodPerfSlideSpeed = static_cast<int16_t>(-param);
    voice->vc_PeriodPerfSlideOn = 1;
}

// run_entry has already advanced vc_PerfCurrent, so this overwrites the next index, while the rest
// of the current entry still applies.
void jump(orv_voice *voice, int32_t param)
{
    // Not checked against the list's length: a jump past the end ends the list.
    voice->vc_PerfCurrent = static_cast<int16_t>(param);
}

void ring_triangle(orv_voice *voice, int32_t param)
{
    ring_modulation(voice, param, 0);
}

void ring_sawtooth(orv_voice *voice, int32_t param)
{
    ring_modulation(voice, param, 1);
}

void set_pan(orv_voice *voice, int32_t param)
{
    // The step's pan returns with the next instrument start.
    orv::set_voice_pan(voice, orv::pan_from_signed_byte(param));
}

void set_speed(orv_voice *voice, int32_t param)
{
    // run_entry loaded the wait with the old speed before the commands ran; setting both makes the
    // new speed count from this entry.
    voice->vc_PerfSpeed = voice->vc_PerfWait = static_cast<int16_t>(param);
}

using plist_handler = void (*)(orv_voice *voice, int32_t param);
using plist_command = orv::command_row<plist_handler>;

// Commands 6, A, B, D and E do nothing.
constexpr plist_command plist_commands[] = {
    {0x0, ORV_IN_PLIST, set_filter_position},
    {0x1, ORV_IN_PLIST, slide_up},
    {0x2, ORV_IN_PLIST, slide_down},
    {0x3, ORV_IN_PLIST, set_square_width},
    {0x4, ORV_IN_PLIST, modulation_switches},
    {0x5, ORV_IN_PLIST, jump},
    {0x7, ORV_IN_PLIST, ring_triangle},
    {0x8, ORV_IN_PLIST, ring_sawtooth},
    {0x9, ORV_IN_PLIST, set_pan},
    {0xC, ORV_IN_PLIST, set_volume},
    {0xF, ORV_IN_PLIST, set_speed},
};

constexpr auto plist_index = orv::index_rows<plist_handler>(plist_commands, ORV_IN_PLIST);

} // namespace

extern "C" {

void orv_plist_command_parse(orv_tune *, orv_voice *voice, int32_t FX, int32_t FXParam)
{
    // The range test must come before the lookup, and a command also needs report_command to
    // return true before its handler runs.
    if (FX >= 0 && FX <= 0xF && plist_index[FX] && orv::report_command(FX, ORV_IN_PLIST, FXParam))
        plist_index[FX](voice, FXParam);
}

uint32_t orv_plist_command_passes(int32_t FX)
{
    return FX >= 0 && FX <= 0xF ? orv::places_of<plist_handler>(plist_commands, FX) : 0;
}
}
