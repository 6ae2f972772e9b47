// The mixer's two kernels agree bit for bit wherever the wide one applies.
#include "mix_test_support.h"
#include "mix_voice.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using orv::mix::voice_state;

TEST(MixKernels, WideKernelEqualsPortableKernel)
{
    if (!orv::mix::cpu_has_avx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(99);
    auto pick = [&](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    auto buffers = std::make_unique<orv_voice>();
    for (int8_t &b : buffers->vc_VoiceBuffer)
        b = static_cast<int8_t>(pick(0, 255));
    for (int8_t &b : buffers->vc_RingVoiceBuffer)
        b = static_cast<int8_t>(pick(0, 255));
    for (int round = 0; round < 2000; ++round) {
        const uint32_t delta = pick(0, 3) ? pick(1, 0x30000) : pick(0, orv::mix::loop_size / 8);
        const uint32_t rdelta = pick(0, 3) ? pick(1, 0x30000) : pick(0, orv::mix::loop_size / 8);
        const bool ring = pick(0, 1);
        voice_state v{buffers->vc_VoiceBuffer,
                      ring ? buffers->vc_RingVoiceBuffer : nullptr,
                      pick(0, orv::mix::loop_last + delta),
                      delta,
                      pick(0, orv::mix::loop_last + rdelta),
                      rdelta,
                      static_cast<int32_t>(pick(0, 255 * 254)),
                      static_cast<int32_t>(pick(0, 255 * 254))};
        ASSERT_TRUE(orv::mix::fits_avx2(v));
        voice_state w = v;
        const uint32_t n = pick(1, 512);
        std::vector<int32_t> l1(512, 7), r1(512, -7), l2(512, 7), r2(512, -7);
        orv::mix::add_voice_scalar(v, n, l1.data(), r1.data());
        orv::mix::add_voice_avx2(w, n, l2.data(), r2.data());
        l2.resize(n);
        r2.resize(n);
        l1.resize(n);
        r1.resize(n);
        ASSERT_EQ(l1, l2) << "round " << round;
        ASSERT_EQ(r1, r2) << "round " << round;
        ASSERT_EQ(v.pos, w.pos) << "round " << round;
        ASSERT_EQ(v.rpos, w.rpos) << "round " << round;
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
