/*
 * Checks the generated table of waveforms as a whole by checksum and then part by part, so that a
 * failure can be traced to a kind of wave. The Waves tests read the shared waves table, which the
 * fixture builds once through orv_InitReplayer. The Generators tests call the wave functions on
 * local buffers instead and do no setup.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "orv_replay.h"

namespace
{

class Waves : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { orv_InitReplayer(); }
};

std::vector<int> bytes(size_t offset, size_t count)
{
    // Widened to int so that samples compare directly with the expected lists and print as
    // numbers.
    return std::vector<int>(waves + offset, waves + offset + count);
}

constexpr size_t unfiltered = UNFILTERED_SET * WAVE_SET_SIZE;

TEST_F(Waves, WholeTableChecksum)
{
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(waves), WAVES_SIZE);
    EXPECT_EQ(crc, 0x49DB90D7u);
}

TEST_F(Waves, SecondBuildIsIdentical)
{
    // The second build writes into the same table, so the first has to be copied before it.
    std::vector<int8_t> first(waves, waves + WAVES_SIZE);
    orv_InitReplayer();
    EXPECT_EQ(0, std::memcmp(first.data(), waves, WAVES_SIZE));
}

struct Sample {
    const char *what;
    size_t offset;
    std::vector<int> expected;
};

TEST_F(Waves, KnownSamples)
{
    const size_t tri = unfiltered + SET_TRIANGLES;
    const size_t saw = unfiltered + SET_SAWTOOTHS;
    const std::array<Sample, 12> cases{{
        {"triangle 4", tri, {0, 127, 0, -128}},
        {"triangle 8", tri + 4, {0, 64, 127, 64, 0, -64, -128, -64}},
        {"triangle 16", tri + 12, {0, 32, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32}},
        {"sawtooth 4", saw, {-128, -43, 42, 127}},
        {"sawtooth 32 ends", saw + 28 + 31, {120}},
        {"sawtooth ends", saw + 3, {127}},
        {"noise start",
         unfiltered + SET_WHITENOISE,
         {127, 127, -88, -30, 120, 62, 44, -110, 82, -43, 127, 127, -85, 127, 127, 55}},
        {"low-pass set 0, triangle 16", 12, {9, 6, 4, 4, 5, 6, 8, 10, 12, 13, 13, 12, 10, 7, 3, 0}},
        {"high-pass set 32, triangle 16",
         208652,
         {20, 53, 82, 107, 127, 84, 42, 4, -30, -60, -87, -111, -128, -84, -40, -1}},
        {"low-pass set 0, triangle 4", 0, {2, 3, 4, 3}},
        {"high-pass set 62, triangle 4", HIGHPASS_BANK + 30 * WAVE_SET_SIZE, {127, 127, -128, -128}},
        {"square width 1 edge", unfiltered + SET_SQUARES + 124, {-128, -128, 127, 127}},
    }};
    for (const Sample &c : cases)
        EXPECT_EQ(bytes(c.offset, c.expected.size()), c.expected) << c.what;
}

TEST_F(Waves, SawtoothLastSamplePerLength)
{
    // The integer step does not always reach 127.
    const int last[6] = {127, 124, 127, 120, 124, 126};
    // Length 8 steps by 255 / 7 = 36 and ends at -128 + 7 * 36 = 124; length 32 steps by 8 and
    // ends at 120. Length 16 divides evenly, by 17, and reaches 127.
    for (int n = 0; n < 6; n++)
        EXPECT_EQ(waves[unfiltered + SET_SAWTOOTHS + Offsets[n] + (4 << n) - 1], last[n]) << n;
}

TEST_F(Waves, SquareBlockWidths)
{
    for (int w = 1; w <= 32; w++) {
        const int8_t *sq = waves + unfiltered + SET_SQUARES + 128 * (w - 1);
        // Width 1 has 126 low samples and 2 high ones; width 32 is half and half.
        const int low = (64 - w) * 2;
        for (int i = 0; i < 128; i++)
            ASSERT_EQ(sq[i], i < low ? -128 : 127) << "width " << w << " sample " << i;
    }
}

TEST_F(Waves, TrianglesAreAntisymmetricForEveryLength)
{
    for (int n = 0; n < 6; n++) {
        const int len = 4 << n;
        const int8_t *t = waves + unfiltered + SET_TRIANGLES + Offsets[n];
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[len / 4], 127) << "peak of length " << len;
        // The trough is one step deeper than the peak: 127 is mirrored as -128, while other values
        // just change sign.
        for (int i = 0; i < len / 2; i++)
            ASSERT_EQ(t[len / 2 + i], t[i] == 127 ? -128 : -t[i]) << "length " << len << " sample " << i;
    }
}

TEST(Generators, WriteExactlyTheirLength)
{
    // Guard bytes around each wave catch off-by-one writes.
    std::array<int8_t, 2 + 1920> buf;
    // The wave starts at index 1, which leaves a guard byte on either side; the array fits the
    // longest run, 1920 samples, plus those two.
    auto run = [&](auto gen, uint32_t len) {
        buf.fill(0x55);
        gen(buf.data() + 1, len);
        EXPECT_EQ(buf[0], 0x55) << len;
        EXPECT_EQ(buf[len + 1], 0x55) << len;
    };
    for (uint32_t len : {4u, 8u, 16u, 32u, 64u, 128u}) {
        run(orv_GenSawtooth, len);
        run(orv_GenTriangle, len);
    }
    run(orv_GenWhiteNoise, 1);
    run(orv_GenWhiteNoise, 1920);
}

TEST(Generators, NoiseRestartsOnEveryCall)
{
    int8_t a[64], b[64];
    orv_GenWhiteNoise(a, 64);
    orv_GenWhiteNoise(b, 64);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

} // namespace
