// Whole ticks and frames of small tunes: what the step, frame, audio and mix
// stages give together, checked against values worked out by hand.
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "small_tune.h"

namespace
{

using conformance::SmallTune;

constexpr orv_plsentry triangle_entry(uint8_t note)
{
    return orv_plsentry{note, 1, 0, {0, 0}, {0, 0}};
}

std::vector<int16_t> decode_frame(SmallTune &t)
{
    std::vector<int16_t> out(960 * 2, 0x5555);
    auto *bytes = reinterpret_cast<int8_t *>(out.data());
    orv_DecodeFrame(t.ht.get(), bytes, bytes + 2, 4);
    return out;
}

// Note 37 with a performance-list note of 1 plays note index 1 + 37 - 1:
// period 428, a step of 11314 at 48000 Hz. The 16-sample triangle at volume
// 64 on voice 0, panned hard left (gain 254), gives (254 * 64 * s) >> 7 =
// 127 * s on the left and nothing on the right; the output gain is unity.
TEST(Playback, FirstFrameOfATriangleNoteMatchesTheHandWorkedSamples)
{
    SmallTune t;
    const int ins = t.add_instrument({triangle_entry(1)});
    t.step(0, 0) = orv_step{37, static_cast<uint8_t>(ins), 0, 0, 0, 0};
    t.start();

    const std::vector<int16_t> out = decode_frame(t);

    struct Sample {
        int k;     // output frame
        int16_t v; // 127 times the triangle sample at (k * 11314) >> 16, modulo 16
    };
    const Sample samples[] = {{0, 0},      {5, 0},      {6, 4064},   {17, 8128},   {23, 12192},
                              {24, 16129}, {35, 8128},  {58, -8128}, {70, -16256}, {81, -12192},
                              {93, 0},     {500, 8128}, {959, 12192}};
    for (const Sample &s : samples) {
        EXPECT_EQ(out[2 * s.k], s.v) << "left sample " << s.k;
        EXPECT_EQ(out[2 * s.k + 1], 0) << "right sample " << s.k;
    }
    EXPECT_EQ(t.voice(0).vc_Delta, 11314u);
    EXPECT_EQ(t.voice(0).vc_SamplePos, 960u * 11314u);
}

// A delay of 4 ticks on voice 0 while voice 1 sets speed 2 on the same row:
// the row ends before the delay does. The delayed note is never played, and
// once the wait is out the voice processes its current row again on every
// tick, restarting row 3's instrument each time, until row 5's own delay
// test ends the delay (and plays row 5 at once).
TEST(Playback, DelayOutlastingItsRowRepeatsTheCurrentRowUntilTheNextDelayTest)
{
    SmallTune t;
    const int ins = t.add_instrument({triangle_entry(1)}, 10);
    const auto i = static_cast<uint8_t>(ins);
    t.step(0, 0) = orv_step{13, i, 0xE, 0xD4, 0, 0};
    t.step(1, 0) = orv_step{0, 0, 0xF, 0x02, 0, 0};
    t.step(0, 3) = orv_step{25, i, 0, 0, 0, 0};
    t.step(0, 5) = orv_step{37, i, 0xE, 0xD2, 0, 0};
    t.start();

    struct Tick {
        uint8_t delay_on;
        uint16_t note;
        int16_t attack_left; // frames left in the envelope's attack
    };
    const Tick ticks[] = {
        {1, 0, 0},  {1, 0, 0},  // row 0: the delay is taken, speed becomes 2
        {1, 0, 0},  {1, 0, 0},  // row 1: the wait runs on
        {1, 0, 0},  {1, 0, 0},  // row 2: the wait is out, row 2 (empty) is repeated
        {1, 25, 9}, {1, 25, 9}, // row 3: the instrument restarts on every tick
        {1, 25, 8}, {1, 25, 7}, // row 4 (empty): the envelope runs on
        {0, 37, 9}, {0, 37, 8}, // row 5: its delay test ends the old delay
    };
    orv_voice &v = t.voice(0);
    for (size_t n = 0; n < std::size(ticks); ++n) {
        orv_play_irq(t.ht.get());
        EXPECT_EQ(v.vc_NoteDelayOn, ticks[n].delay_on) << "tick " << n;
        EXPECT_EQ(v.vc_TrackPeriod, ticks[n].note) << "tick " << n;
        EXPECT_EQ(v.vc_ADSR.aFrames, ticks[n].attack_left) << "tick " << n;
    }
    EXPECT_EQ(t.ht->ht_Tempo, 2);
}

// The hard cut looks at the row after the current one in the voice's track,
// not at the row a pending break will play: with a break to row 5 (back to
// the only position) an instrument on row 1 arms the cut, one on row 5 not.
TEST(Playback, HardCutLooksAtTheNextRowEvenWhenABreakIsPending)
{
    struct Case {
        uint8_t row1_instrument, row5_instrument;
        uint8_t armed;
    };
    for (const Case c : {Case{1, 0, 1}, Case{0, 1, 0}}) {
        SmallTune t;
        const int ins = t.add_instrument({triangle_entry(1)});
        t.instruments[ins].ins_HardCutReleaseFrames = 2;
        t.step(0, 0) = orv_step{13, static_cast<uint8_t>(ins), 0xD, 0x05, 0, 0};
        t.step(0, 1).stp_Instrument = c.row1_instrument;
        t.step(0, 5).stp_Instrument = c.row5_instrument;
        t.start();

        orv_play_irq(t.ht.get());
        const orv_voice &v = t.voice(0);
        EXPECT_EQ(v.vc_NoteCutOn, c.armed) << "instrument on row " << (c.armed ? 1 : 5);
        // Armed 6 - 2 = 4 ticks ahead, and counted down once on this tick.
        EXPECT_EQ(v.vc_NoteCutWait, c.armed ? 3 : 0);
    }
}

// Ring modulation switched on by an entry's first command and off by its
// second leaves the ring period planted while no ring source exists: the
// audio setup converts a ring period of 0 (an infinite quotient) to the
// clamped step, and the voice sounds exactly as without the commands.
TEST(Playback, RingSwitchedOnAndOffInOneEntryLeavesNoRingAndADefinedStep)
{
    SmallTune plain, ring;
    plain.add_instrument({triangle_entry(1)});
    ring.add_instrument({orv_plsentry{1, 1, 0, {7, 7}, {0x05, 0x00}}});
    for (SmallTune *t : {&plain, &ring}) {
        t->step(0, 0) = orv_step{37, 1, 0, 0, 0, 0};
        t->start();
    }

    EXPECT_EQ(decode_frame(ring), decode_frame(plain));
    const orv_voice &v = ring.voice(0);
    EXPECT_EQ(v.vc_RingMixSource, nullptr);
    EXPECT_EQ(v.vc_RingAudioSource, nullptr);
    EXPECT_EQ(v.vc_RingPlantPeriod, 0);
    EXPECT_EQ(v.vc_RingAudioPeriod, 0);
    EXPECT_EQ(v.vc_RingDelta, 0xFFFFFFFFu - 0x2800000u);
}

} // namespace
