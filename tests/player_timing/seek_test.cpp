// A seek gives the samples a render from the start gives, whether it
// replays from the start or from a snapshot, at every snapshot boundary of
// the song fixtures and beside it, across the song's ends, after a change
// of subsong and of an AHX module's stereo separation.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modwriter.h"
#include "player_internal.h"
#include "seek_support.h"
#include "song_fixtures.h"

namespace
{

// Low, so that renders past several boundaries stay short.
constexpr uint32_t rate = 2000;
constexpr size_t heard = 3000; // frames compared after each seek

using seeks::Player;
using seeks::render;
using seeks::seek_frame;
using seeks::slice;

Player open(const std::vector<uint8_t> &bytes, uint32_t stereo = 1)
{
    Player p(orv_player_open_memory(bytes.data(), bytes.size(), rate, stereo, nullptr));
    EXPECT_TRUE(p);
    return p;
}

std::vector<uint64_t> boundaries(const orv_player *p)
{
    std::vector<uint64_t> at;
    for (const orv::Snapshot &s : p->snapshots.kept)
        at.push_back(s.replay_frame * p->replay_frames);
    return at;
}

// Sets the player's snapshots one every half play of the song (in sample
// frames, returned), so that a seek a few of them far passes several before
// the song has repeated often enough to be seen periodic, and skipped.
uint64_t snapshot_every_half_play(orv_player *p)
{
    seek_frame(p, 1);
    orv_player_duration d{};
    EXPECT_TRUE(orv_player_get_duration(p, p->subsong, &d));
    p->snapshots.interval = std::max<uint64_t>(1, d.frames / 2 / p->replay_frames);
    return p->snapshots.interval * p->replay_frames;
}

// Frames at and around a boundary: a replay frame and a sample frame
// before it, the boundary itself, and inside the replay frame after it.
std::vector<uint64_t> around(uint64_t boundary, size_t replay_frames)
{
    return {boundary - replay_frames, boundary - 1, boundary, boundary + 1, boundary + replay_frames / 2 + 3};
}

class SeekFixture : public testing::TestWithParam<songs::Fixture>
{
};

TEST_P(SeekFixture, FirstAndRepeatSeeksAtEverySnapshotBoundaryGiveTheRender)
{
    const auto bytes = modwriter::write(GetParam().build());
    // Repeating forever, so that the song runs past several boundaries.
    Player scout = open(bytes);
    orv_player_set_repeat(scout.get(), ORV_PLAYER_FOREVER);
    const uint64_t interval = snapshot_every_half_play(scout.get());
    const uint64_t span = 3 * interval + interval / 2;
    seek_frame(scout.get(), span);
    const std::vector<uint64_t> at = boundaries(scout.get());
    ASSERT_EQ(at.size(), 3u) << "one snapshot every " << interval << " frames";

    Player ref = open(bytes);
    orv_player_set_repeat(ref.get(), ORV_PLAYER_FOREVER);
    const std::vector<int16_t> all = render(ref.get(), span + heard);

    for (uint64_t boundary : at)
        for (uint64_t frame : around(boundary, scout->replay_frames)) {
            // First: a fresh player replays from the start.
            Player first = open(bytes);
            orv_player_set_repeat(first.get(), ORV_PLAYER_FOREVER);
            seek_frame(first.get(), frame);
            EXPECT_EQ(render(first.get(), heard), slice(all, frame, heard)) << "first seek to " << frame;
            // Repeat: from the nearest snapshot of the scout's replay.
            seek_frame(scout.get(), frame);
            EXPECT_EQ(render(scout.get(), heard), slice(all, frame, heard)) << "repeat seek to " << frame;
        }
    EXPECT_EQ(boundaries(scout.get()), at) << "snapshots are kept once";
}

TEST_P(SeekFixture, SnapshotsPastTheLastEndAllowedAreNotUsed)
{
    const auto bytes = modwriter::write(GetParam().build());
    Player p = open(bytes);
    orv_player_set_repeat(p.get(), ORV_PLAYER_FOREVER);
    const uint64_t interval = snapshot_every_half_play(p.get());
    seek_frame(p.get(), 3 * interval);
    ASSERT_FALSE(p->snapshots.kept.empty());
    for (int32_t repeat : {0, 1, 3}) {
        Player ref = open(bytes);
        orv_player_set_repeat(ref.get(), repeat);
        const std::vector<int16_t> all = render(ref.get(), 3 * interval + heard);
        orv_player_set_repeat(p.get(), repeat);
        for (uint64_t frame : {interval + 1, 3 * interval - 1}) {
            seek_frame(p.get(), frame);
            EXPECT_EQ(render(p.get(), heard), slice(all, frame, heard))
                << "repeat " << repeat << " at " << frame;
            orv_player_state st;
            orv_player_get_state(p.get(), &st);
            EXPECT_EQ(st.finished, all.size() < 2 * (frame + heard))
                << "repeat " << repeat << " at " << frame;
        }
    }
}

// The ticks of a replay frame before the row begins are replayed without
// mixing, the rest mixed, with or without a channel left out.
TEST_P(SeekFixture, ToARowGivesTheRenderFromThere)
{
    const auto bytes = modwriter::write(GetParam().build());
    for (bool muted : {false, true}) {
        Player ref = open(bytes);
        orv_player_set_mute(ref.get(), 1, muted);
        const std::vector<int16_t> all = render(ref.get(), 2000 * 300);
        Player p = open(bytes);
        orv_player_set_mute(p.get(), 1, muted);
        const uint32_t last = orv_player_positions(p.get()) - 1;
        for (auto [position, row] : {std::pair{last, 0u}, {last, 1u}, {last / 2, 3u}, {0u, 1u}}) {
            if (!orv_player_seek_row(p.get(), position, row))
                continue;
            orv_player_state st;
            orv_player_get_state(p.get(), &st);
            EXPECT_EQ(render(p.get(), heard), slice(all, st.frame, heard))
                << "position " << position << " row " << row << (muted ? " muted" : "");
        }
    }
}

std::string name_of(const testing::TestParamInfo<songs::Fixture> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekFixture, testing::ValuesIn(songs::all_fixtures()), name_of);

// A row search in replayed ground goes on from the snapshot before the
// row's first beginning, or from as far as the rows are known.
TEST(SeekSnapshots, ToARowFromTheSnapshotsGivesTheFirstSearchsFrameAndSamples)
{
    // The tour at 255 ticks a row, so that it passes several snapshots.
    modwriter::Module slow = songs::ahx_tour();
    for (modwriter::Track &t : slow.tracks)
        for (modwriter::Step &step : t)
            if (step.fx == 0xF && step.fxParam != 0)
                step.fxParam = 0xFF;
    const auto bytes = modwriter::write(slow);
    Player ref = open(bytes);
    const std::vector<int16_t> all = render(ref.get(), 2000 * 1200);
    Player scout = open(bytes);
    seek_frame(scout.get(), all.size() / 2 - 1);
    ASSERT_GE(scout->snapshots.kept.size(), 2u);
    const uint32_t positions = orv_player_positions(scout.get());
    int found = 0;
    for (uint32_t position = 0; position < positions; ++position)
        for (uint32_t row : {0u, 7u, 15u, 16u}) {
            Player first = open(bytes);
            const bool there = orv_player_seek_row(first.get(), position, row);
            EXPECT_EQ(orv_player_seek_row(scout.get(), position, row), there) << position << " " << row;
            if (!there)
                continue;
            ++found;
            orv_player_state a, b;
            orv_player_get_state(first.get(), &a);
            orv_player_get_state(scout.get(), &b);
            EXPECT_EQ(b.frame, a.frame) << position << " " << row;
            EXPECT_EQ(render(scout.get(), heard), slice(all, a.frame, heard)) << position << " " << row;
        }
    EXPECT_GT(found, 8);
}

TEST(SeekSnapshots, AnotherSubsongOrStereoStartsAfresh)
{
    const auto tour = modwriter::write(songs::ahx_tour());
    for (uint32_t stereo : {0u, 4u}) {
        Player ref = open(tour, stereo);
        orv_player_set_repeat(ref.get(), ORV_PLAYER_FOREVER);
        const std::vector<int16_t> all = render(ref.get(), 2000 * 700);

        Player p = open(tour, stereo == 0 ? 4 : 0);
        orv_player_set_repeat(p.get(), ORV_PLAYER_FOREVER);
        snapshot_every_half_play(p.get());
        seek_frame(p.get(), 2000 * 650);
        ASSERT_FALSE(p->snapshots.kept.empty());
        // The change replays with the new separation: old snapshots go.
        ASSERT_TRUE(orv_player_set_stereo(p.get(), stereo));
        EXPECT_EQ(render(p.get(), heard), slice(all, 2000 * 650, heard)) << "stereo " << stereo;
        for (uint64_t frame : {uint64_t{2000 * 400 + 7}, uint64_t{2000 * 690}}) {
            seek_frame(p.get(), frame);
            EXPECT_EQ(render(p.get(), heard), slice(all, frame, heard))
                << "stereo " << stereo << " at " << frame;
        }
    }

    const auto two = modwriter::write(songs::ahx_tour());
    Player p = open(two);
    ASSERT_GT(orv_player_subsong_count(p.get()), 1u);
    orv_player_set_repeat(p.get(), ORV_PLAYER_FOREVER);
    snapshot_every_half_play(p.get());
    seek_frame(p.get(), 2000 * 900);
    ASSERT_FALSE(p->snapshots.kept.empty());
    ASSERT_TRUE(orv_player_select_subsong(p.get(), 1));
    Player ref = open(two);
    orv_player_set_repeat(ref.get(), ORV_PLAYER_FOREVER);
    orv_player_select_subsong(ref.get(), 1);
    const std::vector<int16_t> all = render(ref.get(), 2000 * 900 + heard);
    seek_frame(p.get(), 2000 * 900 - 5);
    EXPECT_EQ(render(p.get(), heard), slice(all, 2000 * 900 - 5, heard));
}

} // namespace
