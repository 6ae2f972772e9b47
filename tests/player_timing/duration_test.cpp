// Durations from the song's course against the sequencer itself, tick by
// tick as a render plays it: for every subsong of the song fixtures and of
// generated modules full of jumps, breaks, speed changes and note delays.
// Also: asking for durations leaves playback alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modwriter.h"
#include "player_internal.h"
#include "random_modules.h"
#include "song_fixtures.h"

namespace
{

using modwriter::Format;
using modwriter::Module;
using songs::random_module;

// One play of a subsong, ticked through the sequencer until the player
// would see its end or the cap.
orv_player_duration sequencer_duration(orv_tune *ht, uint32_t subsong)
{
    orv_InitSubsong(ht, subsong);
    const uint64_t cap = uint64_t{ORV_PLAYER_DURATION_CAP} * 50;
    uint64_t replay_frames = 0;
    bool ended = false;
    while (!ended && replay_frames < cap) {
        for (int tick = 0; tick < ht->ht_SpeedMultiplier; tick++)
            orv_play_irq(ht);
        replay_frames++;
        ended = orv::take_song_end(ht);
    }
    return {replay_frames * orv::frames_per_replay_frame(ht), 0, ended};
}

// Compares every subsong; a failure names the module.
void expect_sequencer_durations(const std::vector<uint8_t> &bytes, const std::string &what, uint32_t rate)
{
    orv_player *scanned = orv_player_open_memory(bytes.data(), bytes.size(), rate, 1, nullptr);
    orv_player *ticked = orv_player_open_memory(bytes.data(), bytes.size(), rate, 1, nullptr);
    ASSERT_TRUE(scanned && ticked) << what;
    for (uint32_t s = 0; s < orv_player_subsong_count(scanned); ++s) {
        orv_player_duration d;
        ASSERT_TRUE(orv_player_get_duration(scanned, s, &d));
        const orv_player_duration want = sequencer_duration(ticked->tune, s);
        EXPECT_EQ(d.frames, want.frames) << what << " subsong " << s;
        EXPECT_EQ(d.ended, want.ended) << what << " subsong " << s;
        EXPECT_DOUBLE_EQ(d.seconds, static_cast<double>(want.frames) / rate) << what << " subsong " << s;
    }
    orv_player_close(scanned);
    orv_player_close(ticked);
}

TEST(PlayerDuration, FixturesLastWhatTheSequencerPlays)
{
    for (const songs::Fixture &f : songs::all_fixtures())
        for (uint32_t rate : {48000u, 44100u, 1000u})
            expect_sequencer_durations(modwriter::write(f.build()), f.name, rate);
}

TEST(PlayerDuration, GeneratedModulesLastWhatTheSequencerPlays)
{
    for (uint32_t seed = 1; seed <= 400; ++seed)
        expect_sequencer_durations(modwriter::write(random_module(seed)), "seed " + std::to_string(seed),
                                   8000);
}

// Subsongs that meet the course of one cut off by the cap, of one that
// ends and of one that loops unended, at every phase of the replay frame.
TEST(PlayerDuration, SubsongsMeetingEachOtherLastWhatTheSequencerPlays)
{
    auto song = [](uint8_t speed, uint8_t multiplier, uint8_t positions, uint8_t last_fx,
                   uint8_t last_param) {
        Module m = random_module(7);
        m.format = Format::ORV;
        m.version = 1;
        m.channels = 4;
        m.speedMultiplier = multiplier;
        m.trackLength = 16;
        m.restart = 0;
        m.tracks.assign(3, modwriter::Track(16));
        m.tracks[1][0] = modwriter::Step{13, 1, 0xF, speed, 0, 0};
        m.tracks[2][0] = modwriter::Step{13, 1, last_fx, last_param, 0, 0};
        m.tracks[2][15] = modwriter::Step{0, 0, 0xF, static_cast<uint8_t>(speed + 1), 0, 0};
        m.positions.assign(positions, modwriter::Position{});
        for (modwriter::Position &p : m.positions)
            p.track[0] = 1;
        m.positions.back().track[1] = 2;
        m.subsongs.clear();
        for (uint16_t s = 1; s < positions; s += 3)
            m.subsongs.push_back(s);
        return modwriter::write(m);
    };
    // Speed FF: 52 positions last more than the cap from the start only.
    expect_sequencer_durations(song(0xFF, 1, 52, 0, 0), "cut off", 4000);
    expect_sequencer_durations(song(5, 3, 40, 0, 0), "ends", 6000);
    // A forward jump: the last position starts the song again unended...
    expect_sequencer_durations(song(3, 4, 30, 0xB, 0x01), "loops", 8000);
    // ...and a break at the last position wraps to the restart.
    expect_sequencer_durations(song(2, 2, 30, 0xD, 0x00), "wraps", 8000);
}

TEST(PlayerDuration, AskingLeavesPlaybackAlone)
{
    for (const songs::Fixture &f : songs::all_fixtures()) {
        const auto bytes = modwriter::write(f.build());
        orv_player *asked = orv_player_open_memory(bytes.data(), bytes.size(), 8000, 1, nullptr);
        orv_player *plain = orv_player_open_memory(bytes.data(), bytes.size(), 8000, 1, nullptr);
        std::vector<int16_t> a(2 * 4321), b(2 * 4321);
        for (int round = 0; round < 3; ++round) {
            orv_player_render(asked, a.data(), 4321);
            orv_player_render(plain, b.data(), 4321);
            EXPECT_EQ(a, b) << f.name << " round " << round;
            orv_player_duration d;
            for (uint32_t s = 0; s < orv_player_subsong_count(asked); ++s)
                orv_player_get_duration(asked, s, &d);
        }
        orv_player_close(asked);
        orv_player_close(plain);
    }
}

} // namespace
