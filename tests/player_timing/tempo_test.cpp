// The tick a rate gives, against the frames the song really lasts.
#include <gtest/gtest.h>

#include <vector>

#include "modwriter.h"
#include "orv_player.h"
#include "song_fixtures.h"

namespace
{

TEST(PlayerTempo, TheTickAsPlayedAndAsMeant)
{
    const struct {
        uint32_t rate;
        modwriter::Module (*song)();
        uint32_t tick;
        double fast_percent;
    } cases[] = {
        {48000, songs::ahx_tour, 960, 0},             // one tick a replay frame, exact
        {44100, songs::short_loop, 220, 100.0 / 440}, // four: 220.5 frames meant
        {11025, songs::ring_16, 110, 100.0 / 440},    // two: 110.25
        {384000, songs::short_loop, 1920, 0},
        {1001, songs::short_loop, 5, 0.1}, // 5.005
    };
    for (const auto &c : cases) {
        const auto bytes = modwriter::write(c.song());
        orv_player *p = orv_player_open_memory(bytes.data(), bytes.size(), c.rate, 1, nullptr);
        ASSERT_TRUE(p);
        orv_player_tempo t;
        orv_player_get_tempo(p, &t);
        const uint32_t ticks = orv_player_speed_multiplier(p);
        EXPECT_EQ(t.tick_frames, c.tick) << c.rate;
        EXPECT_DOUBLE_EQ(t.exact_tick_frames, c.rate / (50.0 * ticks)) << c.rate;
        EXPECT_NEAR(t.fast_percent, c.fast_percent, 1e-9) << c.rate;
        // The song lasts as many replay frames at every rate, each of
        // multiplier ticks of tick_frames.
        orv_player_duration d, at_48k;
        orv_player *ref = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, nullptr);
        ASSERT_TRUE(orv_player_get_duration(p, 0, &d) && orv_player_get_duration(ref, 0, &at_48k));
        EXPECT_EQ(d.frames, at_48k.frames / 960 * ticks * t.tick_frames) << c.rate;
        orv_player_close(ref);
        orv_player_close(p);
    }
}

} // namespace
