// orv_play_irq: row timing, position changes, jumps, song end and the voices
// it plays, driven through the real step, frame and audio stages.
#include "hand_tune.h"

#include <gtest/gtest.h>

#include <cstring>

using mixtest::HandTune;

namespace
{

// Every row of track 0 carries a note equal to its row number + 1, so a
// voice's vc_TrackPeriod tells which row's step was processed last.
void number_rows(HandTune &t, int rows)
{
    for (int r = 0; r < rows; ++r)
        t.step(0, r).stp_Note = static_cast<uint8_t>(r + 1);
}

TEST(PlayIrq, RowsStartEverySixTicksAndTheirStepComesFirst)
{
    HandTune t(4, 1, 32);
    number_rows(t, 32);
    t.start();
    orv_tune *ht = t.ht.get();
    for (int tick = 0; tick < 60; ++tick) {
        orv_play_irq(ht);
        ASSERT_EQ(ht->ht_Voices[3].vc_TrackPeriod, tick / 6 + 1) << "tick " << tick;
        ASSERT_EQ(ht->ht_StepWaitFrames, 5 - tick % 6) << "tick " << tick;
        ASSERT_EQ(ht->ht_NoteNr, (tick + 1) / 6) << "tick " << tick;
        ASSERT_EQ(ht->ht_PlayingTime, static_cast<uint32_t>(tick + 1));
    }
}

// A replay frame holds as many ticks as the speed multiplier, so at speed 6
// a row lasts 6, 3 or 2 frames.
class DecodeFrameTicks : public testing::TestWithParam<int>
{
};

TEST_P(DecodeFrameTicks, RowsFollowTheSpeedMultiplier)
{
    const int mult = GetParam();
    HandTune t(4, 1, 32, 0, static_cast<uint8_t>(mult));
    number_rows(t, 32);
    t.start();
    std::vector<int16_t> out(2 * 960);
    auto *buf = reinterpret_cast<int8_t *>(out.data());
    for (int frame = 0; frame < 24; ++frame) {
        orv_DecodeFrame(t.ht.get(), buf, buf + 2, 4);
        const int ticks = mult * (frame + 1);
        ASSERT_EQ(t.ht->ht_PlayingTime, static_cast<uint32_t>(ticks));
        ASSERT_EQ(t.ht->ht_Voices[0].vc_TrackPeriod, (ticks - 1) / 6 + 1) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Multipliers, DecodeFrameTicks, testing::Values(1, 2, 3));

TEST(PlayIrq, SpeedEffectRulesTheRowThatCarriesIt)
{
    HandTune t(4, 1, 16);
    number_rows(t, 16);
    t.step(0, 0).stp_FXb = 0xF;
    t.step(0, 0).stp_FXbParam = 3;
    t.start();
    for (int tick = 0; tick < 12; ++tick) {
        orv_play_irq(t.ht.get());
        ASSERT_EQ(t.ht->ht_Voices[0].vc_TrackPeriod, tick / 3 + 1) << "tick " << tick;
    }
}

TEST(PlayIrq, SpeedZeroProcessesTheSameRowOnEveryTick)
{
    HandTune t(4, 2, 16);
    number_rows(t, 16);
    t.step(0, 2).stp_FX = 0xF; // F00 on row 2
    t.start();
    for (int tick = 0; tick < 40; ++tick)
        orv_play_irq(t.ht.get());
    EXPECT_EQ(t.ht->ht_NoteNr, 2);
    EXPECT_EQ(t.ht->ht_StepWaitFrames, 0);
    EXPECT_EQ(t.ht->ht_Tempo, 0);
    EXPECT_EQ(t.ht->ht_SongEndReached, 1);
    // The row's note is planted again on every tick.
    t.ht->ht_Voices[0].vc_TrackPeriod = 0;
    orv_play_irq(t.ht.get());
    EXPECT_EQ(t.ht->ht_Voices[0].vc_TrackPeriod, 3);
}

// Three positions with tracks and transposes of their own per voice.
HandTune three_positions(uint16_t restart)
{
    HandTune t(4, 3, 4, restart);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 4; ++i) {
            t.positions[p].pos_Track[i] = static_cast<uint8_t>(10 * (p + 1) + i);
            t.positions[p].pos_Transpose[i] = static_cast<int8_t>(-(p + 1) * (i + 1));
        }
    return t;
}

TEST(PlayIrq, SongEndWrapsToTheRestartAndLooksAheadToPositionZero)
{
    HandTune t = three_positions(1);
    t.start();
    orv_tune *ht = t.ht.get();
    int16_t last_pos = 0;
    std::vector<int16_t> order;
    for (int tick = 0; tick < 6 * 4 * 5; ++tick) {
        orv_play_irq(ht);
        // Tracks are fetched at a position's first row.
        if (ht->ht_StepWaitFrames == 5 && (order.empty() || ht->ht_NoteNr == 0)) {
            const int p = ht->ht_PosNr, next = p + 1 == 3 ? 0 : p + 1;
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(ht->ht_Voices[i].vc_Track, t.positions[p].pos_Track[i]);
                ASSERT_EQ(ht->ht_Voices[i].vc_Transpose, t.positions[p].pos_Transpose[i]);
                ASSERT_EQ(ht->ht_Voices[i].vc_NextTrack, t.positions[next].pos_Track[i]);
                ASSERT_EQ(ht->ht_Voices[i].vc_NextTranspose, t.positions[next].pos_Transpose[i]);
            }
        }
        if (order.empty() || ht->ht_PosNr != last_pos) {
            order.push_back(ht->ht_PosNr);
            // The flag rises exactly when the song runs past its last position.
            ASSERT_EQ(ht->ht_SongEndReached, order.size() > 3 ? 1 : 0) << "tick " << tick;
            ASSERT_EQ(ht->ht_NoteNr, 0);
        }
        last_pos = ht->ht_PosNr;
    }
    EXPECT_EQ(order, (std::vector<int16_t>{0, 1, 2, 1, 2, 1}));
}

// A jump (effect 0 for the hundreds, B for tens and units, a later voice's B
// multiplying again) and where the song goes after the row. Targets at or
// beyond the position count end the song at the restart position.
struct JumpCase {
    const char *name;
    uint8_t fx0, p0, fxb0, pb0; // voice 0, both columns
    uint8_t fx1, p1;            // voice 1, first column
    int16_t pos, row;
    bool song_end;
};

void PrintTo(const JumpCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlayIrqJump : public testing::TestWithParam<JumpCase>
{
};

TEST_P(PlayIrqJump, LandsOnTheTargetOrEndsTheSong)
{
    const JumpCase c = GetParam();
    HandTune t(4, 3, 16, 1);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 4; ++i)
            t.positions[p].pos_Track[i] = static_cast<uint8_t>(i + 1);
    orv_step &a = t.step(1, 5), &b = t.step(2, 5);
    a.stp_FX = c.fx0;
    a.stp_FXParam = c.p0;
    a.stp_FXb = c.fxb0;
    a.stp_FXbParam = c.pb0;
    b.stp_FX = c.fx1;
    b.stp_FXParam = c.p1;
    t.start();
    orv_tune *ht = t.ht.get();
    for (int tick = 0; tick < 6 * 6 - 1; ++tick)
        orv_play_irq(ht);
    EXPECT_EQ(ht->ht_PosNr, 0) << "the jump must wait for the end of its row";
    orv_play_irq(ht);
    EXPECT_EQ(ht->ht_PosNr, c.pos);
    EXPECT_EQ(ht->ht_NoteNr, c.row);
    EXPECT_EQ(ht->ht_SongEndReached, c.song_end ? 1 : 0);
    EXPECT_EQ(ht->ht_GetNewPosition, 1);
    EXPECT_EQ(ht->ht_PosJump, 0);
    EXPECT_EQ(ht->ht_PosJumpNote, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PlayIrqJump,
    testing::Values(JumpCase{"forward", 0xB, 0x02, 0, 0, 0, 0, 2, 0, false},
                    JumpCase{"just_past_the_end", 0xB, 0x03, 0, 0, 0, 0, 1, 0, true},
                    JumpCase{"beyond_the_end", 0xB, 0x07, 0, 0, 0, 0, 1, 0, true},
                    JumpCase{"hundreds", 0x0, 0x04, 0xB, 0x00, 0, 0, 1, 0, true},
                    // 9, 999, then 99999 kept in 16 bits: 34463, negative as a signed position
                    JumpCase{"beyond_signed_16_bits", 0x0, 0x09, 0xB, 0x99, 0xB, 0x99, 1, 0, true},
                    JumpCase{"break_to_row", 0xD, 0x12, 0, 0, 0, 0, 1, 12, false},
                    JumpCase{"break_past_the_track", 0xD, 0x17, 0, 0, 0, 0, 1, 0, false}),
    [](const testing::TestParamInfo<JumpCase> &info) { return std::string(info.param.name); });

TEST(PlayIrq, BreakOnTheLastPositionWrapsToTheRestart)
{
    HandTune t(4, 2, 8, 1);
    t.positions[1].pos_Track[0] = 1;
    t.step(1, 3).stp_FX = 0xD;
    t.step(1, 3).stp_FXParam = 0x05;
    t.start();
    orv_tune *ht = t.ht.get();
    for (int tick = 0; tick < 6 * (8 + 4); ++tick)
        orv_play_irq(ht);
    EXPECT_EQ(ht->ht_PosNr, 1);
    EXPECT_EQ(ht->ht_NoteNr, 5);
    EXPECT_EQ(ht->ht_SongEndReached, 1);
}

TEST(PlayIrq, LeavesVoicesBeyondTheTunesChannelsAlone)
{
    HandTune t(4, 2, 4);
    number_rows(t, 4);
    t.add_rising_saw(3);
    t.step(0, 0).stp_Instrument = 1;
    t.start();
    orv_tune *ht = t.ht.get();
    // Give the idle voices work that any stage would act on.
    for (int i = 4; i < 16; ++i) {
        orv_voice &v = ht->ht_Voices[i];
        v.vc_PlantPeriod = 1;
        v.vc_AudioPeriod = 428;
        v.vc_NewWaveform = 1;
        v.vc_AudioSource = ht->ht_WaveformTab[0];
        v.vc_NoteCutOn = 1;
        v.vc_ADSR.aFrames = 5;
        v.vc_Instrument = &t.instruments[1];
    }
    std::vector<orv_voice> before(ht->ht_Voices + 4, ht->ht_Voices + 16);
    for (int tick = 0; tick < 50; ++tick)
        orv_play_irq(ht);
    EXPECT_NE(ht->ht_Voices[0].vc_VoiceVolume, 0); // the played voices did sound
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(std::memcmp(&before[i - 4], &ht->ht_Voices[i], sizeof(orv_voice)), 0) << "voice " << i;
}

} // namespace
