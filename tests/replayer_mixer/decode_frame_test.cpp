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
