// orv_mixchunk: positions through the wave loops, volume, panning, ring
// modulation, gain and saturation, checked by value and against a plain
// statement of the algorithm.
#include "mix_test_support.h"
#include "mix_voice.h"

#include <gtest/gtest.h>

#include <random>

using namespace mixtest;

namespace
{

// With volume 64, both pans 128 and gain 256 a lone voice's output is s * 64.
constexpr uint8_t unit_vol = 64;
// A pan of 128 cancels the mixer's shift by 7 and a gain of 256 its shift by 8: for s = 10, (128 *
// 640) >> 7 = 640, and (256 * 640) >> 8 is still 640.
constexpr uint32_t unit_pan = 128;

void fill_ramp(int8_t *buf)
{
    // Neighbouring bytes always differ and values repeat only every 255 bytes, so a read one
    // sample off shows. The ends differ too: byte 0 is -127 and byte 639 is 56.
    for (int i = 0; i < 640; ++i)
        buf[i] = static_cast<int8_t>(i * 37 % 255 - 127);
}

TEST(Mixchunk, OneSamplePerStepReadsTheLoopAndAHalfAndEndsAtSample320)
{
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[0];
    fill_ramp(v.vc_VoiceBuffer);
    set_voice(v, unit_vol, unit_pan, unit_pan, 0x10000);
    const Stereo out = mix(ht.get(), 960);
    for (uint32_t k = 0; k < 960; ++k) {
        ASSERT_EQ(out.left(k), v.vc_VoiceBuffer[k % 640] * 64) << "sample " << k;
        ASSERT_EQ(out.right(k), out.left(k));
    }
    // Positions count samples in the upper 16 bits and the fraction in the lower 16. 960 steps of
    // 0x10000 make 0x3C00000; less one loop of 0x2800000, that leaves 0x1400000, which is sample
    // 320.
    EXPECT_EQ(v.vc_SamplePos, 0x1400000u);
}

// Where the first read lands and where the position is left.
struct LoopCase {
    // pos, delta and end_pos are in 1/65536 of a sample, while first_index is a plain index into
    // the loop.
    uint32_t pos, delta, samples, first_index, end_pos;
};

void PrintTo(const LoopCase &c, std::ostream *os)
{
    *os << "pos " << std::hex << c.pos << " delta " << c.delta << std::dec << " samples " << c.samples;
}

class MixchunkLoopEnd : public testing::TestWithParam<LoopCase>
{
};

TEST_P(MixchunkLoopEnd, WrapsExactlyBeforeTheFirstReadPastTheLoop)
{
    const LoopCase c = GetParam();
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[1];
    fill_ramp(v.vc_VoiceBuffer);
    set_voice(v, unit_vol, unit_pan, unit_pan, c.delta, c.pos);
    // The other three voices are still zeroed, so the output is this voice's alone.
    const Stereo out = mix(ht.get(), c.samples);
    EXPECT_EQ(out.left(0), v.vc_VoiceBuffer[c.first_index] * 64);
    EXPECT_EQ(v.vc_SamplePos, c.end_pos);
}

// The wrap comes before a read and not after a step, so a stored position may lie past the loop.
// In the fourth case each read is at 639, each step leaves 0x4FF0000, and the next read takes
// 0x2800000 off again.
INSTANTIATE_TEST_SUITE_P(
    Positions, MixchunkLoopEnd,
    testing::Values(LoopCase{0x27FFFFF, 0x10000, 1, 639,
                             0x280FFFF}, // last position: not wrapped, left past the end
                    LoopCase{0x2800000, 0x10000, 1, 0, 0x10000},       // one past: read from 0
                    LoopCase{0x280FFFF, 1, 1, 0, 0x10000},             // the fraction survives the wrap
                    LoopCase{0x27F0000, 0x2800000, 3, 639, 0x4FF0000}, // a whole loop per step
                    LoopCase{0, 1, 5, 0, 5}));

TEST(Mixchunk, CentrePanAddsTheSameToBothSides)
{
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[2];
    fill_ramp(v.vc_VoiceBuffer);
    set_voice(v, 50, 180, 180, 11314);
    const Stereo out = mix(ht.get(), 300);
    for (uint32_t k = 0; k < 300; ++k) {
        // The last index is (299 * 11314) >> 16 = 51, so this run never reaches the wrap.
        const int32_t s = v.vc_VoiceBuffer[(k * 11314) >> 16];
        // There is one shift, after both products: a sample of 1 gives (180 * 50) >> 7 = 70.
        ASSERT_EQ(out.left(k), (180 * (s * 50)) >> 7);
        ASSERT_EQ(out.right(k), out.left(k));
    }
}

TEST(Mixchunk, RingModulationMultipliesTheSignsBeforeTheVolume)
{
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[0];
    std::fill_n(v.vc_VoiceBuffer, 640, int8_t{64});
    std::fill_n(v.vc_RingVoiceBuffer, 640, int8_t{-128});
    set_voice(v, 3, 128, 0, 0x10000);
    ring_on(v, 0x8000, 0x100);
    const Stereo out = mix(ht.get(), 4);
    EXPECT_EQ(out.left(0), -64 * 3); // (64 * -128) >> 7 = -64, then the volume
    EXPECT_EQ(out.right(0), 0);
    // The ring position moves by its own step, here half a sample, and keeps its starting
    // fraction: 0x100 + 0x20000 = 0x20100.
    EXPECT_EQ(v.vc_RingSamplePos, 0x100u + 4 * 0x8000);
}

TEST(Mixchunk, NegativeValuesShiftTowardMinusInfinity)
{
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[0];
    std::fill_n(v.vc_VoiceBuffer, 640, int8_t{-1});
    // With volume and pan at 1 the product is -1 / 128 before rounding. A division would round
    // that to 0, so the shifts cannot be replaced by divisions.
    set_voice(v, 1, 1, 0, 0x10000);
    const Stereo out = mix(ht.get(), 2);
    EXPECT_EQ(out.left(0), -1); // (1 * -1) >> 7, and the gain's (256 * -1) >> 8
    EXPECT_EQ(out.right(0), 0);
}

// A shortcut for voices at volume 0 still has to move the positions, or the wave would resume at
// the wrong place once the volume returns.
TEST(Mixchunk, SilentVoiceStillAdvancesBothPositions)
{
    auto ht = zeroed_tune(4);
    orv_voice &v = ht->ht_Voices[3];
    fill_ramp(v.vc_VoiceBuffer);
    set_voice(v, 0, 254, 254, 0x10000);
    ring_on(v, 0x20000);
    const Stereo out = mix(ht.get(), 10);
    for (uint32_t k = 0; k < 10; ++k)
        ASSERT_EQ(out.left(k), 0);
    EXPECT_EQ(v.vc_SamplePos, 0xA0000u);
    EXPECT_EQ(v.vc_RingSamplePos, 0x140000u);
}

// Sums past 16 bits after the gain are held at the limits, not wrapped.
struct SaturationCase {
    int voices;
    int8_t sample;
    uint32_t pan;
    int32_t gain;
    int16_t expected;
};

void PrintTo(const SaturationCase &c, std::ostream *os)
{
    *os << c.voices << " voices of " << int{c.sample} << " at gain " << c.gain;
}

class MixchunkSaturation : public testing::TestWithParam<SaturationCase>
{
};

// Every loop holds one constant value, so the expected sum does not depend on where the voices
// read.
TEST_P(MixchunkSaturation, ClampsToSixteenBits)
{
    const SaturationCase c = GetParam();
    auto ht = zeroed_tune(4, c.gain);
    for (int i = 0; i < c.voices; ++i) {
        orv_voice &v = ht->ht_Voices[i];
        std::fill_n(v.vc_VoiceBuffer, 640, c.sample);
        set_voice(v, 64, c.pan, c.pan, 0x10000);
    }
    const Stereo out = mix(ht.get(), 3);
    EXPECT_EQ(out.left(2), c.expected);
    EXPECT_EQ(out.right(2), c.expected);
}

// The cases sit on both sides of each limit. At gain 2048 a voice is multiplied by 8: 64 * 64 * 8
// = 32768 is one too many, while -64 gives exactly -32768 and fits. At pan 254 a sample of 127
// gives (254 * 8128) >> 7 = 16129, so two voices still fit and four do not.
INSTANTIATE_TEST_SUITE_P(Limits, MixchunkSaturation,
                         testing::Values(SaturationCase{1, 63, 128, 2048, 32256}, // 4032 * 8 fits
                                         SaturationCase{1, 64, 128, 2048, 32767}, // 32768
                                         SaturationCase{1, -64, 128, 2048, -32768},
                                         SaturationCase{1, -65, 128, 2048, -32768}, // -33280
                                         SaturationCase{4, 127, 254, 256, 32767},   // 4 * 16129
                                         SaturationCase{4, -128, 254, 256, -32768}, // 4 * -16256
                                         SaturationCase{2, 127, 254, 256, 32258}));

TEST(Mixchunk, ZeroSamplesWritesNothingAndLeavesTheVoices)
{
    auto ht = zeroed_tune(16);
    for (orv_voice &v : ht->ht_Voices) {
        fill_ramp(v.vc_VoiceBuffer);
        // Both positions start past the loop's end at 0x2800000. Wrapping them before looking at
        // the sample count would change the voices, and the memcmp below would catch it.
        set_voice(v, 64, 200, 100, 0x12345, 0x2812345);
        ring_on(v, 0x777, 0x2900000);
    }
    const auto before = std::make_unique<orv_tune>(*ht);
    std::vector<int16_t> out(8, 0x5A5A);
    auto *base = reinterpret_cast<int8_t *>(out.data());
    orv_mixchunk(ht.get(), 0, base, base + 2, 4);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A5A), 8);
    EXPECT_EQ(std::memcmp(before.get(), ht.get(), sizeof(orv_tune)), 0);
}

TEST(Mixchunk, MixesOnlyTheTunesChannelsAndWritesOnlyItsSamples)
{
    auto ht = zeroed_tune(4);
    // All 16 voices are made loud although the tune has 4 channels, so mixing a fifth would add
    // 100 * 64 to the sum.
    for (orv_voice &v : ht->ht_Voices) {
        std::fill_n(v.vc_VoiceBuffer, 640, int8_t{100});
        set_voice(v, 64, 128, 128, 0x10000, 0x50000);
    }
    std::fill_n(ht->ht_Voices[0].vc_VoiceBuffer, 640, int8_t{1});
    std::fill_n(ht->ht_Voices[1].vc_VoiceBuffer, 640, int8_t{2});
    std::fill_n(ht->ht_Voices[2].vc_VoiceBuffer, 640, int8_t{3});
    std::fill_n(ht->ht_Voices[3].vc_VoiceBuffer, 640, int8_t{4});
    // 100 stereo pairs fill 200 values; the last two are guards behind them.
    std::vector<int16_t> out(2 * 100 + 2, 0x5A5A);
    auto *base = reinterpret_cast<int8_t *>(out.data());
    orv_mixchunk(ht.get(), 100, base, base + 2, 4);
    EXPECT_EQ(out[0], 10 * 64);
    EXPECT_EQ(out[199], 10 * 64);
    EXPECT_EQ(out[200], 0x5A5A);
    EXPECT_EQ(out[201], 0x5A5A);
    EXPECT_EQ(ht->ht_Voices[3].vc_SamplePos, 0x50000u + 100 * 0x10000);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(ht->ht_Voices[i].vc_SamplePos, 0x50000u) << "voice " << i;
}

void matches_the_plain_algorithm_on_random_voices()
{
    // The generator starts from the same seed on each call, so within one build every set of
    // kernels meets the same voices and a failing round can be repeated.
    std::mt19937 rng(1234);
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    auto random_delta = [&]() -> uint32_t {
        switch (pick(0, 5)) {
        case 0:
            return pick(1, 16);
        case 1:
            return pick(1414, 42855); // the steps of 48000 Hz
        case 2:
            return pick(0x10000, 0x500000);
        case 3:
            return pick(0x500001, 0x2800000); // beyond the wide kernel's reach
        case 4:
            return 0x2800000;
        default:
            return 0x10000;
        }
    };
    for (int round = 0; round < 60; ++round) {
        const uint16_t chans = static_cast<uint16_t>(pick(1, 16));
        // Gain 0 silences the whole tune, and gains above 256 amplify, which pushes loud sums into
        // the clamp.
        auto ht = zeroed_tune(chans, static_cast<int32_t>(pick(0, 700)));
        for (uint32_t i = 0; i < chans; ++i) {
            orv_voice &v = ht->ht_Voices[i];
            for (int8_t &b : v.vc_VoiceBuffer)
                b = static_cast<int8_t>(pick(0, 255));
            for (int8_t &b : v.vc_RingVoiceBuffer)
                b = static_cast<int8_t>(pick(0, 255));
            const uint32_t delta = random_delta();
            // Volumes stay within 0 to 64 three times in four and otherwise reach 255. The highest
            // position is the last one inside the loop plus one step, the furthest a mix can leave
            // behind.
            set_voice(v, static_cast<uint8_t>(pick(0, 3) ? pick(0, 64) : pick(0, 255)), pick(0, 254),
                      pick(0, 254), delta, pick(0, 0x27FFFFF + delta));
            if (pick(0, 2) == 0) {
                const uint32_t rdelta = random_delta();
                ring_on(v, rdelta, pick(0, 0x27FFFFF + rdelta));
            }
        }
        // Copied before the first call, so both tunes start from equal positions and each then
        // advances its own.
        auto expected = std::make_unique<orv_tune>(*ht);
        for (int call = 0; call < 4; ++call) {
            const uint32_t n = pick(1, 1500);
            std::vector<int16_t> got(2 * n), want(2 * n);
            if (call % 2 == 0) {
                auto *base = reinterpret_cast<int8_t *>(got.data());
                orv_mixchunk(ht.get(), n, base, base + 2, 4);
                reference_mix(expected.get(), n, want.data(), want.data() + 1, 2);
            } else {
                auto *l = reinterpret_cast<int8_t *>(got.data());
                // Separate buffers: the left half comes first, and the right begins n 16-bit
                // samples later, which is 2 * n bytes. The reference counts in samples, hence its
                // offset n and stride 1.
                orv_mixchunk(ht.get(), n, l, l + 2 * n, 2);
                reference_mix(expected.get(), n, want.data(), want.data() + n, 1);
            }
            ASSERT_EQ(got, want) << "round " << round << " call " << call;
            for (uint32_t i = 0; i < chans; ++i) {
                // Compared after every call, since a position off by a small fraction may not be
                // heard in that call's output.
                ASSERT_EQ(ht->ht_Voices[i].vc_SamplePos, expected->ht_Voices[i].vc_SamplePos) << i;
                ASSERT_EQ(ht->ht_Voices[i].vc_RingSamplePos, expected->ht_Voices[i].vc_RingSamplePos) << i;
            }
        }
    }
}

// Random voice states of every kind against the plain algorithm, over calls
// that carry the positions on, in interleaved and in separate buffers, with
// the mixer held to each set of kernels in turn.
TEST(Mixchunk, MatchesThePlainAlgorithmOnRandomVoices)
{
    using orv::mix::kernel;
    for (const kernel widest : {kernel::portable, kernel::neon, kernel::sse2, kernel::avx2, kernel::avx512}) {
        if (!orv::mix::processor_has(widest))
            continue;
        SCOPED_TRACE(static_cast<int>(widest));
        // The kernel limit outlives this test, so the destructor lifts it again at the end of each
        // pass, however the pass ends. A failed ASSERT inside the helper returns only from the
        // helper, and the remaining kernel sets still run.
        struct Unlimit {
            ~Unlimit() { orv::mix::limit_kernels(kernel::avx512); }
        } unlimit;
        orv::mix::limit_kernels(widest);
        matches_the_plain_algorithm_on_random_voices();
    }
}

} // namespace
