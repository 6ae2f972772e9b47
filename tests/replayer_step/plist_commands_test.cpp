// Performance-list commands, one call of orv_plist_command_parse at a time.
#include <string>

#include "test_tune.h"

namespace
{

// Runs a single list command on one voice, voice 0 unless the test names another. The parser's
// results are read back from the voice's fields afterwards.
void command(TestTune &t, int32_t fx, int32_t param, int voice = 0)
{
    orv_plist_command_parse(t.ht, t.voice(voice), fx, param);
}

TEST(PlistCommands, UnusedCommandsAndNumbersAboveFifteenDoNothing)
{
    // The first five are the gaps among the sixteen numbers a nibble can hold. The rest check that
    // a larger number isn't cut down to its low nibble: 0x17 would become command 7 and, with
    // parameter 0x05, switch ring modulation on.
    for (int32_t fx : {0x6, 0xA, 0xB, 0xD, 0xE, 16, 0x17, 0x80, 0xFF}) {
        for (int32_t param : {0x00, 0x05, 0x41, 0x85, 0xFF}) {
            TestTune t;
            const auto before = t.snapshot();
            command(t, fx, param);
            EXPECT_TRUE(t.unchanged_since(before)) << "command " << fx << " param " << param;
        }
    }
}

// The dispatch table, which the coverage of the song fixtures reads, names
// every command that acts.
TEST(PlistCommands, TheTableNamesEveryCommandThatActs)
{
    for (int32_t fx = 0; fx <= 0xF; ++fx)
        for (int32_t param : {0x01, 0x05, 0x41, 0x85, 0xA5, 0xFF}) {
            TestTune t;
            const auto before = t.snapshot();
            command(t, fx, param);
            // This works in one direction only. A command that changes the tune must be in the
            // table, but a listed command that happens to change nothing with these parameters is
            // not reported.
            if (!t.unchanged_since(before)) {
                // Equality, not a bit test: the entry has to hold the list bit and no other.
                EXPECT_EQ(orv_plist_command_passes(fx), unsigned{ORV_IN_PLIST})
                    << "command " << fx << " param " << param;
            }
        }
}

TEST(PlistCommands, ModulationSwitchNibblesAndSigns)
{
    // The low nibble drives the square modulation and the high nibble the filter modulation. A
    // nibble of 0xF gives sign -1 and another nonzero nibble gives +1, so 0x1F means filter +1 and
    // square -1. A zero nibble leaves its side alone, except that 0x00 as a whole switches the
    // square with sign +1.
    struct Case {
        int32_t param;
        int16_t square_on, square_sign; // the signs start at 0 to show which were set
        uint8_t filter_on;
        int16_t filter_sign;
    };
    const Case cases[] = {
        {0x00, 1, 1, 0, 0},   {0x01, 1, 1, 0, 0}, {0x0F, 1, -1, 0, 0}, {0x05, 1, 1, 0, 0},
        {0xF0, 0, 0, 1, -1},  {0x10, 0, 0, 1, 1}, {0x11, 1, 1, 1, 1},  {0x1F, 1, -1, 1, 1},
        {0xFF, 1, -1, 1, -1}, {0xE2, 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        command(t, 0x4, c.param);
        // The parameter is printed in decimal, so a failure for 0xFF is labelled 4255.
        const std::string what = "4" + std::to_string(c.param);
        EXPECT_EQ(v->vc_SquareOn, c.square_on) << what;
        EXPECT_EQ(v->vc_SquareInit, c.square_on) << what;
        EXPECT_EQ(v->vc_SquareSign, c.square_sign) << what;
        EXPECT_EQ(v->vc_FilterOn, c.filter_on) << what;
        EXPECT_EQ(v->vc_FilterInit, c.filter_on) << what;
        EXPECT_EQ(v->vc_FilterSign, c.filter_sign) << what;
    }
}

TEST(PlistCommands, ModulationSwitchesToggle)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    command(t, 0x4, 0x11);
    // Without this reset the 1 left by the first command would hide whether the second one sets
    // the flags again.
    v->vc_SquareInit = v->vc_FilterInit = 0; // as after the first modulation step
    // Both nibbles are nonzero, so both switches flip to off. The signs are still written, and the
    // init flags stay 0 because only switching on raises them.
    command(t, 0x4, 0xFF);
    EXPECT_EQ(v->vc_SquareOn, 0);
    EXPECT_EQ(v->vc_SquareInit, 0);
    EXPECT_EQ(v->vc_SquareSign, -1);
    EXPECT_EQ(v->vc_FilterOn, 0);
    EXPECT_EQ(v->vc_FilterInit, 0);
    EXPECT_EQ(v->vc_FilterSign, -1);
    // Only the square comes back on here, since 0x00 does not address the filter.
    command(t, 0x4, 0x00);
    EXPECT_EQ(v->vc_SquareOn, 1);
    EXPECT_EQ(v->vc_SquareInit, 1);
    EXPECT_EQ(v->vc_SquareSign, 1);
}

TEST(PlistCommands, FilterPositionRangeAndStepOverride)
{
    // Positions 1 to 0x3F are accepted. For 0x00, 0x40 and 0xFF the expected 7 is the value preset
    // below, meaning that nothing was written.
    const std::pair<int32_t, int16_t> cases[] = {{0x01, 1}, {0x20, 32}, {0x3F, 63},
                                                 {0x00, 7}, {0x40, 7},  {0xFF, 7}};
    for (auto [param, pos] : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_FilterPos = 7;
        command(t, 0x0, param);
        EXPECT_EQ(v->vc_FilterPos, pos) << std::hex << param;
        // A new waveform is requested only when a position was taken. Comparing with 7 is enough
        // to tell, as no accepted case sets position 7.
        EXPECT_EQ(v->vc_NewWaveform, pos == 7 ? 0 : 1) << std::hex << param;
    }

    // A step's filter position wins once.
    TestTune t;
    orv_voice *v = t.voice(0);
    // Step effect 4 with a parameter below 0x40 doesn't move the filter itself. It leaves 16 in
    // vc_IgnoreFilter for the next valid list command to pick up.
    orv_process_stepfx_3(t.ht, v, 0x4, 0x10);
    command(t, 0x0, 0x40); // out of range: the step's position stays pending
    EXPECT_EQ(v->vc_IgnoreFilter, 0x10);
    // The command asks for 32 but the pending 16 is used instead and then cleared, so the same
    // command sent again reaches 32.
    command(t, 0x0, 0x20);
    EXPECT_EQ(v->vc_FilterPos, 16);
    EXPECT_EQ(v->vc_IgnoreFilter, 0);
    EXPECT_EQ(v->vc_NewWaveform, 1);
    command(t, 0x0, 0x20);
    EXPECT_EQ(v->vc_FilterPos, 32);
}

TEST(PlistCommands, SquareWidthYieldsOnceToAStepWidth)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    // Widths are shifted right by 5 minus the wave length. At length 3 the step's 0x40 becomes 16
    // and the list's 0x20 becomes 8, so the two can be told apart.
    v->vc_WaveLength = 3;
    int32_t note = 0;
    orv_process_stepfx_2(t.ht, v, 0x9, 0x40, &note);
    ASSERT_EQ(v->vc_SquarePos, 16);
    command(t, 0x3, 0x20);
    EXPECT_EQ(v->vc_SquarePos, 16);
    EXPECT_EQ(v->vc_IgnoreSquare, 0);
    command(t, 0x3, 0x20);
    EXPECT_EQ(v->vc_SquarePos, 8);

    // At length 2 the shift is 3, so 0x3F gives 7. At length 0 the shift is 5: 0xFF gives 7 and
    // 0x1F drops to 0.
    const std::tuple<int32_t, uint16_t, int16_t> cases[] = {
        {0x20, 5, 32}, {0x3F, 2, 7}, {0xFF, 0, 7}, {0x1F, 0, 0}};
    for (auto [param, wave_length, pos] : cases) {
        v->vc_WaveLength = wave_length;
        command(t, 0x3, param);
        EXPECT_EQ(v->vc_SquarePos, pos) << std::hex << param << " at length " << wave_length;
    }
}

TEST(PlistCommands, PeriodSlidesAndJump)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    command(t, 0x1, 0xFF);
    EXPECT_EQ(v->vc_PeriodPerfSlideSpeed, 255);
    EXPECT_EQ(v->vc_PeriodPerfSlideOn, 1);
    // Cleared so that command 2 has to raise the flag itself.
    v->vc_PeriodPerfSlideOn = 0;
    command(t, 0x2, 0x10);
    // In the list, command 1 slides with a positive speed and command 2 with a negative one, the
    // reverse of the signs that step effects 1 and 2 store.
    EXPECT_EQ(v->vc_PeriodPerfSlideSpeed, -16);
    EXPECT_EQ(v->vc_PeriodPerfSlideOn, 1);
    // Not checked against the list's length.
    command(t, 0x5, 0xFF);
    EXPECT_EQ(v->vc_PerfCurrent, 255);
    command(t, 0x5, 0x00);
    EXPECT_EQ(v->vc_PerfCurrent, 0);
}

TEST(PlistCommands, RingModulationRanges)
{
    // Base periods 1 to 0x3C are accepted as they are and count as fixed. With 0x80 added they are
    // accepted as not fixed: 0xBC is 0x80 + 60. The other parameters tested switch the ring
    // modulation off and zero both fields.
    struct Case {
        int32_t fx;
        int32_t param;
        bool on;
        int16_t base;
        uint8_t fixed;
    };
    const Case cases[] = {
        {0x7, 0x05, true, 5, 1},  {0x7, 0x01, true, 1, 1},  {0x8, 0x3C, true, 60, 1},
        {0x7, 0x85, true, 5, 0},  {0x8, 0x81, true, 1, 0},  {0x7, 0xBC, true, 60, 0},
        {0x7, 0x00, false, 0, 0}, {0x7, 0x3D, false, 0, 0}, {0x8, 0x80, false, 0, 0},
        {0x7, 0xBD, false, 0, 0}, {0x8, 0xFF, false, 0, 0}, {0x8, 0x40, false, 0, 0},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        int8_t buffer = 0;
        v->vc_RingBasePeriod = 33;
        // Starts as the opposite of the expected value, so the check fails unless the command
        // writes it.
        v->vc_RingFixedPeriod = 1 - c.fixed;
        v->vc_RingWaveform = 2; // neither wave, to show whether it was written
        v->vc_RingNewWaveform = 1;
        v->vc_RingAudioSource = &buffer;
        v->vc_RingMixSource = &buffer;
        command(t, c.fx, c.param);
        const std::string what = std::to_string(c.fx) + " " + std::to_string(c.param);
        EXPECT_EQ(v->vc_RingBasePeriod, c.base) << what;
        EXPECT_EQ(v->vc_RingFixedPeriod, c.fixed) << what;
        EXPECT_EQ(v->vc_RingNewWaveform, c.on ? 1 : 0) << what;
        EXPECT_EQ(v->vc_RingPlantPeriod, c.on ? 1 : 0) << what;
        // Command 7 selects wave 0 and command 8 wave 1. Switching off leaves the field as it was.
        EXPECT_EQ(v->vc_RingWaveform, c.on ? c.fx - 0x7 : 2) << what;
        // Switching on leaves the buffers to the frame processing and audio setup.
        EXPECT_EQ(v->vc_RingAudioSource, c.on ? &buffer : nullptr) << what;
        EXPECT_EQ(v->vc_RingMixSource, c.on ? &buffer : nullptr) << what;
    }
}

TEST(PlistCommands, PanLeavesTheStepPan)
{
    // The parameter is a signed byte added to the centre, 128. 0xFF is -1 and gives 127, and 0x80
    // is -128 and gives 0.
    const std::pair<int32_t, uint32_t> cases[] = {{0xFF, 127}, {0x80, 0}, {0x00, 128}, {0x7F, 255}};
    for (auto [param, pan] : cases) {
        TestTune t;
        orv_voice *v = t.voice(3);
        const uint32_t step_pan = v->vc_SetPan;
        command(t, 0x9, param, 3);
        EXPECT_EQ(v->vc_Pan, pan) << std::hex << param;
        EXPECT_EQ(v->vc_SetPan, step_pan);
        // The multipliers follow the pan just set, not the one kept in vc_SetPan.
        EXPECT_EQ(v->vc_PanMultLeft, panning_left[pan]);
        EXPECT_EQ(v->vc_PanMultRight, panning_right[pan]);
    }
}

TEST(PlistCommands, VolumeRanges)
{
    // Three ranges, each 0 to 64 above its base: 0x00 for the note volume, 0x50 for the list's own
    // volume, 0xA0 for the track master. 0x60 gives 16 and 0xC0 gives 32. Values between the
    // ranges, such as 0x45, 0x91 and 0xE1, change nothing.
    struct Case {
        int32_t param;
        int16_t note_volume; // starts at 50
        uint16_t sub_volume; // starts at 64
        uint8_t master;      // starts at 64
    };
    const Case cases[] = {
        {0x00, 0, 64, 64},  {0x40, 64, 64, 64}, {0x45, 50, 64, 64}, {0x4F, 50, 64, 64}, {0x50, 50, 0, 64},
        {0x90, 50, 64, 64}, {0x60, 50, 16, 64}, {0x91, 50, 64, 64}, {0x9F, 50, 64, 64}, {0xA0, 50, 64, 0},
        {0xE0, 50, 64, 64}, {0xC0, 50, 64, 32}, {0xE1, 50, 64, 64}, {0xFF, 50, 64, 64},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(1);
        v->vc_NoteMaxVolume = 50;
        v->vc_PerfSubVolume = 64;
        command(t, 0xC, c.param, 1);
        const std::string what = "C" + std::to_string(c.param);
        EXPECT_EQ(v->vc_NoteMaxVolume, c.note_volume) << what;
        EXPECT_EQ(v->vc_PerfSubVolume, c.sub_volume) << what;
        EXPECT_EQ(v->vc_TrackMasterVolume, c.master) << what;
        // Only the voice running the list.
        EXPECT_EQ(t.voice(0)->vc_TrackMasterVolume, 64) << what;
    }
}

TEST(PlistCommands, SpeedSetsTheWaitToo)
{
    // Zero is stored like any other speed. The wait takes the new value at once and does not
    // finish the 2 frames that were left.
    for (int32_t speed : {0x00, 0x01, 0x07, 0xFF}) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_PerfSpeed = 3;
        v->vc_PerfWait = 2;
        command(t, 0xF, speed);
        EXPECT_EQ(v->vc_PerfSpeed, speed);
        EXPECT_EQ(v->vc_PerfWait, speed);
    }
}

} // namespace
