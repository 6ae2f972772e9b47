// Step slides, vibrato and the period a frame composes from them.
#include "voice_fixture.h"

namespace
{

using FramePitch = VoiceTest;

// With a limit set, the speed is a plain amount and the direction comes from where the limit lies.
// A step past the limit is cut back to it: -8 - 4 = -12 becomes -10. The period is marked as
// changed while the slide starts a frame away from its limit, so the arriving frame still marks it
// and the one after does not.
TEST_F(FramePitch, PortamentoStopsExactlyOnItsLimit)
{
    struct {
        const char *name;
        int period, limit, speed;
        std::vector<int> periods, planted;
    } const cases[] = {
        {"down to a negative limit, overshooting", 0, -10, 4, {-4, -8, -10, -10}, {1, 1, 1, 0}},
        {"up to a positive limit, overshooting", 0, 7, 3, {3, 6, 7, 7}, {1, 1, 1, 0}},
        {"landing on the limit", 0, 8, 4, {4, 8, 8, 8}, {1, 1, 0, 0}},
        {"already there", 5, 5, 4, {5, 5}, {0, 0}},
        {"no speed never arrives", 0, 5, 0, {0, 0}, {1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        voice->vc_PeriodSlideOn = 1;
        voice->vc_PeriodSlideWithLimit = 1;
        voice->vc_PeriodSlidePeriod = static_cast<int16_t>(c.period);
        voice->vc_PeriodSlideLimit = static_cast<int16_t>(c.limit);
        voice->vc_PeriodSlideSpeed = static_cast<int16_t>(c.speed);
        std::vector<int> periods, planted;
        for (size_t i = 0; i < c.periods.size(); ++i) {
            // The frame raises this flag but does not lower it, so it is cleared here to see what
            // each frame does on its own.
            voice->vc_PlantPeriod = 0;
            frame();
            periods.push_back(voice->vc_PeriodSlidePeriod);
            planted.push_back(voice->vc_PlantPeriod);
        }
        EXPECT_EQ(periods, c.periods);
        EXPECT_EQ(planted, c.planted);
    }
}

// Without a limit the speed carries its own sign and nothing stops the slide. The sum is kept in
// 16 signed bits, so 32767 + 1 goes on at -32768.
TEST_F(FramePitch, FreeSlideAccumulatesAndWrapsAt16Bits)
{
    voice->vc_PeriodSlideOn = 1;
    voice->vc_PeriodSlidePeriod = 32766;
    voice->vc_PeriodSlideSpeed = 1;
    EXPECT_EQ(frames(3, [&] { return voice->vc_PeriodSlidePeriod; }),
              (std::vector<int>{32767, -32768, -32767}));
    EXPECT_EQ(voice->vc_PlantPeriod, 1);

    voice->vc_PeriodSlidePeriod = 0;
    voice->vc_PeriodSlideSpeed = -5;
    EXPECT_EQ(frames(2, [&] { return voice->vc_PeriodSlidePeriod; }), (std::vector<int>{-5, -10}));
}

// The offset is the sine entry times the depth, shifted right by 7. At the crest 15 * 255 = 3825
// gives 29. The current index is used first and advanced afterwards within 64 entries, so 62 + 3 =
// 65 becomes 1. While a delay is counted down neither the index nor the offset moves.
TEST_F(FramePitch, VibratoFollowsTheSineScaledByDepth)
{
    struct {
        const char *name;
        int depth, delay, current, speed;
        int period, next_current, next_delay, planted;
    } const cases[] = {
        {"depth 15 at the crest", 15, 0, 16, 1, 29, 17, 0, 1},
        // -3825 >> 7 rounds toward minus infinity.
        {"depth 15 at the trough", 15, 0, 48, 1, -30, 49, 0, 1},
        {"index wraps from 63", 8, 0, 62, 3, -4, 1, 0, 1},
        {"delay counts down first", 15, 2, 16, 1, 7, 16, 1, 0},
        {"delay 1 holds one frame", 15, 1, 16, 1, 7, 16, 0, 0},
        {"depth 0 keeps the last offset", 0, 0, 16, 1, 7, 16, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        voice->vc_VibratoDepth = static_cast<int16_t>(c.depth);
        voice->vc_VibratoDelay = static_cast<int16_t>(c.delay);
        voice->vc_VibratoCurrent = static_cast<int16_t>(c.current);
        voice->vc_VibratoSpeed = static_cast<int16_t>(c.speed);
        // A marker: if 7 is still there after the frame, the offset was not computed again.
        voice->vc_VibratoPeriod = 7;
        voice->vc_PlantPeriod = 0;
        frame();
        // As an unsigned 16-bit value -30 would read 65506; the cast brings the sign back for the
        // comparison.
        EXPECT_EQ(static_cast<int16_t>(voice->vc_VibratoPeriod), c.period);
        EXPECT_EQ(voice->vc_VibratoCurrent, c.next_current);
        EXPECT_EQ(voice->vc_VibratoDelay, c.next_delay);
        EXPECT_EQ(voice->vc_PlantPeriod, c.planted);
    }
}

// The notes and offsets that make up a period, laid out so that the voice and ring tests can share
// one table.
struct PeriodCase {
    const char *name;
    int note, fixed, track, transpose, override_transpose;
    int slide, perf_slide, vibrato;
    int expected;
};

// A relative note plays index note + track + transpose - 1, and 1000 as override means none. All
// offsets: 1 + 25 - 1 = 25 has period 856, and 856 + 100 - 8 - 30 = 918. A fixed 37 has 428 and
// ignores the step slide of 100: 428 - 8 + 3 = 423. The index is held within 0..60 before the
// lookup, so 40 + 40 - 1 = 79 plays 60: 113 + 7 = 120. Offsets are added before the final clamp to
// 113..3424, which is why index 0 with a slide of 200 gives 200.
const PeriodCase period_cases[] = {
    {"note plus step note", 1, 0, 25, 0, 1000, 0, 0, 0, 856},
    {"transposed", 1, 0, 25, 12, 1000, 0, 0, 0, 428},
    {"override replaces the transpose", 1, 0, 25, 12, 5, 0, 0, 0, 640},
    {"override of 0 is an override", 1, 0, 25, 12, 0, 0, 0, 0, 856},
    {"all offsets of a relative note", 1, 0, 25, 0, 1000, 100, -8, -30, 918},
    {"fixed note skips step note, transpose and step slide", 37, 1, 25, 12, 1000, 100, -8, 3, 423},
    {"note index above 60 plays note 60", 40, 0, 40, 0, 1000, 7, 0, 0, 120},
    {"note index below 0 has period 0", 1, 0, 0, -5, 1000, 200, 0, 0, 200},
    {"lowest pitch is 3424", 1, 0, 1, 0, 1000, 10, 0, 0, 3424},
    {"highest pitch is 113", 60, 1, 0, 0, 1000, 0, -1, 0, 113},
    {"period 0 is raised to 113", 0, 1, 0, 0, 1000, 0, 0, 0, 113},
};

// Sets the inputs that voice and ring have in common. The note and its fixed flag are left to the
// caller, since the two keep them in different fields. No slide or vibrato is running, so the
// frame uses these offsets as they are set.
void set_pitch(orv_voice *voice, const PeriodCase &c)
{
    voice->vc_TrackPeriod = static_cast<uint16_t>(c.track);
    voice->vc_Transpose = static_cast<int16_t>(c.transpose);
    voice->vc_OverrideTranspose = static_cast<int16_t>(c.override_transpose);
    voice->vc_PeriodSlidePeriod = static_cast<int16_t>(c.slide);
    voice->vc_PeriodPerfSlidePeriod = static_cast<int16_t>(c.perf_slide);
    voice->vc_VibratoPeriod = static_cast<uint16_t>(c.vibrato);
}

TEST_F(FramePitch, VoicePeriodIsComposedAndClamped)
{
    for (const PeriodCase &c : period_cases) {
        SCOPED_TRACE(c.name);
        set_pitch(voice, c);
        voice->vc_InstrPeriod = static_cast<uint16_t>(c.note);
        voice->vc_FixedNote = static_cast<uint8_t>(c.fixed);
        frame();
        EXPECT_EQ(voice->vc_AudioPeriod, c.expected);
    }
}

// The same table has to give the same results, so a change to the way the voice's period is
// composed must be made for the ring as well.
TEST_F(FramePitch, RingPeriodIsComposedLikeTheVoicePeriod)
{
    int8_t ring_wave[4] = {};
    // Any source that is not null makes the frame compute the ring period. No new ring waveform is
    // asked for, so this pointer stays in place through the loop.
    voice->vc_RingAudioSource = ring_wave;
    for (const PeriodCase &c : period_cases) {
        SCOPED_TRACE(c.name);
        set_pitch(voice, c);
        voice->vc_RingBasePeriod = static_cast<int16_t>(c.note);
        voice->vc_RingFixedPeriod = static_cast<uint8_t>(c.fixed);
        frame();
        EXPECT_EQ(voice->vc_RingAudioPeriod, c.expected);
    }
}

// Base note 5 as a fixed note would give another period, so 1234 surviving shows that the whole
// computation is skipped while the ring source is null.
TEST_F(FramePitch, RingPeriodIsLeftAloneWithoutARingSource)
{
    voice->vc_RingBasePeriod = 5;
    voice->vc_RingFixedPeriod = 1;
    voice->vc_RingAudioPeriod = 1234;
    frame();
    EXPECT_EQ(voice->vc_RingAudioPeriod, 1234);
}

} // namespace
