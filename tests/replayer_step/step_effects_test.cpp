// The step effects one pass at a time: which pass applies each effect, and
// what each one writes.
#include <set>
#include <string>

#include "test_tune.h"

namespace
{

// Gives the three passes one signature for the table tests. Pass 2 alone takes the note by
// pointer, because tone portamento clears it. Any number other than 1 or 2 runs pass 3.
void run_pass(int pass, orv_tune *ht, orv_voice *v, int32_t fx, int32_t param, int32_t *note)
{
    switch (pass) {
    case 1:
        orv_process_stepfx_1(ht, v, fx, param);
        break;
    case 2:
        orv_process_stepfx_2(ht, v, fx, param, note);
        break;
    default:
        orv_process_stepfx_3(ht, v, fx, param);
        break;
    }
}

// Whether the pass, given the effect, changes anything of a tune whose
// voice 1 sounds a note or changes the step's note.
bool pass_changes_a_voice(int pass, int32_t fx, int32_t param)
{
    TestTune t;
    // Needed by the note cut, which acts only when its wait is below the speed: 0xC3 waits 3,
    // under 6.
    t.ht->ht_Tempo = 6;
    t.ht->ht_PosNr = 2;
    orv_voice *v = t.voice(1);
    // A transpose freeze copies this value, so it has to differ from the 1000 that stands for no
    // freeze.
    v->vc_Transpose = 3;
    v->vc_TrackPeriod = 10;
    // Lies between the limits so that both fine volume up and fine volume down have room to change
    // it.
    v->vc_NoteMaxVolume = 32;
    v->vc_WaveLength = 5;
    const auto before = t.snapshot();
    // The note lives outside the tune and the snapshot cannot see it, so the return value compares
    // it separately.
    int32_t note = 20;
    run_pass(pass, t.ht, v, fx, param, &note);
    return !t.unchanged_since(before) || note != 20;
}

// An empty set states that the effect, with that parameter, changes nothing in any of the three
// passes.
struct PassCase {
    int32_t fx;
    int32_t param;
    std::set<int> passes; // the passes in which the effect changes anything
};

TEST(StepEffectPasses, EachEffectActsOnlyInItsPasses)
{
    // The same effect appears with several parameters because the value decides whether it acts:
    // effect 0 takes a low digit of 1 to 9, so 0x35 acts and 0x0A does not. Effect 3 with
    // parameter 0 still acts, as it takes the note away. Effect 5 acts twice, as a volume slide in
    // pass 1 and a tone portamento in pass 2. 0xED3 has no pass, since orv_process_step handles
    // the note delay itself.
    const PassCase cases[] = {
        {0x0, 0x05, {1}}, {0x0, 0x35, {1}}, {0x0, 0x00, {}},  {0x0, 0x0A, {}},  {0x1, 0x10, {3}},
        {0x2, 0x10, {3}}, {0x3, 0x10, {2}}, {0x3, 0x00, {2}}, {0x4, 0x10, {3}}, {0x4, 0x50, {3}},
        {0x4, 0x00, {}},  {0x4, 0x40, {}},  {0x4, 0x80, {}},  {0x4, 0xFF, {}},  {0x5, 0x21, {1, 2}},
        {0x6, 0x55, {}},  {0x7, 0x40, {1}}, {0x8, 0x55, {}},  {0x9, 0x20, {2}}, {0xA, 0x21, {1}},
        {0xB, 0x05, {1}}, {0xC, 0x21, {3}}, {0xC, 0x45, {}},  {0xC, 0x9F, {}},  {0xC, 0xF0, {}},
        {0xD, 0x10, {1}}, {0xE, 0x03, {}},  {0xE, 0x13, {3}}, {0xE, 0x23, {3}}, {0xE, 0x33, {}},
        {0xE, 0x43, {3}}, {0xE, 0x53, {}},  {0xE, 0x63, {}},  {0xE, 0x73, {}},  {0xE, 0x83, {}},
        {0xE, 0x93, {}},  {0xE, 0xA3, {3}}, {0xE, 0xB3, {3}}, {0xE, 0xC3, {1}}, {0xE, 0xD3, {}},
        {0xE, 0xE3, {}},  {0xE, 0xF1, {3}}, {0xE, 0xF0, {}},  {0xE, 0xF2, {}},  {0xF, 0x03, {1}},
        {0xF, 0x00, {1}},
    };
    for (const PassCase &c : cases) {
        for (int pass = 1; pass <= 3; ++pass) {
            // Checks both directions: a listed pass must change something and an unlisted one must
            // leave both tune and note as they were.
            EXPECT_EQ(pass_changes_a_voice(pass, c.fx, c.param), c.passes.count(pass) == 1)
                << "effect " << std::hex << c.fx << " param " << c.param << " pass " << pass;
        }
    }
}

// The dispatch table, which the coverage of the song fixtures reads, names
// every pass in which an effect acts.
TEST(StepEffectPasses, TheTableNamesEveryPassAnEffectActsIn)
{
    // The unused entry at index 0 lets the pass number serve as the index.
    constexpr uint32_t pass_bits[] = {0, ORV_PASS_1, ORV_PASS_2, ORV_PASS_3};
    for (int32_t fx = 0; fx <= 0xF; ++fx)
        for (int32_t y = 0; y <= 0xF; ++y)
            for (int32_t param : {y << 4 | 1, y << 4 | 3}) {
                // The table keeps a separate entry for each extended effect, so 0xE with parameter
                // 0x13 is looked up as 0xE1. For the other effects the high nibble only varies the
                // parameter.
                const int32_t code = fx == 0xE ? 0xE0 | y : fx;
                for (int pass = 1; pass <= 3; ++pass) {
                    if (pass_changes_a_voice(pass, fx, param)) {
                        // Asks only that the bit is present. A table entry may also name a pass in
                        // which none of the tried parameters had a visible result.
                        EXPECT_NE(orv_step_effect_passes(code) & pass_bits[pass], 0u)
                            << "effect " << std::hex << code << " param " << param << " acts in pass "
                            << pass;
                    }
                }
            }
}

TEST(StepEffects, PortamentoUpAndDownSetAFreeSlide)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    // Preset as if a tone portamento had been running, to show that a plain slide drops its limit.
    v->vc_PeriodSlideWithLimit = 1;
    orv_process_stepfx_3(t.ht, v, 0x1, 0xFF);
    // Higher notes have smaller periods, so sliding up is a negative speed.
    EXPECT_EQ(v->vc_PeriodSlideSpeed, -255);
    EXPECT_EQ(v->vc_PeriodSlideOn, 1);
    EXPECT_EQ(v->vc_PeriodSlideWithLimit, 0);

    // Set again because the first effect has just cleared it.
    v->vc_PeriodSlideWithLimit = 1;
    orv_process_stepfx_3(t.ht, v, 0x2, 0x80);
    EXPECT_EQ(v->vc_PeriodSlideSpeed, 128);
    EXPECT_EQ(v->vc_PeriodSlideOn, 1);
    EXPECT_EQ(v->vc_PeriodSlideWithLimit, 0);
}

TEST(StepEffects, FilterParameterRanges)
{
    // Two ranges with different targets. 0x01 to 0x3F is kept in vc_IgnoreFilter for the
    // performance list to use, while 0x41 to 0x7F moves the filter at once to the parameter minus
    // 0x40, so 0x7F gives 63. The values 0x00, 0x40, 0x80 and 0xFF do nothing.
    struct Case {
        int32_t param;
        int16_t ignore_filter;
        int16_t filter_pos;
    };
    // The voice starts with position 32 and no step position.
    const Case cases[] = {{0x00, 0, 32}, {0x01, 1, 32}, {0x3F, 63, 32}, {0x40, 0, 32},
                          {0x41, 0, 1},  {0x7F, 0, 63}, {0x80, 0, 32},  {0xFF, 0, 32}};
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_FilterPos = 32;
        orv_process_stepfx_3(t.ht, v, 0x4, c.param);
        EXPECT_EQ(v->vc_IgnoreFilter, c.ignore_filter) << std::hex << c.param;
        EXPECT_EQ(v->vc_FilterPos, c.filter_pos) << std::hex << c.param;
    }
}

TEST(StepEffects, PanIsASignedOffsetFromTheCentre)
{
    // 0x40 is 64 above the centre, giving 128 + 64 = 192, and 0xFF is one below it.
    const std::pair<int32_t, uint32_t> cases[] = {
        {0x80, 0}, {0x00, 128}, {0x7F, 255}, {0xFF, 127}, {0x40, 192}};
    for (auto [param, pan] : cases) {
        TestTune t;
        orv_voice *v = t.voice(2);
        orv_process_stepfx_1(t.ht, v, 0x7, param);
        EXPECT_EQ(v->vc_Pan, pan) << std::hex << param;
        // The step effect also stores its pan here, which the performance list's pan command
        // leaves untouched.
        EXPECT_EQ(v->vc_SetPan, pan);
        EXPECT_EQ(v->vc_PanMultLeft, panning_left[pan]);
        EXPECT_EQ(v->vc_PanMultRight, panning_right[pan]);
    }
}

TEST(StepEffects, SquareWidthIsScaledToTheWaveLength)
{
    // The width is shifted right by 5 minus the wave length: 0x20 at length 2 is 32 >> 3 = 4, and
    // at length 5 it stays 32.
    struct Case {
        int32_t param;
        uint16_t wave_length;
        int16_t square_pos;
    };
    const Case cases[] = {{0x20, 5, 0x20}, {0x20, 2, 4}, {0x3F, 2, 7}, {0xFF, 0, 7}, {0x1F, 0, 0}};
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_WaveLength = c.wave_length;
        int32_t note = 12;
        orv_process_stepfx_2(t.ht, v, 0x9, c.param, &note);
        EXPECT_EQ(v->vc_SquarePos, c.square_pos) << std::hex << c.param << " at length " << c.wave_length;
        // Both flags are raised even when the scaled width comes out as 0. vc_IgnoreSquare makes
        // the next width command of the performance list give way once.
        EXPECT_EQ(v->vc_PlantSquare, 1);
        EXPECT_EQ(v->vc_IgnoreSquare, 1);
        // Unlike tone portamento, which shares this pass, the width leaves the note to be played.
        EXPECT_EQ(note, 12);
    }
}

TEST(StepEffects, VolumeSlideFromBothNibbles)
{
    // Effect 5 shares the volume slide of effect A in this pass. Its portamento half belongs to
    // pass 2.
    for (int32_t fx : {0xA, 0x5}) {
        TestTune t;
        orv_voice *v = t.voice(0);
        orv_process_stepfx_1(t.ht, v, fx, 0x3C);
        // Both directions are stored side by side when both nibbles are set; neither cancels the
        // other here.
        EXPECT_EQ(v->vc_VolumeSlideUp, 3);
        EXPECT_EQ(v->vc_VolumeSlideDown, 12);
    }
}

TEST(StepEffects, PositionJumpDigits)
{
    // The target is the earlier value times 100 plus the two decimal digits: 1 and 0x05 give 105.
    // Digits are not limited to 9, so 0x1F is 10 + 15 = 25. The song counts as ended when the
    // target is not beyond the current position, which includes a jump to itself.
    struct Case {
        uint16_t pos_jump; // before the effect (a hundreds digit from effect 0)
        int16_t pos_nr;
        int32_t param;
        uint16_t target;
        uint8_t song_end;
    };
    const Case cases[] = {
        {0, 5, 0x06, 6, 0},     {0, 5, 0x05, 5, 1},  {0, 5, 0x04, 4, 1},       {1, 5, 0x05, 105, 0},
        {9, 200, 0x99, 999, 0}, {0, 0, 0x1F, 25, 0}, {999, 0, 0x99, 34463, 0}, // 99999 wraps to 16 bits
        {655, 0, 0x36, 0, 1}, // 65536 wraps to 0, a jump back
    };
    for (const Case &c : cases) {
        TestTune t;
        t.ht->ht_PosJump = c.pos_jump;
        t.ht->ht_PosNr = c.pos_nr;
        orv_process_stepfx_1(t.ht, t.voice(0), 0xB, c.param);
        EXPECT_EQ(t.ht->ht_PosJump, c.target) << c.pos_jump << " then B" << std::hex << c.param;
        // The break is requested for each target, whether the jump goes forwards or back.
        EXPECT_EQ(t.ht->ht_PatternBreak, 1);
        EXPECT_EQ(t.ht->ht_SongEndReached, c.song_end) << c.pos_jump << " then B" << std::hex << c.param;
    }
}

TEST(StepEffects, HundredsDigitOnlyFromOneToNine)
{
    // Only the low nibble is read, so 0x35 stores 5. A low nibble of 0 or above 9 leaves the
    // preset 7 in place.
    const std::pair<int32_t, uint16_t> cases[] = {{0x01, 1}, {0x09, 9}, {0x35, 5},
                                                  {0x00, 7}, {0x0A, 7}, {0x5F, 7}};
    for (auto [param, pos_jump] : cases) {
        TestTune t;
        t.ht->ht_PosJump = 7;
        orv_process_stepfx_1(t.ht, t.voice(0), 0x0, param);
        EXPECT_EQ(t.ht->ht_PosJump, pos_jump) << std::hex << param;
        // Storing the digit does not leave the pattern; that takes a jump or a break.
        EXPECT_EQ(t.ht->ht_PatternBreak, 0);
    }
}

TEST(StepEffects, PatternBreakRows)
{
    // The row is ten times the high nibble plus the low one, so 0x3F is 30 + 15 = 45. A row that
    // is too high becomes 0: 12 in a track of 10 does, while 10 in the same track is kept, and 64
    // turns into 0 even in a track of 64.
    struct Case {
        uint8_t track_length;
        int32_t param;
        uint16_t row;
    };
    const Case cases[] = {
        {64, 0x12, 12}, {10, 0x12, 0}, {10, 0x10, 10}, {64, 0x63, 63},
        {64, 0x64, 0},  {64, 0x99, 0}, {64, 0x3F, 45}, // digits are not checked to be decimal
        {64, 0x00, 0},
    };
    for (const Case &c : cases) {
        TestTune t;
        t.ht->ht_TrackLength = c.track_length;
        t.ht->ht_PosNr = 3;
        t.ht->ht_PosJump = 2; // a hundreds digit does not survive a break
        orv_process_stepfx_1(t.ht, t.voice(0), 0xD, c.param);
        EXPECT_EQ(t.ht->ht_PosJumpNote, c.row)
            << std::hex << c.param << " in a track of " << std::dec << int{c.track_length};
        // The next position, 3 + 1, replaces the stored digit rather than being combined with it
        // as effect B would do.
        EXPECT_EQ(t.ht->ht_PosJump, 4);
        EXPECT_EQ(t.ht->ht_PatternBreak, 1);
        EXPECT_EQ(t.ht->ht_SongEndReached, 0);
    }
}

TEST(StepEffects, VolumeRanges)
{
    // The ranges match those of the list's volume command, but the middle one reaches further:
    // 0x70 sets the master volume of all played voices to 0x70 - 0x50 = 32. The last range is for
    // this voice alone, so 0xB0 gives it 16 and the others keep 64.
    struct Case {
        int32_t param;
        int16_t note_volume;  // of the voice, which starts at 50
        uint8_t own_master;   // of the voice, which starts at 64
        uint8_t other_master; // of the other played voices
    };
    const Case cases[] = {
        {0x00, 0, 64, 64},  {0x40, 64, 64, 64}, {0x41, 50, 64, 64}, {0x4F, 50, 64, 64}, {0x50, 50, 0, 0},
        {0x90, 50, 64, 64}, {0x70, 50, 32, 32}, {0x91, 50, 64, 64}, {0xA0, 50, 0, 64},  {0xE0, 50, 64, 64},
        {0xB0, 50, 16, 64}, {0xE1, 50, 64, 64}, {0xFF, 50, 64, 64},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(1);
        v->vc_NoteMaxVolume = 50;
        orv_process_stepfx_3(t.ht, v, 0xC, c.param);
        const std::string what = "C" + std::to_string(c.param);
        EXPECT_EQ(v->vc_NoteMaxVolume, c.note_volume) << what;
        EXPECT_EQ(v->vc_TrackMasterVolume, c.own_master) << what;
        for (int other : {0, 2, 3})
            EXPECT_EQ(t.voice(other)->vc_TrackMasterVolume, c.other_master) << what << " voice " << other;
        // Voices beyond the tune's channels are not played and keep their volume.
        EXPECT_EQ(t.voice(4)->vc_TrackMasterVolume, 64) << what;
    }
}

TEST(StepEffects, ExtendedEffectsAfterTheNote)
{
    // The high nibble picks the effect and the low one is its amount. 1 and 2 set a fine slide
    // down or up in period and ask for the period to be replanted, 4 sets the vibrato depth, and A
    // and B raise or lower the note volume, with 64 as the ceiling: 60 + 5 ends at 64.
    struct Case {
        int32_t param;
        int16_t slide_period; // starts at 5
        uint8_t plant_period;
        int16_t vibrato_depth; // starts at 9
        int16_t note_volume;   // starts at 60
    };
    const Case cases[] = {
        {0x13, -3, 1, 9, 60}, {0x10, 0, 1, 9, 60},  {0x1F, -15, 1, 9, 60}, {0x27, 7, 1, 9, 60},
        {0x40, 5, 0, 0, 60},  {0x4F, 5, 0, 15, 60}, {0xA3, 5, 0, 9, 63},   {0xA5, 5, 0, 9, 64},
        {0xAF, 5, 0, 9, 64},  {0xB5, 5, 0, 9, 55},  {0xBF, 5, 0, 9, 45},
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        // Not 0, to show that a fine slide replaces the value: 0x13 must give -3, where adding to
        // it would give 2.
        v->vc_PeriodSlidePeriod = 5;
        v->vc_VibratoDepth = 9;
        v->vc_NoteMaxVolume = 60;
        orv_process_stepfx_3(t.ht, v, 0xE, c.param);
        const std::string what = "E" + std::to_string(c.param);
        EXPECT_EQ(v->vc_PeriodSlidePeriod, c.slide_period) << what;
        EXPECT_EQ(v->vc_PlantPeriod, c.plant_period) << what;
        EXPECT_EQ(v->vc_VibratoDepth, c.vibrato_depth) << what;
        EXPECT_EQ(v->vc_NoteMaxVolume, c.note_volume) << what;
    }
}

TEST(StepEffects, FineVolumeDownStopsAtZero)
{
    TestTune t;
    orv_voice *v = t.voice(0);
    // 4 - 9 would be -5, which must not be stored as a volume.
    v->vc_NoteMaxVolume = 4;
    orv_process_stepfx_3(t.ht, v, 0xE, 0xB9);
    EXPECT_EQ(v->vc_NoteMaxVolume, 0);
}

TEST(StepEffects, TransposeFreezeOnlyFromFormatVersionOne)
{
    for (uint8_t version : {0, 1}) {
        TestTune t;
        t.ht->ht_Version = version;
        orv_voice *v = t.voice(0);
        v->vc_Transpose = -5;
        orv_process_stepfx_3(t.ht, v, 0xE, 0xF1);
        // Version 0 ignores the effect, so the field keeps 1000, its value while no freeze is
        // active. Version 1 copies the voice's current transpose.
        EXPECT_EQ(v->vc_OverrideTranspose, version == 0 ? 1000 : -5) << "version " << int{version};
    }
}

TEST(StepEffects, NoteCutAgainstTheSpeed)
{
    // A cut is armed only when its wait is below the speed, so at speed 6 a wait of 5 works and 6
    // is ignored. A wait of 0 is stored but arms nothing, and at speed 0 even that is not below
    // the speed, so the old 9 stays.
    struct Case {
        int16_t tempo;
        int32_t param;
        uint8_t cut_on;
        int16_t cut_wait; // starts at 9
        uint8_t release;  // starts at 1
    };
    const Case cases[] = {
        {6, 0xC3, 1, 3, 0}, {6, 0xC5, 1, 5, 0}, {6, 0xC6, 0, 9, 1},   {6, 0xCF, 0, 9, 1},
        {6, 0xC0, 0, 0, 1}, {0, 0xC0, 0, 9, 1}, {16, 0xCF, 1, 15, 0},
    };
    for (const Case &c : cases) {
        TestTune t;
        t.ht->ht_Tempo = c.tempo;
        orv_voice *v = t.voice(0);
        v->vc_NoteCutWait = 9;
        v->vc_HardCutRelease = 1;
        orv_process_stepfx_1(t.ht, v, 0xE, c.param);
        const std::string what = "E" + std::to_string(c.param) + " at speed " + std::to_string(c.tempo);
        EXPECT_EQ(v->vc_NoteCutOn, c.cut_on) << what;
        EXPECT_EQ(v->vc_NoteCutWait, c.cut_wait) << what;
        // The release is cleared only together with an armed cut; an ignored one must leave it
        // alone.
        EXPECT_EQ(v->vc_HardCutRelease, c.release) << what;
    }
}

TEST(StepEffects, SpeedZeroEndsTheSong)
{
    // The full byte is taken as the speed, up to 255, and only 0 marks the end of the song.
    for (int32_t speed : {0x00, 0x03, 0xFF}) {
        TestTune t;
        orv_process_stepfx_1(t.ht, t.voice(0), 0xF, speed);
        EXPECT_EQ(t.ht->ht_Tempo, speed);
        EXPECT_EQ(t.ht->ht_SongEndReached, speed == 0 ? 1 : 0);
    }
}

// Tone portamento, pass 2 of effects 3 and 5.
TEST(TonePortamento, SlidesTowardsTheNoteInsteadOfPlayingIt)
{
    // Both effects use the whole parameter as the slide speed, even though pass 1 of effect 5
    // reads the same byte as two volume nibbles.
    for (int32_t fx : {0x3, 0x5}) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_TrackPeriod = 13; // period 1712
        int32_t note = 25;      // period 856
        orv_process_stepfx_2(t.ht, v, fx, 0x08, &note);
        // A cleared note is what stops the row from planting it later.
        EXPECT_EQ(note, 0);
        EXPECT_EQ(v->vc_TrackPeriod, 13);
        EXPECT_EQ(v->vc_PeriodSlideSpeed, 8);
        // The limit is a distance from the sounding note's period, not a period itself. Its sign
        // carries the direction, while the speed stays positive.
        EXPECT_EQ(v->vc_PeriodSlideLimit, 856 - 1712);
        EXPECT_EQ(v->vc_PeriodSlideOn, 1);
        EXPECT_EQ(v->vc_PeriodSlideWithLimit, 1);
    }
}

TEST(TonePortamento, TargetAndSpeed)
{
    // The new limit is the target's period minus the sounding one, written only if it differs from
    // where the slide stands. From 13 to 25 that is 856 - 1712 = -856: a slide already at -856
    // keeps the old limit, one at -855 gets the new one.
    struct Case {
        uint16_t track_period;
        int16_t slide_period; // where the running slide stands
        int32_t note;
        int32_t param;
        int16_t speed; // starts at 4
        int16_t limit; // starts at -77
    };
    const Case cases[] = {
        {13, 0, 25, 0x00, 4, -856}, // parameter 0 keeps the speed
        {25, 0, 13, 0x10, 16, 856}, // a slide down
        {13, 0, 0, 0x10, 16, -77},  // no note: keep sliding to the old target
        {13, -856, 25, 0, 4, -77},  // the slide already stands on the new note
        {13, -855, 25, 0, 4, -856},    {1, 0, 63, 0, 4, 113 - 3424}, // notes above 60 look up the last period
        {200, 0, 1, 0, 4, 3424 - 113},                               // so does the sounding note
        {0, 0, 1, 0, 4, 3424},                                       // no note sounded yet: period 0
        {13, 0, 13, 0, 4, -77},                                      // the same note: the slide stands there
    };
    for (const Case &c : cases) {
        TestTune t;
        orv_voice *v = t.voice(0);
        v->vc_TrackPeriod = c.track_period;
        v->vc_PeriodSlidePeriod = c.slide_period;
        v->vc_PeriodSlideSpeed = 4;
        // A value that no case computes, so an untouched limit can be recognised.
        v->vc_PeriodSlideLimit = -77;
        int32_t note = c.note;
        orv_process_stepfx_2(t.ht, v, 0x3, c.param, &note);
        const std::string what = "from " + std::to_string(c.track_period) + " to " + std::to_string(c.note);
        EXPECT_EQ(v->vc_PeriodSlideSpeed, c.speed) << what;
        EXPECT_EQ(v->vc_PeriodSlideLimit, c.limit) << what;
        // This pass only sets the goal. Neither the slide's present position nor the sounding note
        // moves.
        EXPECT_EQ(v->vc_PeriodSlidePeriod, c.slide_period) << what;
        EXPECT_EQ(v->vc_TrackPeriod, c.track_period) << what;
        EXPECT_EQ(note, 0);
    }
}

} // namespace
