// The instrument's performance list as the frame processing runs it.
#include "voice_fixture.h"

namespace
{

using FramePerformance = VoiceTest;

// At speed 2 an entry holds for two frames. The third runs in frame five; its wait reaches 0 in
// frame seven, and only frame eight, which finds the wait already at 0, drops the slide speed.
// vc_PerfCurrent counts the entries taken and stops at the length of 3.
TEST_F(FramePerformance, EntriesRunAtTheListSpeedAndStopAtItsLength)
{
    // Only the low byte of ple_Fixed is the flag.
    start_list(2, {entry(10), entry(20, 0, 0x0101), entry(30, 0, 0x0100)});
    // Set by hand, as no entry here has a slide command, so that the moment it is dropped can be
    // seen.
    voice->vc_PeriodPerfSlideSpeed = 5;

    std::vector<int> note, fixed, current, wait, slide;
    for (int i = 0; i < 8; ++i) {
        frame();
        note.push_back(voice->vc_InstrPeriod);
        fixed.push_back(voice->vc_FixedNote);
        current.push_back(voice->vc_PerfCurrent);
        wait.push_back(voice->vc_PerfWait);
        slide.push_back(voice->vc_PeriodPerfSlideSpeed);
    }
    EXPECT_EQ(note, (std::vector<int>{10, 10, 20, 20, 30, 30, 30, 30}));
    EXPECT_EQ(fixed, (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(current, (std::vector<int>{1, 1, 2, 2, 3, 3, 3, 3}));
    // After the last entry the wait runs out, then the slide speed is dropped.
    EXPECT_EQ(wait, (std::vector<int>{2, 1, 2, 1, 2, 1, 0, 0}));
    EXPECT_EQ(slide, (std::vector<int>{5, 5, 5, 5, 5, 5, 5, 0}));
    EXPECT_EQ(voice->vc_PlantPeriod, 1);
}

// The wait is back at 0 after each entry, so the next frame takes the next one. The fourth frame
// finds the list used up and keeps the last note.
TEST_F(FramePerformance, SpeedZeroRunsAnEntryEveryFrame)
{
    start_list(0, {entry(1), entry(2), entry(3)});
    EXPECT_EQ(frames(4, [&] { return voice->vc_InstrPeriod; }), (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(voice->vc_PerfWait, 0);
}

// Without an instrument the voice takes the same way out as at the end of a list: one frame spends
// the wait, the next drops the slide speed, and the entry with note 9 is not played.
TEST_F(FramePerformance, WithoutAnInstrumentTheListOnlyRunsOutItsWait)
{
    start_list(1, {entry(9)});
    // Only the voice's link is cut. The list stays reachable through vc_PerfList, so it is the
    // missing instrument that stops it.
    voice->vc_Instrument = nullptr;
    voice->vc_PerfWait = 1;
    voice->vc_PeriodPerfSlideSpeed = 5;
    frame();
    EXPECT_EQ(voice->vc_PerfWait, 0);
    EXPECT_EQ(voice->vc_PeriodPerfSlideSpeed, 5);
    frame();
    EXPECT_EQ(voice->vc_PeriodPerfSlideSpeed, 0);
    EXPECT_EQ(voice->vc_InstrPeriod, 0);
}

// Entry waveforms count from 1, so 2 selects waveform 1, and 0 means no change. Only an entry that
// does name a wave clears the slide's speed and its collected offset.
TEST_F(FramePerformance, EntryWaveformReplacesTheWaveAndEndsTheSlide)
{
    // Waveform numbers above 4 name no wave and keep the current one.
    start_list(0, {entry(0, 2), entry(0, 0), entry(0, 5)});
    voice->vc_PeriodPerfSlideSpeed = 4;
    voice->vc_PeriodPerfSlidePeriod = -9;

    frame();
    EXPECT_EQ(voice->vc_Waveform, 1);
    EXPECT_EQ(voice->vc_NewWaveform, 1);
    EXPECT_EQ(voice->vc_PeriodPerfSlideSpeed, 0);
    EXPECT_EQ(voice->vc_PeriodPerfSlidePeriod, 0);

    for (int i = 0; i < 2; ++i) {
        // The slide is primed again before each frame, because a wrong reset by entry 0 or 5 could
        // not be seen on values that are already 0.
        voice->vc_PeriodPerfSlideSpeed = 4;
        voice->vc_PeriodPerfSlidePeriod = -9;
        frame();
        EXPECT_EQ(voice->vc_Waveform, 1);
        EXPECT_EQ(voice->vc_PeriodPerfSlideSpeed, 4);
        EXPECT_EQ(voice->vc_PeriodPerfSlidePeriod, -9);
    }
}

// entry() stores 0x90 in a signed byte, where it is -112, so the expected 64 depends on the byte
// being widened without its sign. The second entry sets the note volume twice, to 0x20 and then
// 0x10, and the value left shows which command ran last.
TEST_F(FramePerformance, CommandsRunInOrderWithTheirBytesZeroExtended)
{
    start_list(0, {
                      // 0x90 only sets the performance volume when it arrives as 144.
                      entry(0, 0, 0, {0xC, 0xC}, {0x90, 0x20}),
                      entry(0, 0, 0, {0xC, 0xC}, {0x20, 0x10}),
                  });
    voice->vc_PerfSubVolume = 0;
    frame();
    EXPECT_EQ(voice->vc_PerfSubVolume, 64);
    EXPECT_EQ(voice->vc_NoteMaxVolume, 0x20);
    frame();
    EXPECT_EQ(voice->vc_NoteMaxVolume, 0x10);
}

// The slide takes 3 off the offset in each of the entry's two frames. The next entry, in frame
// three, stops the movement but keeps the -6 collected so far. Its note of 0 leaves note 25
// playing, so the period is 856 - 6.
TEST_F(FramePerformance, SlideLastsUntilTheNextEntry)
{
    voice->vc_InstrPeriod = 25;
    voice->vc_FixedNote = 1;
    start_list(2, {entry(0, 0, 0, {1, 0}, {3, 0}), entry(0)});
    EXPECT_EQ(frames(4, [&] { return voice->vc_PeriodPerfSlidePeriod; }), (std::vector<int>{-3, -6, -6, -6}));
    EXPECT_EQ(voice->vc_AudioPeriod, 856 - 6);
}

// A slide by 0 is switched on all the same, but the period is only marked as changed when the
// collected offset is not 0.
TEST_F(FramePerformance, SlideThatLeavesNoOffsetPlantsNoPeriod)
{
    start_list(4, {entry(0, 0, 0, {1, 0}, {0, 0})});
    frame();
    EXPECT_EQ(voice->vc_PeriodPerfSlideOn, 1);
    EXPECT_EQ(voice->vc_PlantPeriod, 0);
}

} // namespace
