// A new row for one voice: note delay, the three effect passes around the
// instrument start, and the note itself.
#include <utility>

#include "flow_commands.h"
#include "orv_sequencer.h"
#include "voice_pan.h"
#include "wave_length.h"

namespace
{

// Per-tick change of the envelope level (x 256) that takes `frames` ticks
// from `from` to `to`. A phase of 0 ticks is never stepped, so it gets 0.
int16_t envelope_delta(int32_t from, int32_t to, int32_t frames)
{
    if (frames == 0)
        return 0;
    // The quotient truncates towards zero: 0 to 64 in 10 ticks gives 16384 / 10 = 1638, so ten
    // steps add up to 16380, slightly short of the target.
    return static_cast<int16_t>(((to - from) * 256) / frames);
}

// The volume fields change meaning here: in the instrument they are target levels, in the voice's
// copy they are changes per tick. Sustain gets only a length, so release starts from the decay
// level.
void start_envelope(orv_envelope &run, const orv_envelope &ins)
{
    run.aFrames = ins.aFrames;
    run.dFrames = ins.dFrames;
    run.sFrames = ins.sFrames;
    run.rFrames = ins.rFrames;
    run.aVolume = envelope_delta(0, ins.aVolume, ins.aFrames);
    run.dVolume = envelope_delta(ins.aVolume, ins.dVolume, ins.dFrames);
    run.rVolume = envelope_delta(ins.dVolume, ins.rVolume, ins.rFrames);
}

// Needs vc_WaveLength already set from the new instrument, because both limits are scaled to it.
void start_square(orv_voice *voice, const orv_instrument &ins)
{
    voice->vc_SquareSlidingIn = 0;
    voice->vc_IgnoreSquare = 0;
    voice->vc_SquareOn = voice->vc_SquareWait = 0;
    auto lower =
        static_cast<int16_t>(orv::scale_to_wave_length(ins.ins_SquareLowerLimit, voice->vc_WaveLength));
    auto upper =
        static_cast<int16_t>(orv::scale_to_wave_length(ins.ins_SquareUpperLimit, voice->vc_WaveLength));
    if (upper < lower)
        std::swap(lower, upper);
    voice->vc_SquareUpperLimit = upper;
    voice->vc_SquareLowerLimit = lower;
}

void start_filter(orv_voice *voice, const orv_instrument &ins)
{
    voice->vc_FilterOn = 0;
    voice->vc_FilterWait = voice->vc_IgnoreFilter = 0;
    voice->vc_FilterSlidingIn = 0;
    int16_t speed = ins.ins_FilterSpeed;
    int16_t lower = ins.ins_FilterLowerLimit;
    int16_t upper = ins.ins_FilterUpperLimit;
    // The limits' top bits carry the two high bits of the speed.
    if (lower & 0x80)
        speed |= 0x20;
    if (upper & 0x80)
        speed |= 0x40;
    voice->vc_FilterSpeed = speed;
    // The speed bits must be gone before the limits are compared. With speed 0x03 and limits 0x81
    // and 0x1F, the speed becomes 0x23 and the limits 0x01 and 0x1F; unmasked, they would be
    // swapped.
    lower &= 0x7F;
    upper &= 0x7F;
    if (lower > upper)
        std::swap(lower, upper);
    voice->vc_FilterUpperLimit = upper;
    voice->vc_FilterLowerLimit = lower;
    voice->vc_FilterPos = 32;
}

void start_instrument(orv_voice *voice, orv_instrument *ins)
{
    // Effect 7 runs in pass 1 and stores its pan in vc_SetPan, so a pan on the same row survives
    // the start.
    orv::set_voice_pan(voice, voice->vc_SetPan);
    voice->vc_PeriodSlideSpeed = voice->vc_PeriodSlidePeriod = voice->vc_PeriodSlideLimit = 0;
    voice->vc_PerfSubVolume = 64;
    voice->vc_ADSRVolume = 0;
    voice->vc_Instrument = ins;
    voice->vc_SamplePos = 0;
    start_envelope(voice->vc_ADSR, ins->ins_Envelope);
    voice->vc_WaveLength = ins->ins_WaveLength;
    voice->vc_NoteMaxVolume = ins->ins_Volume;

    voice->vc_VibratoCurrent = 0;
    voice->vc_VibratoDelay = ins->ins_VibratoDelay;
    voice->vc_VibratoDepth = ins->ins_VibratoDepth;
    voice->vc_VibratoSpeed = ins->ins_VibratoSpeed;
    voice->vc_VibratoPeriod = 0;

    voice->vc_HardCutRelease = ins->ins_HardCutRelease;
    voice->vc_HardCut = ins->ins_HardCutReleaseFrames;

    start_square(voice, *ins);
    start_filter(voice, *ins);

    // With the wait at 0 the per-tick update runs the first entry this tick.
    voice->vc_PerfCurrent = voice->vc_PerfWait = 0;
    voice->vc_PerfSpeed = ins->ins_PList.pls_Speed;
    // Points into the tune's instrument, not at a copy, so the tune must outlive the voice's use
    // of it.
    voice->vc_PerfList = &ins->ins_PList;

    voice->vc_RingMixSource = nullptr;
    voice->vc_RingSamplePos = 0;
    voice->vc_RingPlantPeriod = 0;
    voice->vc_RingNewWaveform = 0;
}

} // namespace

extern "C" {

void orv_process_step(orv_tune *ht, orv_voice *voice)
{
    if (voice->vc_TrackOn == 0)
        return;
    voice->vc_VolumeSlideUp = voice->vc_VolumeSlideDown = 0;

    const uint8_t track = ht->ht_Positions[ht->ht_PosNr].pos_Track[voice->vc_VoiceNum];
    const orv_step &step = ht->ht_Tracks[track][ht->ht_NoteNr];
    int32_t note = step.stp_Note;
    const int32_t instr = step.stp_Instrument;

    // Nothing else of the row may act before this. ED3 at tempo 6 returns here, and the repeated
    // call finds the delay finished and runs the row; at tempo 3 the delay is not taken and the
    // row plays at once.
    if (orv::holds_back(*voice, ht->ht_Tempo, step))
        return;

    if (note != 0)
        voice->vc_OverrideTranspose = 1000;

    const int32_t fx_a = step.stp_FX & 0x0F, param_a = step.stp_FXParam;
    const int32_t fx_b = step.stp_FXb & 0x0F, param_b = step.stp_FXbParam;

    // Column order matters: effect 0 with 01, then B with 23, jumps to 1 * 100 + 23 = 123.
    orv_process_stepfx_1(ht, voice, fx_a, param_a);
    orv_process_stepfx_1(ht, voice, fx_b, param_b);

    // Instrument numbers start at 1; 0 or one beyond the count leaves the current instrument
    // running.
    if (instr != 0 && instr <= ht->ht_InstrumentNr)
        start_instrument(voice, &ht->ht_Instruments[instr]);

    // A step slide lasts one row unless this row renews it.
    voice->vc_PeriodSlideOn = 0;

    // Tone portamento zeroes the local note, so the block below is skipped, and it measures its
    // slide from the previous vc_TrackPeriod, which must not be overwritten earlier.
    orv_process_stepfx_2(ht, voice, fx_a, param_a, &note);
    orv_process_stepfx_2(ht, voice, fx_b, param_b, &note);

    if (note != 0) {
        voice->vc_TrackPeriod = static_cast<uint16_t>(note);
        voice->vc_PlantPeriod = 1;
    }

    // Runs last so that volume, filter and vibrato effects override what the instrument start
    // loaded.
    orv_process_stepfx_3(ht, voice, fx_a, param_a);
    orv_process_stepfx_3(ht, voice, fx_b, param_b);
}
}
