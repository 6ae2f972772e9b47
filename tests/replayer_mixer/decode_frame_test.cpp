// orv_DecodeFrame: a frame is the speed multiplier's ticks, each followed by
// its own stretch of the output.
#include "hand_tune.h"

#include <gtest/gtest.h>

#include <algorithm>

using mixtest::HandTune;

namespace
{

TEST(DecodeFrame, EachTickMixesItsOwnStretchOfTheFrame)
{
    HandTune t(4, 1, 16, 0, 3);
    t.add_rising_saw(12); // a new volume on every tick
    t.step(0, 0).stp_Note = 25;
    t.step(0, 0).stp_Instrument = 1;
    t.start();
    // The same tune stepped by hand: tick, then 320 samples at 0, 1280 and 2560 bytes.
    auto by_hand = std::make_unique<orv_tune>(*t.ht);
    for (orv_voice &v : by_hand->ht_Voices)
        v.vc_MixSource = v.vc_VoiceBuffer;
    constexpr int16_t untouched = 0x5A5A;
    std::vector<int16_t> frame(2 * 960 + 8, untouched), expected(2 * 960 + 8, untouched);
    auto *out = reinterpret_cast<int8_t *>(frame.data());
    auto *want = reinterpret_cast<int8_t *>(expected.data());
    orv_DecodeFrame(t.ht.get(), out, out + 2, 4);
    for (int k = 0; k < 3; ++k) {
        orv_play_irq(by_hand.get());
        orv_mixchunk(by_hand.get(), 320, want + 1280 * k, want + 1280 * k + 2, 4);
    }
    EXPECT_EQ(frame, expected);
    EXPECT_TRUE(std::all_of(frame.begin() + 2 * 960, frame.end(), [](int16_t s) { return s == untouched; }));
    // The stretches really differ, so a misplaced one would have shown.
    const auto stretch = [&](int k) {
        return std::vector<int16_t>(frame.begin() + 640 * k, frame.begin() + 640 * (k + 1));
    };
    EXPECT_NE(stretch(0), stretch(1));
    EXPECT_NE(stretch(1), stretch(2));
    EXPECT_EQ(t.ht->ht_PlayingTime, 3u);
}

} // namespace

namespace
{

// Frames written per replay frame at other output rates: rate / 50 /
// multiplier per tick, nothing past them, nothing at all below 50 Hz.
struct RateCase {
    uint32_t rate;
    uint8_t multiplier;
    size_t frames;
};

void PrintTo(const RateCase &c, std::ostream *os)
{
    *os << c.rate << " Hz x" << int{c.multiplier};
}

class DecodeFrameRates : public testing::TestWithParam<RateCase>
{
};

TEST_P(DecodeFrameRates, WritesTheTicksSamplesAndNoMore)
{
    const RateCase c = GetParam();
    HandTune t(4, 1, 16, 0, c.multiplier);
    t.add_rising_saw(2);
    t.step(0, 0).stp_Note = 40;
    t.step(0, 0).stp_Instrument = 1;
    t.ht->ht_Frequency = c.rate;
    t.start();
    constexpr int16_t untouched = 0x5A5A;
    std::vector<int16_t> out(2 * (c.frames + 16), untouched);
    auto *buf = reinterpret_cast<int8_t *>(out.data());
    for (int frame = 0; frame < 10; ++frame) {
        std::fill(out.begin(), out.end(), untouched);
        orv_DecodeFrame(t.ht.get(), buf, buf + 2, 4);
        ASSERT_TRUE(
            std::all_of(out.begin() + 2 * c.frames, out.end(), [](int16_t s) { return s == untouched; }));
    }
    if (c.frames > 0) {
        EXPECT_FALSE(
            std::all_of(out.begin(), out.begin() + 2 * c.frames, [](int16_t s) { return s == untouched; }));
    }
    EXPECT_EQ(t.ht->ht_PlayingTime, 10u * c.multiplier);
}

INSTANTIATE_TEST_SUITE_P(Rates, DecodeFrameRates,
                         testing::Values(RateCase{48000, 4, 960}, RateCase{44100, 3, 882},
                                         RateCase{44100, 4, 880}, RateCase{96000, 1, 1920},
                                         RateCase{8000, 2, 160}, RateCase{149, 3, 0}, RateCase{40, 1, 0}));

} // namespace
