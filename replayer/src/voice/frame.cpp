// A voice's per-tick update (orv_process_frame): cuts, envelope, slides,
// vibrato and the performance list, then the wave sources and this tick's
// period and volume.
#include "frame_stages.h"
#include "orv_sequencer.h"
#include "orv_voice.h"

namespace
{

constexpr int no_override = 1000;
constexpr int highest_note = 60;
constexpr int lowest_period = 113;
constexpr int highest_period = 3424;

void run_note_delay(orv_tune *ht, orv_voice *voice)
{
    if (!voice->vc_NoteDelayOn)
        return;
    // The step ends the delay itself when it finds the flag set.
    if (voice->vc_NoteDelayWait <= 0)
        orv_process_step(ht, voice);
    else
        --voice->vc_NoteDelayWait;
}

// A hard cut is armed once per note, vc_HardCut ticks before the next step,
// and only if that step starts an instrument.
void arm_hard_cut(const orv_tune *ht, orv_voice *voice)
{
    if (voice->vc_HardCut == 0)
        return;
    const int next_row = ht->ht_NoteNr + 1;
    const orv_step &next = next_row < ht->ht_TrackLength ? ht->ht_Tracks[voice->vc_Track][next_row]
                                                         : ht->ht_Tracks[voice->vc_NextTrack][0];
    if (next.stp_Instrument == 0)
        return;
    int wait = ht->ht_Tempo - voice->vc_HardCut;
    if (wait < 0)
        wait = 0;
    if (voice->vc_NoteCutOn == 0) {
        voice->vc_NoteCutOn = 1;
        voice->vc_NoteCutWait = static_cast<int16_t>(wait);
        voice->vc_HardCutReleaseF = static_cast<int16_t>(ht->ht_Tempo - wait);
    } else {
        voice->vc_HardCut = 0;
    }
}

void run_note_cut(orv_voice *voice)
{
    if (!voice->vc_NoteCutOn)
        return;
    if (voice->vc_NoteCutWait > 0) {
        --voice->vc_NoteCutWait;
        return;
    }
    voice->vc_NoteCutOn = 0;
    if (!voice->vc_HardCutRelease) {
        voice->vc_NoteMaxVolume = 0;
        return;
    }
    // Fade to the instrument's release volume over the remaining ticks.
    const int32_t frames = voice->vc_HardCutReleaseF;
    if (frames != 0) {
        const int32_t target = voice->vc_Instrument->ins_Envelope.rVolume * 256;
        voice->vc_ADSR.rVolume = static_cast<int16_t>((target - voice->vc_ADSRVolume) / frames);
    }
    voice->vc_ADSR.rFrames = static_cast<int16_t>(frames);
    voice->vc_ADSR.aFrames = voice->vc_ADSR.dFrames = voice->vc_ADSR.sFrames = 0;
}

// Steps the level by delta; the last tick of a phase lands exactly on the
// phase's target so rounding of the per-tick delta never accumulates.
void step_phase(orv_voice *voice, int16_t &frames, int16_t delta, int16_t target)
{
    voice->vc_ADSRVolume += delta;
    if (--frames <= 0)
        voice->vc_ADSRVolume = target * 256;
}

void run_envelope(orv_voice *voice)
{
    orv_envelope &env = voice->vc_ADSR;
    if (env.aFrames != 0)
        step_phase(voice, env.aFrames, env.aVolume, voice->vc_Instrument->ins_Envelope.aVolume);
    else if (env.dFrames != 0)
        step_phase(voice, env.dFrames, env.dVolume, voice->vc_Instrument->ins_Envelope.dVolume);
    else if (env.sFrames != 0)
        --env.sFrames;
    else if (env.rFrames != 0)
        step_phase(voice, env.rFrames, env.rVolume, voice->vc_Instrument->ins_Envelope.rVolume);
}

void run_volume_slide(orv_voice *voice)
{
    int volume = voice->vc_NoteMaxVolume + voice->vc_VolumeSlideUp - voice->vc_VolumeSlideDown;
    if (volume < 0)
        volume = 0;
    else if (volume > 64)
        volume = 64;
    voice->vc_NoteMaxVolume = static_cast<int16_t>(volume);
}

void run_period_slide(orv_voice *voice)
{
    if (!voice->vc_PeriodSlideOn)
        return;
    if (voice->vc_PeriodSlideWithLimit == 0) {
        voice->vc_PeriodSlidePeriod =
            static_cast<int16_t>(voice->vc_PeriodSlidePeriod + voice->vc_PeriodSlideSpeed);
        voice->vc_PlantPeriod = 1;
        return;
    }
    const int distance = voice->vc_PeriodSlidePeriod - voice->vc_PeriodSlideLimit;
    if (distance == 0)
        return;
    const int speed = distance > 0 ? -voice->vc_PeriodSlideSpeed : voice->vc_PeriodSlideSpeed;
    // A step that would carry the distance past zero stops on the target.
    if (((distance + speed) ^ distance) >= 0)
        voice->vc_PeriodSlidePeriod = static_cast<int16_t>(voice->vc_PeriodSlidePeriod + speed);
    else
        voice->vc_PeriodSlidePeriod = voice->vc_PeriodSlideLimit;
    voice->vc_PlantPeriod = 1;
}

void run_vibrato(orv_voice *voice)
{
    // Without depth the last offset stays in force.
    if (voice->vc_VibratoDepth == 0)
        return;
    if (voice->vc_VibratoDelay > 0) {
        --voice->vc_VibratoDelay;
        return;
    }
    const int offset = (vib_tab[voice->vc_VibratoCurrent & 63] * voice->vc_VibratoDepth) >> 7;
    voice->vc_VibratoPeriod = static_cast<uint16_t>(offset);
    voice->vc_PlantPeriod = 1;
    voice->vc_VibratoCurrent = static_cast<int16_t>((voice->vc_VibratoCurrent + voice->vc_VibratoSpeed) & 63);
}

void run_entry(orv_tune *ht, orv_voice *voice)
{
    const int current = voice->vc_PerfCurrent;
    voice->vc_PerfCurrent = static_cast<int16_t>(current + 1);
    voice->vc_PerfWait = voice->vc_PerfSpeed;
    const orv_plsentry &entry = voice->vc_PerfList->pls_Entries[current];

    // Waveform numbers above 4 name no wave; such an entry keeps the current one.
    if (entry.ple_Waveform != 0 && entry.ple_Waveform <= 4) {
        voice->vc_Waveform = static_cast<uint8_t>(entry.ple_Waveform - 1);
        voice->vc_NewWaveform = 1;
        voice->vc_PeriodPerfSlideSpeed = voice->vc_PeriodPerfSlidePeriod = 0;
    }
    // A slide lasts one entry unless the entry renews it.
    voice->vc_PeriodPerfSlideOn = 0;
    for (int i = 0; i < 2; ++i)
        orv_plist_command_parse(ht, voice, static_cast<uint8_t>(entry.ple_FX[i]),
                                static_cast<uint8_t>(entry.ple_FXParam[i]));
    if (entry.ple_Note != 0) {
        voice->vc_InstrPeriod = entry.ple_Note;
        voice->vc_PlantPeriod = 1;
        voice->vc_FixedNote = static_cast<uint8_t>(entry.ple_Fixed);
    }
}

void run_performance_list(orv_tune *ht, orv_voice *voice)
{
    if (!voice->vc_PerfList)
        return;
    const orv_instrument *instrument = voice->vc_Instrument;
    if (instrument && voice->vc_PerfCurrent < instrument->ins_PList.pls_Length) {
        // A speed of 0 runs an entry every tick, like 1.
        if (--voice->vc_PerfWait <= 0)
            run_entry(ht, voice);
    } else if (voice->vc_PerfWait != 0) {
        --voice->vc_PerfWait;
    } else {
        voice->vc_PeriodPerfSlideSpeed = 0;
    }
}

void run_performance_slide(orv_voice *voice)
{
    if (!voice->vc_PeriodPerfSlideOn)
        return;
    voice->vc_PeriodPerfSlidePeriod =
        static_cast<int16_t>(voice->vc_PeriodPerfSlidePeriod - voice->vc_PeriodPerfSlideSpeed);
    if (voice->vc_PeriodPerfSlidePeriod != 0)
        voice->vc_PlantPeriod = 1;
}

// The period of a note: relative notes add the step note and transpose and
// follow the step slides; the performance slide and vibrato always apply.
int16_t compose_period(const orv_voice *voice, int note, bool fixed)
{
    if (!fixed) {
        const int transpose =
            voice->vc_OverrideTranspose != no_override ? voice->vc_OverrideTranspose : voice->vc_Transpose;
        note += transpose + voice->vc_TrackPeriod - 1;
    }
    if (note > highest_note)
        note = highest_note;
    if (note < 0)
        note = 0;
    int period = period_tab[note];
    if (!fixed)
        period += voice->vc_PeriodSlidePeriod;
    period += voice->vc_PeriodPerfSlidePeriod + static_cast<int16_t>(voice->vc_VibratoPeriod);
    if (period > highest_period)
        period = highest_period;
    if (period < lowest_period)
        period = lowest_period;
    return static_cast<int16_t>(period);
}

int16_t compose_volume(const orv_voice *voice)
{
    int32_t volume = voice->vc_ADSRVolume >> 8;
    volume = (volume * voice->vc_NoteMaxVolume) >> 6;
    volume = (volume * voice->vc_PerfSubVolume) >> 6;
    volume = (volume * voice->vc_TrackMasterVolume) >> 6;
    return static_cast<int16_t>(volume);
}

} // namespace

extern "C" void orv_process_frame(orv_tune *ht, orv_voice *voice)
{
    if (!voice->vc_TrackOn)
        return;
    run_note_delay(ht, voice);
    arm_hard_cut(ht, voice);
    run_note_cut(voice);
    run_envelope(voice);
    run_volume_slide(voice);
    run_period_slide(voice);
    run_vibrato(voice);
    run_performance_list(ht, voice);
    run_performance_slide(voice);
    orv::modulate_square(voice);
    orv::modulate_filter(voice);
    orv::render_square(ht, voice);
    // Noise takes a new random start every tick.
    if (voice->vc_Waveform == 3)
        voice->vc_NewWaveform = 1;
    orv::select_ring_source(ht, voice);
    orv::select_wave_source(ht, voice);
    if (voice->vc_RingAudioSource)
        voice->vc_RingAudioPeriod =
            compose_period(voice, voice->vc_RingBasePeriod, voice->vc_RingFixedPeriod != 0);
    voice->vc_AudioPeriod = compose_period(voice, voice->vc_InstrPeriod, voice->vc_FixedNote != 0);
    voice->vc_AudioVolume = compose_volume(voice);
}
