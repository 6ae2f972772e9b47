// Whole rows through orv_process_step: what is read, the order of the three
// passes around the instrument start and the note, and the note delay.
#include <string>

#include "test_tune.h"

namespace
{

// Gives each test a fresh tune at speed 6 with a prepared instrument 1. Tests that loop over cases
// build a further tune for each one, because a played row leaves state behind in the voice and the
// tune.
class StepRow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        t.ht->ht_Tempo = 6;
        orv_instrument &ins = t.instrument(1);
        // Volume, wave length, vibrato depth and cut release are values the pass tests can
        // recognise, for example 55 after a fine volume up of 5 on top of this 50.
        ins.ins_Volume = 50;
        ins.ins_WaveLength = 2;
        ins.ins_VibratoDepth = 7;
        ins.ins_HardCutRelease = 1;
        ins.ins_HardCutReleaseFrames = 2;
        ins.ins_Envelope = {4, 64, 0, 0, 0, 0, 0, 0};
        ins.ins_PList.pls_Speed = 3;
    }

    // Row `ht_NoteNr` of voice 0.
    orv_step &row() { return t.current_step(0); }
    // Which row is played depends on ht_NoteNr at the time of the call, so a test that moves on
    // must set it first.
    void play() { orv_process_step(t.ht, v); }

    // Must stay declared above v, whose initialiser already asks this tune for its voice.
    TestTune t;
    orv_voice *v = t.voice(0);
};

TEST_F(StepRow, MutedVoiceIsLeftAlone)
{
    // Note, instrument, speed and volume slide are all present, so anything that is read from the
    // row would show up.
    row() = {30, 1, 0xF, 0x03, 0xA, 0x21};
    v->vc_TrackOn = 0;
    // A running slide is normally ended by the next row. For a muted voice even that must not
    // happen.
    v->vc_VolumeSlideUp = 3;
    const auto before = t.snapshot();
    play();
    EXPECT_TRUE(t.unchanged_since(before));
}

TEST_F(StepRow, StepComesFromThePositionListAtTheCurrentRow)
{
    // The lookup goes from position 2 to its track for voice 0, track 9, and then to row 17 of
    // that track.
    t.ht->ht_PosNr = 2;
    t.ht->ht_NoteNr = 17;
    t.ht->ht_Positions[2].pos_Track[0] = 9;
    t.ht->ht_Tracks[9][17].stp_Note = 33;
    v->vc_Track = 5; // the voice's own copy is not what the step processing reads
    // A different note in track 5, so reading through the voice's own track number would give 44.
    t.ht->ht_Tracks[5][17].stp_Note = 44;
    play();
    EXPECT_EQ(v->vc_TrackPeriod, 33);
}

TEST_F(StepRow, NoteIsPlantedAndEndsATransposeFreeze)
{
    // Stands for a freeze already in force; 1000 afterwards means that there is none.
    v->vc_OverrideTranspose = 4;
    row() = {30, 0, 0, 0, 0, 0};
    play();
    EXPECT_EQ(v->vc_TrackPeriod, 30);
    EXPECT_EQ(v->vc_PlantPeriod, 1);
    EXPECT_EQ(v->vc_OverrideTranspose, 1000);

    // A row without a note keeps both.
    v->vc_PlantPeriod = 0;
    v->vc_OverrideTranspose = 4;
    t.ht->ht_NoteNr = 1;
    play();
    EXPECT_EQ(v->vc_TrackPeriod, 30);
    EXPECT_EQ(v->vc_PlantPeriod, 0);
    EXPECT_EQ(v->vc_OverrideTranspose, 4);
}

TEST_F(StepRow, SlidesLastOneRow)
{
    v->vc_VolumeSlideUp = 2;
    v->vc_VolumeSlideDown = 1;
    v->vc_PeriodSlideOn = 1;
    play(); // an empty row
    EXPECT_EQ(v->vc_VolumeSlideUp, 0);
    EXPECT_EQ(v->vc_VolumeSlideDown, 0);
    EXPECT_EQ(v->vc_PeriodSlideOn, 0);

    // The row number has to change before row() is used, as row() returns the step at the current
    // number.
    t.ht->ht_NoteNr = 1;
    row() = {0, 1, 0x1, 0x05, 0xA, 0x12};
    play(); // renewed by the row, with an instrument start in between
    EXPECT_EQ(v->vc_PeriodSlideOn, 1);
    // The period slide is set in pass 3 and the volume slide in pass 1, so the volume slide has to
    // survive the instrument start between them.
    EXPECT_EQ(v->vc_PeriodSlideSpeed, -5);
    EXPECT_EQ(v->vc_VolumeSlideUp, 1);
    EXPECT_EQ(v->vc_VolumeSlideDown, 2);
}

TEST_F(StepRow, OnlyInstrumentsOneToTheHighestNumberStart)
{
    // Brackets the highest instrument number of the test tune: 3 starts and 4 does not. 0 means
    // that the row names no instrument.
    const std::pair<uint8_t, bool> cases[] = {{0, false}, {1, true}, {3, true}, {4, false}, {255, false}};
    for (auto [instr, starts] : cases) {
        TestTune fresh;
        fresh.current_step(0) = {0, instr, 0, 0, 0, 0};
        orv_voice *voice = fresh.voice(0);
        orv_process_step(fresh.ht, voice);
        orv_instrument *expected = starts ? &fresh.instrument(instr) : nullptr;
        EXPECT_EQ(voice->vc_Instrument, expected) << "instrument " << int{instr};
        // The list pointer leads into the tune's own instrument, not to a copy. The conditional
        // also keeps the null pointer from being followed when nothing starts.
        EXPECT_EQ(voice->vc_PerfList, starts ? &expected->ins_PList : nullptr) << "instrument " << int{instr};
    }
}

TEST_F(StepRow, TuneWithoutInstrumentsIgnoresInstrumentNumbers)
{
    // Instrument 1 is still filled in, so only the count can be what rejects it. The note on the
    // same row plays regardless.
    t.ht->ht_InstrumentNr = 0;
    row() = {12, 1, 0, 0, 0, 0};
    play();
    EXPECT_EQ(v->vc_Instrument, nullptr);
    EXPECT_EQ(v->vc_TrackPeriod, 12);
}

// Each effect on the same row as an instrument start shows on which side of
// the start (and of the note) its pass runs.
TEST_F(StepRow, PassesRunAroundTheInstrumentStartAndTheNote)
{
    // The cases pin down this order: pass 1, instrument start, pass 2, note, pass 3. An effect
    // that the start or the note would overwrite has to come later, and one that must influence
    // them has to come earlier.
    struct Case {
        const char *what;
        orv_step step;
        // A plain function pointer is enough because the lambdas capture nothing; each looks only
        // at the voice it is given.
        bool (*holds)(const orv_voice &);
    };
    const Case cases[] = {
        {"pan survives the start",
         {20, 1, 0x7, 0x7F, 0, 0},
         [](const orv_voice &v) { return v.vc_Pan == 255; }},
        {"volume after the start",
         {20, 1, 0xC, 0x21, 0, 0},
         [](const orv_voice &v) { return v.vc_NoteMaxVolume == 0x21; }},
        {"fine volume on the instrument's",
         {20, 1, 0xE, 0xA5, 0, 0},
         [](const orv_voice &v) { return v.vc_NoteMaxVolume == 55; }},
        {"cut release reloaded by the start",
         {20, 1, 0xE, 0xC3, 0, 0},
         [](const orv_voice &v) { return v.vc_NoteCutOn == 1 && v.vc_HardCutRelease == 1; }},
        {"cut without a start silences",
         {20, 0, 0xE, 0xC3, 0, 0},
         [](const orv_voice &v) { return v.vc_NoteCutOn == 1 && v.vc_HardCutRelease == 0; }},
        {"fine slide after the start",
         {20, 1, 0xE, 0x13, 0, 0},
         [](const orv_voice &v) { return v.vc_PeriodSlidePeriod == -3 && v.vc_PlantPeriod == 1; }},
        {"vibrato depth after the start",
         {20, 1, 0xE, 0x43, 0, 0},
         [](const orv_voice &v) { return v.vc_VibratoDepth == 3; }},
        {"filter position after the start",
         {20, 1, 0x4, 0x45, 0, 0},
         [](const orv_voice &v) { return v.vc_FilterPos == 5; }},
        {"square width at the new wave length",
         {20, 1, 0x9, 0x20, 0, 0},
         [](const orv_voice &v) { return v.vc_SquarePos == 4 && v.vc_IgnoreSquare == 1; }},
        {"portamento after the start",
         {20, 1, 0x2, 0x09, 0, 0},
         [](const orv_voice &v) { return v.vc_PeriodSlideSpeed == 9 && v.vc_PeriodSlideOn == 1; }},
        {"tone portamento holds the note",
         {20, 1, 0x3, 0x09, 0, 0},
         [](const orv_voice &v) {
             // Note 10 goes on sounding and note 20 becomes the target, so the limit is 1140 -
             // 2032 = -892. No plant request may appear, or the new note would be heard at once.
             return v.vc_TrackPeriod == 10 && v.vc_PeriodSlideLimit == 1140 - 2032 &&
                    v.vc_PeriodSlideSpeed == 9 && v.vc_PlantPeriod == 0;
         }},
        {"freeze after the note",
         {20, 0, 0xE, 0xF1, 0, 0},
         [](const orv_voice &v) { return v.vc_OverrideTranspose == -2; }},
        {"second column wins",
         {20, 1, 0xC, 0x10, 0xC, 0x20},
         [](const orv_voice &v) { return v.vc_NoteMaxVolume == 0x20; }},
        {"second column, later pass",
         {20, 1, 0x2, 0x09, 0x1, 0x04},
         [](const orv_voice &v) { return v.vc_PeriodSlideSpeed == -4; }},
        {"same pass, both columns",
         {20, 0, 0xE, 0xA5, 0xE, 0xB2},
         [](const orv_voice &v) { return v.vc_NoteMaxVolume == 43; }},
    };
    for (const Case &c : cases) {
        TestTune fresh;
        fresh.ht->ht_Tempo = 6;
        // The fixture's instrument is copied over because a fresh tune does not have these
        // settings.
        fresh.instrument(1) = t.instrument(1);
        orv_voice *voice = fresh.voice(0);
        voice->vc_TrackPeriod = 10;
        voice->vc_Transpose = -2;
        voice->vc_PeriodSlidePeriod = 100;
        // Applies to rows without an instrument: 40 + 5 - 2 = 43 shows that both columns acted.
        // With the instrument, its volume of 50 replaces this first.
        voice->vc_NoteMaxVolume = 40;
        voice->vc_PlantPeriod = 0;
        voice->vc_HardCutRelease = 1;
        fresh.current_step(0) = c.step;
        orv_process_step(fresh.ht, voice);
        EXPECT_TRUE(c.holds(*voice)) << c.what;
    }
}

TEST_F(StepRow, HundredsDigitFromTheFirstColumnOrAnEarlierRow)
{
    // The first column is handled before the second within a pass. Effect 0 ahead of B therefore
    // supplies the hundreds, 1 * 100 + 5, while after B it overwrites the finished target 5 with
    // 1.
    struct Case {
        const char *what;
        orv_step first_row;
        orv_step second_row;
        uint16_t target;
    };
    const Case cases[] = {
        {"0 then B", {0, 0, 0x0, 0x01, 0xB, 0x05}, {}, 105},
        {"B then 0", {0, 0, 0xB, 0x05, 0x0, 0x01}, {}, 1},
        {"digit kept across rows", {0, 0, 0x0, 0x01, 0, 0}, {0, 0, 0xB, 0x05, 0, 0}, 105},
        {"second digit replaces the first", {0, 0, 0x0, 0x01, 0, 0}, {0, 0, 0x0, 0x02, 0xB, 0x05}, 205},
    };
    for (const Case &c : cases) {
        TestTune fresh;
        // Enough positions for the highest target used here, 205.
        fresh.ht->ht_PositionNr = 300;
        fresh.step(0, 0) = c.first_row;
        fresh.step(0, 1) = c.second_row;
        orv_process_step(fresh.ht, fresh.voice(0));
        // The second row is played without any position change in between, so a stored digit has
        // to last until a jump uses it.
        fresh.ht->ht_NoteNr = 1;
        orv_process_step(fresh.ht, fresh.voice(0));
        EXPECT_EQ(fresh.ht->ht_PosJump, c.target) << c.what;
        EXPECT_EQ(fresh.ht->ht_PatternBreak, 1) << c.what;
    }
}

TEST_F(StepRow, BreakFromAnyVoiceAndSpeedZero)
{
    // The song end comes from the speed of 0 in the second column. The break alone, to position 2,
    // would not set it.
    t.current_step(2) = {0, 0, 0xD, 0x12, 0xF, 0x00};
    t.ht->ht_PosNr = 1;
    orv_process_step(t.ht, t.voice(2));
    EXPECT_EQ(t.ht->ht_PosJump, 2);
    EXPECT_EQ(t.ht->ht_PosJumpNote, 12);
    EXPECT_EQ(t.ht->ht_PatternBreak, 1);
    EXPECT_EQ(t.ht->ht_Tempo, 0);
    EXPECT_EQ(t.ht->ht_SongEndReached, 1);
}

// The note delay: the step held back in full until the frame processing
// calls orv_process_step again.
TEST_F(StepRow, DelayedStepIsHeldBackThenPlayedInFull)
{
    // The speed change sits beside the delay to show that the whole row waits, not just the note
    // and the instrument.
    row() = {30, 1, 0xE, 0xD3, 0xF, 0x04};
    v->vc_VolumeSlideUp = 2;
    play();
    EXPECT_EQ(v->vc_NoteDelayOn, 1);
    EXPECT_EQ(v->vc_NoteDelayWait, 3);
    EXPECT_EQ(v->vc_VolumeSlideUp, 0); // the last row's slide ends anyway
    EXPECT_EQ(v->vc_TrackPeriod, 0);
    EXPECT_EQ(v->vc_Instrument, nullptr);
    EXPECT_EQ(t.ht->ht_Tempo, 6);

    // Stands in for the frame processing's call. The raised vc_NoteDelayOn makes this run play the
    // step and not start the delay anew.
    play();
    EXPECT_EQ(v->vc_NoteDelayOn, 0);
    EXPECT_EQ(v->vc_TrackPeriod, 30);
    EXPECT_EQ(v->vc_Instrument, &t.instrument(1));
    EXPECT_EQ(t.ht->ht_Tempo, 4);
}

TEST_F(StepRow, DelayAgainstTheSpeedAndBothColumns)
{
    // A delay counts only if its wait is below the speed. The first column that qualifies wins, so
    // waits of 2 and 4 give 2, while a wait of 9 at speed 6 is passed over for the second column's
    // 3. ED0 stores its 0 but plays at once, and a parameter of 0xD3 means nothing unless the
    // effect is E.
    struct Case {
        const char *what;
        int16_t tempo;
        orv_step step;
        bool delayed;
        int16_t wait; // starts at 9
    };
    const Case cases[] = {
        {"ED3 at speed 6", 6, {30, 0, 0xE, 0xD3, 0, 0}, true, 3},
        {"ED5 at speed 6", 6, {30, 0, 0xE, 0xD5, 0, 0}, true, 5},
        {"ED6 at speed 6", 6, {30, 0, 0xE, 0xD6, 0, 0}, false, 9},
        {"ED0", 6, {30, 0, 0xE, 0xD0, 0, 0}, false, 0},
        {"ED1 at speed 0", 0, {30, 0, 0xE, 0xD1, 0, 0}, false, 9},
        {"second column", 6, {30, 0, 0, 0, 0xE, 0xD4}, true, 4},
        {"both columns", 6, {30, 0, 0xE, 0xD2, 0xE, 0xD4}, true, 2},
        {"first too long", 6, {30, 0, 0xE, 0xD9, 0xE, 0xD3}, true, 3},
        {"other sub-effects", 6, {30, 0, 0xE, 0xC3, 0x0, 0xD3}, false, 9},
    };
    for (const Case &c : cases) {
        TestTune fresh;
        fresh.ht->ht_Tempo = c.tempo;
        fresh.current_step(0) = c.step;
        orv_voice *voice = fresh.voice(0);
        voice->vc_NoteDelayWait = 9;
        orv_process_step(fresh.ht, voice);
        EXPECT_EQ(voice->vc_NoteDelayOn, c.delayed ? 1 : 0) << c.what;
        EXPECT_EQ(voice->vc_NoteDelayWait, c.wait) << c.what;
        // 0 shows that the note was held back, and 30 that it was played in the same call.
        EXPECT_EQ(voice->vc_TrackPeriod, c.delayed ? 0 : 30) << c.what;
        if (!c.delayed)
            continue;
        // The repeated call plays the step and starts no second delay.
        voice->vc_NoteDelayWait = 0;
        orv_process_step(fresh.ht, voice);
        EXPECT_EQ(voice->vc_NoteDelayOn, 0) << c.what;
        EXPECT_EQ(voice->vc_NoteDelayWait, 0) << c.what;
        EXPECT_EQ(voice->vc_TrackPeriod, 30) << c.what;
    }
}

TEST_F(StepRow, DelayedRowsBreakAndChangeSpeedOnlyWhenPlayed)
{
    // The break shares the row with the delay, so the pattern must not be left until the second
    // call plays it.
    row() = {0, 0, 0xE, 0xD2, 0xD, 0x05};
    play();
    EXPECT_EQ(t.ht->ht_PatternBreak, 0);
    play();
    EXPECT_EQ(t.ht->ht_PatternBreak, 1);
    EXPECT_EQ(t.ht->ht_PosJumpNote, 5);
}

} // namespace
