// The process-wide tables are built by the first player to play, not by an
// open: an open to read a module's facts leaves them unbuilt, and the first
// render plays exactly what a player opened after them plays. ctest runs
// each test in a process of its own; run in one process after another
// test has played, this one has nothing to see.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modwriter.h"
#include "orv_player.h"
#include "orv_replay.h"
#include "song_fixtures.h"

namespace
{

bool tables_built()
{
    return std::any_of(std::begin(panning_left), std::end(panning_left), [](uint32_t v) { return v != 0; }) ||
           std::any_of(std::begin(waves), std::end(waves), [](int8_t v) { return v != 0; });
}

std::vector<int16_t> render(orv_player *p, size_t frames)
{
    std::vector<int16_t> out(2 * frames);
    out.resize(2 * orv_player_render(p, out.data(), frames));
    return out;
}

TEST(PlayerTables, AnOpenBuildsNoneTheFirstRenderBuildsThem)
{
    if (tables_built())
        GTEST_SKIP() << "a player in this process has played already";
    const auto bytes = modwriter::write(songs::all_fixtures().front().build());
    orv_player *first = orv_player_open_memory(bytes.data(), bytes.size(), 8000, 1, nullptr);
    ASSERT_TRUE(first);
    orv_player_duration d;
    ASSERT_TRUE(orv_player_get_duration(first, 0, &d));
    EXPECT_FALSE(tables_built()) << "an open and a duration need no tables";

    const std::vector<int16_t> heard = render(first, 20000);
    EXPECT_TRUE(tables_built());
    orv_player *later = orv_player_open_memory(bytes.data(), bytes.size(), 8000, 1, nullptr);
    ASSERT_TRUE(later);
    EXPECT_EQ(heard, render(later, 20000));
    orv_player_close(first);
    orv_player_close(later);
}

} // namespace
