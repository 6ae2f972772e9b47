// The mixer's kernels agree bit for bit wherever the vector ones apply.
#include "mix_test_support.h"
#include "mix_voice.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using orv::mix::voice_state;

struct VectorKernel {
    const char *name;
    orv::mix::kernel level;
    orv::mix::add_voice_fn add;
    orv::mix::add_pair_fn pair; // null: the kernel has no form for two voices
    uint32_t lanes;             // consecutive samples a pass: steps up to the loop over this
};

void PrintTo(const VectorKernel &k, std::ostream *os)
{
    *os << k.name;
}

class VectorKernels : public testing::TestWithParam<VectorKernel>
{
};

TEST_P(VectorKernels, EqualThePortableKernel)
{
    const VectorKernel kernel = GetParam();
    if (!orv::mix::processor_has(kernel.level))
        GTEST_SKIP() << "the processor lacks " << kernel.name;
    std::mt19937 rng(99);
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    auto buffers = std::make_unique<orv_voice>();
    for (int8_t &b : buffers->vc_VoiceBuffer)
        b = static_cast<int8_t>(pick(0, 255));
    for (int8_t &b : buffers->vc_RingVoiceBuffer)
        b = static_cast<int8_t>(pick(0, 255));
    // Every byte value, -128 times -128 included, in every lane.
    buffers->vc_VoiceBuffer[0] = buffers->vc_RingVoiceBuffer[0] = -128;
    auto random_voice = [&] {
        const uint32_t widest_step = orv::mix::loop_size / kernel.lanes;
        const uint32_t delta = pick(0, 3) ? pick(1, 0x30000) : pick(0, widest_step);
        const uint32_t rdelta = pick(0, 3) ? pick(1, 0x30000) : pick(0, widest_step);
        const bool ring = pick(0, 1);
        // Gains as volume times pan, and now and then the widest the kernels take.
        auto gain = [&] {
            return pick(0, 7) ? static_cast<int32_t>(pick(0, 255 * 254))
                              : static_cast<int32_t>(pick(0, (1 << 23) - 1)) - (1 << 22);
        };
        return voice_state{buffers->vc_VoiceBuffer,
                           ring ? buffers->vc_RingVoiceBuffer : nullptr,
                           pick(0, orv::mix::loop_last + delta),
                           delta,
                           pick(0, orv::mix::loop_last + rdelta),
                           rdelta,
                           gain(),
                           gain()};
    };
    for (int round = 0; round < 2000; ++round) {
        // A second voice, mixed in the same call where the kernel takes two.
        voice_state v = random_voice(), v2 = random_voice();
        if (round == 0)
            v = voice_state{
                buffers->vc_VoiceBuffer, buffers->vc_RingVoiceBuffer, 0, 0, 0, 0, (1 << 22) - 1, -(1 << 22)};
        for (const voice_state &x : {v, v2}) {
            ASSERT_TRUE(kernel.lanes == 16 ? orv::mix::fits_lanes16(x) : orv::mix::fits_lanes(x));
            if (kernel.level == orv::mix::kernel::sse2) {
                ASSERT_TRUE(orv::mix::fits_sse2(x));
            }
        }
        voice_state w = v, w2 = v2;
        const uint32_t n = pick(1, 512);
        std::vector<int32_t> l1(512, 7), r1(512, -7), l2(512, 7), r2(512, -7);
        orv::mix::add_voice_scalar(v, n, l1.data(), r1.data());
        const bool two = kernel.pair && round % 2;
        if (two) {
            orv::mix::add_voice_scalar(v2, n, l1.data(), r1.data());
            kernel.pair(w, w2, n, l2.data(), r2.data());
        } else {
            kernel.add(w, n, l2.data(), r2.data());
        }
        l2.resize(n);
        r2.resize(n);
        l1.resize(n);
        r1.resize(n);
        ASSERT_EQ(l1, l2) << "round " << round;
        ASSERT_EQ(r1, r2) << "round " << round;
        ASSERT_EQ(v.pos, w.pos) << "round " << round;
        ASSERT_EQ(v.rpos, w.rpos) << "round " << round;
        if (two) {
            ASSERT_EQ(v2.pos, w2.pos) << "round " << round;
            ASSERT_EQ(v2.rpos, w2.rpos) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixer, VectorKernels,
    testing::Values(VectorKernel{"SSE2", orv::mix::kernel::sse2, orv::mix::add_voice_sse2, nullptr, 8},
                    VectorKernel{"AVX2", orv::mix::kernel::avx2, orv::mix::add_voice_avx2,
                                 orv::mix::add_voices_avx2, 8},
                    VectorKernel{"AVX512", orv::mix::kernel::avx512, orv::mix::add_voice_avx512,
                                 orv::mix::add_voices_avx512, 16},
                    VectorKernel{"NEON", orv::mix::kernel::neon, orv::mix::add_voice_neon,
                                 orv::mix::add_voices_neon, 8}));

// The SSE2 kernel's 16-bit multiplies take gains of 23 bits, no wider.
TEST(MixKernels, SseKernelTakesGainsOfTwentyThreeBits)
{
    if (!orv::mix::processor_has(orv::mix::kernel::sse2))
        GTEST_SKIP() << "no SSE2 on this processor";
    const int8_t loop[640] = {};
    for (const auto &[gain, fits] : {std::pair{(1 << 22) - 1, true}, std::pair{-(1 << 22), true},
                                     std::pair{1 << 22, false}, std::pair{-(1 << 22) - 1, false}}) {
        const voice_state left{loop, nullptr, 0, 1, 0, 0, gain, 0}, right{loop, nullptr, 0, 1, 0, 0, 0, gain};
        EXPECT_EQ(orv::mix::fits_sse2(left), fits) << gain;
        EXPECT_EQ(orv::mix::fits_sse2(right), fits) << gain;
    }
}

TEST(MixKernels, PortableKernelSurvivesAZeroStep)
{
    auto buffers = std::make_unique<orv_voice>();
    buffers->vc_VoiceBuffer[5] = 10;
    voice_state v{buffers->vc_VoiceBuffer, nullptr, 5 << 16, 0, 0, 0, 128, 0};
    std::vector<int32_t> l(100), r(100);
    orv::mix::add_voice_scalar(v, 100, l.data(), r.data());
    EXPECT_EQ(l[99], 10);
    EXPECT_EQ(v.pos, 5u << 16);
}

// Steps past a whole loop only arise at output rates too low to mix, but the
// mixer must never read outside a loop whatever it is handed. The loop here is
// a heap block of exactly 640 bytes, so a stray read shows under the sanitizer.
TEST(MixKernels, PortableKernelReadsInsideTheLoopForAnyStepOrPosition)
{
    const std::vector<int8_t> loop(640, 100);
    for (uint32_t delta : {0x2800001u, 0x5000000u, 0x80000000u, 0xFFFFFFFFu})
        for (uint32_t pos : {0u, 0x27FFFFFu, 0x2800000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            voice_state v{loop.data(), loop.data(), pos, delta, pos, delta, 128, 128};
            std::vector<int32_t> l(64), r(64);
            orv::mix::add_voice_scalar(v, 64, l.data(), r.data());
            EXPECT_EQ(l[63], (100 * 100) >> 7) << std::hex << delta << " " << pos;
        }
}

} // namespace
