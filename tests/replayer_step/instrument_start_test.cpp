// What a step with an instrument number loads into the voice, and what it
// leaves alone.
#include "test_tune.h"

namespace
{

// Starts instrument 2 on voice 0 from a row without note or effects.
void start(TestTune &t)
{
    // The instrument must be set up before this step is processed, since its values are loaded
    // into the voice there and then.
    t.current_step(0) = {0, 2, 0, 0, 0, 0};
    orv_process_step(t.ht, t.voice(0));
}

// A delta is the change in volume times 256 over the phase's frames. In the first case the attack
// rises from 0: 64 * 256 / 4 = 4096. The decay starts at the attack's volume: (32 - 64) * 256 / 3
// = -2730.67, kept as -2730. The release starts at the decay's volume: (0 - 32) * 256 / 5 =
// -1638.4, kept as -1638.
TEST(InstrumentStart, EnvelopeDeltasPerFrame)
{
    struct Case {
        orv_envelope ins;
        int16_t attack, decay, release;
    };
    const Case cases[] = {
        {{4, 64, 3, 32, 10, 5, 0, 0}, 4096, -2730, -1638}, // truncated toward zero, not down
        {{0, 64, 0, 32, 0, 0, 10, 0}, 0, 0, 0},            // phases of 0 frames are not divided
        {{255, 1, 7, 255, 200, 3, 2, 0}, 1, 9289, -21589},
        {{1, 255, 1, 0, 0, 1, 255, 0}, -256, 256, -256}, // +-65280 kept in 16 bits
    };
    for (const Case &c : cases) {
        TestTune t;
        t.instrument(2).ins_Envelope = c.ins;
        start(t);
        const orv_envelope &run = t.voice(0)->vc_ADSR;
        // The frame counts are taken over as they are, while the volume fields of the running
        // envelope hold deltas per frame and not target volumes.
        EXPECT_EQ(run.aFrames, c.ins.aFrames);
        EXPECT_EQ(run.dFrames, c.ins.dFrames);
        EXPECT_EQ(run.sFrames, c.ins.sFrames);
        EXPECT_EQ(run.rFrames, c.ins.rFrames);
        EXPECT_EQ(run.aVolume, c.attack) << "attack of " << c.ins.aFrames << " frames to " << c.ins.aVolume;
        EXPECT_EQ(run.dVolume, c.decay) << "decay of " << c.ins.dFrames << " frames to " << c.ins.dVolume;
        EXPECT_EQ(run.rVolume, c.release) << "release of " << c.ins.rFrames << " frames to " << c.ins.rVolume;
    }
}

// Limits are shifted right by 5 minus the wave length: 0x3F at length 2 becomes 63 >> 3 = 7, and
// at length 5 it stays 63. They are then put in order, so limits given the wrong way round still
// come out low and high.
TEST(InstrumentStart, SquareLimitsScaledToTheWaveLengthAndOrdered)
{
    struct Case {
        uint8_t lower, upper, wave_length;
        int16_t lo, hi;
    };
    const Case cases[] = {
        {0x20, 0x3F, 2, 4, 7}, {0x3F, 0x20, 2, 4, 7},  {0x20, 0x3F, 5, 32, 63},
        {0x20, 0x3F, 0, 1, 1}, {0xFF, 0x00, 3, 0, 63}, {0x80, 0xFF, 4, 64, 127},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_instrument &ins = t.instrument(2);
        ins.ins_SquareLowerLimit = c.lower;
        ins.ins_SquareUpperLimit = c.upper;
        ins.ins_WaveLength = c.wave_length;
        start(t);
        EXPECT_EQ(t.voice(0)->vc_WaveLength, c.wave_length);
        EXPECT_EQ(t.voice(0)->vc_SquareLowerLimit, c.lo) << std::hex << int{c.lower} << "/" << int{c.upper};
        EXPECT_EQ(t.voice(0)->vc_SquareUpperLimit, c.hi) << std::hex << int{c.lower} << "/" << int{c.upper};
    }
}

// Bit 7 of a limit belongs to the speed and not to the limit: the lower one's adds 0x20, the upper
// one's 0x40. With 0x85 as the lower limit and speed 3, the voice gets speed 0x23 and limit 5.
TEST(InstrumentStart, FilterLimitsCarryTheHighSpeedBits)
{
    struct Case {
        uint8_t lower, upper, speed;
        int16_t voice_speed, lo, hi;
    };
    // The second case shows that the bits go by the instrument's fields and not by the ordered
    // limits: 0x85 is its upper limit and adds 0x40, though the 5 ends up as the voice's lower
    // limit.
    const Case cases[] = {
        {0x85, 0x10, 3, 0x23, 5, 16}, {0x10, 0x85, 3, 0x43, 5, 16},       {0x81, 0x82, 1, 0x61, 1, 2},
        {0x3F, 0x01, 0, 0, 1, 63},    {0xFF, 0xFF, 0x3F, 0x7F, 127, 127},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_instrument &ins = t.instrument(2);
        ins.ins_FilterLowerLimit = c.lower;
        ins.ins_FilterUpperLimit = c.upper;
        ins.ins_FilterSpeed = c.speed;
        start(t);
        const orv_voice *v = t.voice(0);
        const auto what = ::testing::Message()
                          << std::hex << int{c.lower} << "/" << int{c.upper} << " speed " << int{c.speed};
        EXPECT_EQ(v->vc_FilterSpeed, c.voice_speed) << what;
        EXPECT_EQ(v->vc_FilterLowerLimit, c.lo) << what;
        EXPECT_EQ(v->vc_FilterUpperLimit, c.hi) << what;
        // The position starts at 32 whatever the limits, even where 32 lies outside them, as with
        // 1 and 2.
        EXPECT_EQ(v->vc_FilterPos, 32) << what;
    }
}

// The fields expected to be reset are first given other values, since a new voice might already
// hold the expected ones.
TEST(InstrumentStart, LoadsTheInstrumentAndResetsItsRunningState)
{
    TestTune t;
    orv_instrument &ins = t.instrument(2);
    ins.ins_Volume = 48;
    ins.ins_WaveLength = 3;
    ins.ins_VibratoDelay = 5;
    ins.ins_VibratoSpeed = 6;
    ins.ins_VibratoDepth = 7;
    ins.ins_HardCutRelease = 1;
    ins.ins_HardCutReleaseFrames = 4;
    ins.ins_PList.pls_Speed = 9;

    orv_voice *v = t.voice(0);
    int8_t ring_buffer_marker = 0;
    v->vc_SetPan = 200;
    orv_plist_command_parse(t.ht, v, 0x9, 0x90); // a list pan lasts until the next start
    v->vc_PeriodSlideSpeed = 3;
    v->vc_PeriodSlidePeriod = -40;
    v->vc_PeriodSlideLimit = -90;
    v->vc_PerfSubVolume = 10;
    v->vc_ADSRVolume = 5000;
    v->vc_SamplePos = 12345;
    v->vc_VibratoCurrent = 33;
    v->vc_VibratoPeriod = 17;
    v->vc_SquareSlidingIn = v->vc_SquareOn = 1;
    v->vc_IgnoreSquare = 1;
    v->vc_SquareWait = 8;
    v->vc_FilterOn = 1;
    v->vc_FilterWait = 3;
    v->vc_IgnoreFilter = 12;
    v->vc_FilterSlidingIn = 1;
    v->vc_PerfCurrent = 4;
    v->vc_PerfWait = 2;
    v->vc_RingMixSource = &ring_buffer_marker;
    v->vc_RingSamplePos = 77;
    v->vc_RingPlantPeriod = 1;
    v->vc_RingNewWaveform = 1;

    start(t);

    // The pan comes back from vc_SetPan, and both multipliers from the panning tables at that same
    // index.
    EXPECT_EQ(v->vc_Pan, 200u);
    EXPECT_EQ(v->vc_PanMultLeft, panning_left[200]);
    EXPECT_EQ(v->vc_PanMultRight, panning_right[200]);
    EXPECT_EQ(v->vc_PeriodSlideSpeed, 0);
    EXPECT_EQ(v->vc_PeriodSlidePeriod, 0);
    EXPECT_EQ(v->vc_PeriodSlideLimit, 0);
    // This goes back to 64, not to 0 like its neighbours.
    EXPECT_EQ(v->vc_PerfSubVolume, 64);
    EXPECT_EQ(v->vc_ADSRVolume, 0);
    EXPECT_EQ(v->vc_Instrument, &ins);
    EXPECT_EQ(v->vc_SamplePos, 0u);
    EXPECT_EQ(v->vc_WaveLength, 3);
    EXPECT_EQ(v->vc_NoteMaxVolume, 48);
    EXPECT_EQ(v->vc_VibratoCurrent, 0);
    EXPECT_EQ(v->vc_VibratoDelay, 5);
    EXPECT_EQ(v->vc_VibratoSpeed, 6);
    EXPECT_EQ(v->vc_VibratoDepth, 7);
    EXPECT_EQ(v->vc_VibratoPeriod, 0);
    EXPECT_EQ(v->vc_HardCutRelease, 1);
    // The hard cut count is loaded from the instrument's release frames, not from its release
    // flag.
    EXPECT_EQ(v->vc_HardCut, 4);
    EXPECT_EQ(v->vc_SquareSlidingIn, 0);
    EXPECT_EQ(v->vc_IgnoreSquare, 0);
    EXPECT_EQ(v->vc_SquareOn, 0);
    EXPECT_EQ(v->vc_SquareWait, 0);
    EXPECT_EQ(v->vc_FilterOn, 0);
    EXPECT_EQ(v->vc_FilterWait, 0);
    EXPECT_EQ(v->vc_IgnoreFilter, 0);
    EXPECT_EQ(v->vc_FilterSlidingIn, 0);
    EXPECT_EQ(v->vc_PerfCurrent, 0);
    EXPECT_EQ(v->vc_PerfWait, 0);
    EXPECT_EQ(v->vc_PerfSpeed, 9);
    // The voice points at the list inside the instrument and holds no copy, so the instrument has
    // to stay in place while the voice plays it.
    EXPECT_EQ(v->vc_PerfList, &ins.ins_PList);
    EXPECT_EQ(v->vc_RingMixSource, nullptr);
    EXPECT_EQ(v->vc_RingSamplePos, 0u);
    EXPECT_EQ(v->vc_RingPlantPeriod, 0);
    EXPECT_EQ(v->vc_RingNewWaveform, 0);
}

// The values set here are all nonzero, so a start that began to clear one of these fields would
// fail the test.
TEST(InstrumentStart, KeepsWaveformModulationDirectionsSlidesAndRingSettings)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    int8_t ring_source = 0;
    v->vc_Waveform = 3;
    v->vc_NewWaveform = 1;
    v->vc_InstrPeriod = 5;
    v->vc_FixedNote = 1;
    v->vc_SquarePos = 9;
    v->vc_SquareSign = -1;
    v->vc_SquareInit = 1;
    v->vc_FilterSign = -1;
    v->vc_FilterInit = 1;
    v->vc_PeriodPerfSlideSpeed = 4;
    v->vc_PeriodPerfSlidePeriod = -20;
    v->vc_PeriodPerfSlideOn = 1;
    v->vc_NoteCutOn = 1;
    v->vc_NoteCutWait = 2;
    v->vc_TrackMasterVolume = 30;
    v->vc_RingBasePeriod = 12;
    v->vc_RingFixedPeriod = 1;
    v->vc_RingWaveform = 1;
    v->vc_RingAudioSource = &ring_source;
    v->vc_TrackPeriod = 22;

    start(t);

    // Shows that the start took place; without this the checks below would also pass if nothing
    // had happened.
    EXPECT_EQ(v->vc_Instrument, &t.instrument(2));
    EXPECT_EQ(v->vc_Waveform, 3);
    EXPECT_EQ(v->vc_NewWaveform, 1);
    EXPECT_EQ(v->vc_InstrPeriod, 5);
    EXPECT_EQ(v->vc_FixedNote, 1);
    EXPECT_EQ(v->vc_SquarePos, 9);
    EXPECT_EQ(v->vc_SquareSign, -1);
    EXPECT_EQ(v->vc_SquareInit, 1);
    EXPECT_EQ(v->vc_FilterSign, -1);
    EXPECT_EQ(v->vc_FilterInit, 1);
    EXPECT_EQ(v->vc_PeriodPerfSlideSpeed, 4);
    EXPECT_EQ(v->vc_PeriodPerfSlidePeriod, -20);
    EXPECT_EQ(v->vc_PeriodPerfSlideOn, 1);
    EXPECT_EQ(v->vc_NoteCutOn, 1);
    EXPECT_EQ(v->vc_NoteCutWait, 2);
    EXPECT_EQ(v->vc_TrackMasterVolume, 30);
    EXPECT_EQ(v->vc_RingBasePeriod, 12);
    EXPECT_EQ(v->vc_RingFixedPeriod, 1);
    EXPECT_EQ(v->vc_RingWaveform, 1);
    EXPECT_EQ(v->vc_RingAudioSource, &ring_source);
    EXPECT_EQ(v->vc_TrackPeriod, 22); // a row without a note keeps the sounding note
    // Not set above: a row without a note leaves this at 0.
    EXPECT_EQ(v->vc_PlantPeriod, 0);
}

TEST(InstrumentStart, StepPanSurvivesLaterStarts)
{
    TestTune t;
    orv_voice *v = t.voice(1);
    // Effect 7 with 0x80 puts the pan at 0, the first entry of the panning tables.
    t.current_step(1) = {0, 0, 0x7, 0x80, 0, 0};
    orv_process_step(t.ht, v);
    t.ht->ht_NoteNr = 1;
    // This step carries an instrument and no effect, so the pan of 0 checked below has to come
    // from what the first step left in the voice.
    t.current_step(1) = {0, 1, 0, 0, 0, 0};
    orv_process_step(t.ht, v);
    EXPECT_EQ(v->vc_Pan, 0u);
    EXPECT_EQ(v->vc_PanMultLeft, panning_left[0]);
    EXPECT_EQ(v->vc_PanMultRight, panning_right[0]);
}

} // namespace
