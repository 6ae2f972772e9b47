/*
 * Checks the player's C interface with small modules built in memory, whose length and layout are
 * known exactly. The tests open a player, set its repeat count, subsong or position, and pull
 * frames until a render returns 0. What comes out is compared with the replayer's own frames, with
 * a second player, or with lengths worked out by hand. Those rest on one unit: a replay frame is a
 * fiftieth of a second, 960 stereo frames at 48000 Hz, and holds as many ticks as the speed
 * multiplier.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "orv_player.h"
#include "orv_replay.h"

namespace
{

using fixtures::Song;

// unique_ptr does not call its deleter for a null pointer, so a failed open leaves an empty Player
// with nothing to close.
struct Closer {
    void operator()(orv_player *p) const { orv_player_close(p); }
};
using Player = std::unique_ptr<orv_player, Closer>;

class PlayerApi : public ::testing::Test
{
  protected:
    // decode_frames calls the replayer directly, without a player, and needs this done first. Once
    // for the suite is enough.
    static void SetUpTestSuite() { orv_InitReplayer(); }

    // Some tests pass a temporary for bytes, so the player must not point into them once it is
    // open. The check is an EXPECT because an ASSERT cannot return from a function with a result;
    // on failure the caller gets an empty Player.
    static Player open(const std::vector<uint8_t> &bytes, uint32_t rate = 48000, uint32_t stereo = 1)
    {
        orv_player_error err;
        Player p(orv_player_open_memory(bytes.data(), bytes.size(), rate, stereo, &err));
        EXPECT_TRUE(p) << err.message;
        return p;
    }
};

// pull and limit count stereo frames, while the result holds two samples for each. The limit is
// looked at before a pull, so the result can exceed it by up to pull - 1 frames. The default,
// 16777216 frames, is almost six minutes at 48000 Hz and ends a song that would not end by itself.
std::vector<int16_t> render_all(orv_player *p, size_t pull = 4096, size_t limit = 1 << 24)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buf(2 * pull);
    size_t n;
    // A pull that returns fewer frames than asked for is kept and the loop goes on; only 0 means
    // the end.
    while (out.size() / 2 < limit && (n = orv_player_render(p, buf.data(), pull)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    return out;
}

// What the replayer itself writes for the same module, one replay frame at
// a time.
std::vector<int16_t> decode_frames(const std::vector<uint8_t> &bytes, uint32_t rate, size_t replay_frames)
{
    orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), rate, 1);
    EXPECT_NE(ht, nullptr);
    // Integer division, so that every tick gets the same whole number of frames. At 22050 Hz with
    // multiplier 2: 22050 / 50 = 441, 441 / 2 = 220, 220 * 2 = 440, one frame less than a fiftieth
    // of a second.
    const size_t per = rate / 50 / ht->ht_SpeedMultiplier * ht->ht_SpeedMultiplier;
    std::vector<int16_t> out(2 * per * replay_frames);
    for (size_t f = 0; f < replay_frames; f++) {
        // Interleaved 16-bit stereo: left begins at byte 0, right at byte 2, and the next frame 4
        // bytes on.
        int8_t *buf = reinterpret_cast<int8_t *>(out.data() + 2 * per * f);
        orv_DecodeFrame(ht, buf, buf + 2, 4);
    }
    orv_FreeTune(ht);
    return out;
}

TEST_F(PlayerApi, RenderIsWhatDecodeFrameWrites)
{
    const struct {
        Song song;
        uint32_t rate;
    } cases[] = {
        {Song{}, 48000},
        {Song{.channels = 16, .speedMultiplier = 3}, 44100},
        {Song{.format = modwriter::Format::AHX, .speedMultiplier = 2}, 22050},
    };
    for (const auto &c : cases) {
        const auto bytes = fixtures::bytes(c.song);
        Player p = open(bytes, c.rate);
        // One repeat takes the comparison across the end of the song and into its second play.
        orv_player_set_repeat(p.get(), 1);
        // 1000 is no multiple of the 960, 882 and 440 frames that the three cases have in a replay
        // frame, so pulls end in the middle of one.
        const std::vector<int16_t> got = render_all(p.get(), 1000);
        const size_t per = c.rate / 50 / c.song.speedMultiplier * c.song.speedMultiplier;
        // The replayer is run for a whole number of replay frames, so the division below must
        // leave nothing over.
        ASSERT_EQ(got.size() % (2 * per), 0u) << "whole replay frames at " << c.rate;
        const std::vector<int16_t> want = decode_frames(bytes, c.rate, got.size() / (2 * per));
        ASSERT_EQ(got, want) << c.rate;
        // Two silent outputs would be equal as well, so at least one sample has to differ from 0.
        EXPECT_NE(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size())) << "silent fixture";
    }
}

TEST_F(PlayerApi, PullSizeDoesNotChangeTheOutput)
{
    const auto bytes = fixtures::bytes(Song{.speedMultiplier = 2});
    Player whole = open(bytes);
    // 960 frames are exactly one replay frame here, so no pull has to keep a remainder. The sizes
    // below split replay frames or, at 4096, span more than four.
    const std::vector<int16_t> want = render_all(whole.get(), 960);
    for (size_t pull : {1u, 7u, 1000u, 4096u}) {
        Player p = open(bytes);
        EXPECT_EQ(render_all(p.get(), pull), want) << "pulls of " << pull;
    }
}

TEST_F(PlayerApi, FloatIsInt16Over32768)
{
    const auto bytes = fixtures::bytes(Song{});
    Player a = open(bytes), b = open(bytes);
    const std::vector<int16_t> ints = render_all(a.get());
    std::vector<float> floats(ints.size() + 2);
    size_t total = 0, n;
    while ((n = orv_player_render_float(b.get(), floats.data() + 2 * total, 777)) > 0)
        total += n;
    ASSERT_EQ(2 * total, ints.size());
    // Dividing a 16-bit integer by a power of two is exact in a float, so the values can be
    // compared without a tolerance.
    for (size_t i = 0; i < ints.size(); i++)
        ASSERT_EQ(floats[i], ints[i] / 32768.0f) << i;
}

// Ticks of one play: rows x speed, cut short by breaks and jumps.
struct DurationCase {
    const char *what;
    // Each jump gives position, row, command and parameter.
    Song song;
    // Ticks, not replay frames: with a speed multiplier of m, m ticks share one replay frame.
    uint64_t ticks;
};

TEST_F(PlayerApi, DurationsFollowFromTheSongLayout)
{
    // Song{} has 3 positions of 16 rows at speed 3, which the cases without other values rest on.
    // In the break case position 0 plays 16 rows, position 1 rows 0 to 9, position 2 rows 5 to 15:
    // 37 rows, 111 ticks.
    const DurationCase cases[] = {
        {"plain", Song{}, 16 * 3 * 3},
        {"speed 6, 64 rows", Song{.trackLength = 64, .positions = 2, .speed = 6}, 64 * 2 * 6},
        {"multiplier 3, not a whole replay frame", Song{.positions = 1, .speed = 5, .speedMultiplier = 3},
         16 * 5},
        {"multiplier 4", Song{.positions = 2, .speed = 4, .speedMultiplier = 4}, 16 * 2 * 4},
        // D on row 9 of position 1 goes to row 5 of position 2.
        {"break", Song{.jumps = {{1, 9, 0xD, 0x05}}}, 3 * (16 + 10 + 11)},
        // B back to position 0 from row 6 of the last position.
        {"jump back", Song{.jumps = {{2, 6, 0xB, 0x00}}}, 3 * (16 + 16 + 7)},
        // A jump forward skips position 1 and is no end.
        {"jump forward", Song{.jumps = {{0, 3, 0xB, 0x02}}}, 3 * (4 + 16)},
        // Speed 0 stops the song on its row.
        {"speed 0", Song{.jumps = {{1, 2, 0xF, 0x00}}}, 3 * (16 + 2) + 1},
        {"AHX", Song{.format = modwriter::Format::AHX, .positions = 2, .speed = 2}, 16 * 2 * 2},
    };
    for (const DurationCase &c : cases) {
        Player p = open(fixtures::bytes(c.song));
        orv_player_duration d;
        ASSERT_TRUE(orv_player_get_duration(p.get(), 0, &d)) << c.what;
        const uint64_t m = c.song.speedMultiplier;
        // Rounded up, since a replay frame is played whole even if the song ends inside it. 80
        // ticks at multiplier 3 give (80 + 2) / 3 = 27 replay frames, 25920 frames.
        const uint64_t replay_frames = (c.ticks + m - 1) / m;
        EXPECT_EQ(d.frames, replay_frames * (48000 / 50 / m * m)) << c.what;
        EXPECT_TRUE(d.ended) << c.what;
        EXPECT_DOUBLE_EQ(d.seconds, d.frames / 48000.0) << c.what;
        // Rendering once through gives exactly that many frames.
        EXPECT_EQ(render_all(p.get()).size() / 2, d.frames) << c.what;
    }
}

TEST_F(PlayerApi, DurationStopsLookingAfterAnHour)
{
    // 63 positions of 64 rows at speed 255: more than five hours.
    Player p = open(fixtures::bytes(Song{.trackLength = 64, .positions = 63, .speed = 255}));
    orv_player_duration d;
    // Reaching the cap is no failure: the call still succeeds, and only ended tells that the
    // length is where the search stopped and not where the song does.
    ASSERT_TRUE(orv_player_get_duration(p.get(), 0, &d));
    EXPECT_FALSE(d.ended);
    EXPECT_EQ(d.frames, uint64_t{ORV_PLAYER_DURATION_CAP} * 48000);
}

TEST_F(PlayerApi, RepeatCounts)
{
    // Restart 1: later plays skip position 0.
    const Song song{.restart = 1};
    // 138240 frames for the first play and 92160 for each later one, so repeat 3 gives 138240 + 3
    // * 92160 = 414720.
    const uint64_t first = 16 * 3 * 3 * 960, again = 16 * 2 * 3 * 960;
    for (int32_t repeat : {0, 1, 3}) {
        Player p = open(fixtures::bytes(song));
        orv_player_set_repeat(p.get(), repeat);
        EXPECT_EQ(render_all(p.get()).size() / 2, first + repeat * again) << repeat;
        orv_player_state st;
        orv_player_get_state(p.get(), &st);
        // ends counts the end of the first play too, hence one more than the repeats.
        EXPECT_EQ(st.ends, static_cast<uint32_t>(repeat + 1));
        EXPECT_TRUE(st.finished);
    }
    Player forever = open(fixtures::bytes(song));
    orv_player_set_repeat(forever.get(), ORV_PLAYER_FOREVER);
    // 138240 + 921600 = 1059840 frames. Pulls come in whole 4096s, so 259 of them are made and
    // 1060864 frames come back.
    const size_t limit = first + 10 * again;
    EXPECT_EQ(render_all(forever.get(), 4096, limit).size() / 2, (limit + 4095) / 4096 * 4096);
}

TEST_F(PlayerApi, SeekEqualsRenderAndDrop)
{
    const auto bytes = fixtures::bytes(Song{.speedMultiplier = 2});
    Player ref = open(bytes);
    const std::vector<int16_t> all = render_all(ref.get());
    const size_t total = all.size() / 2;
    // The frame is the floor of the time times the rate as a double, on
    // every host: 1.14 s comes out just short of frame 54720, and the exact
    // products of the last three are just short of theirs.
    const struct {
        double t;
        size_t skip;
    } cases[] = {{0.0, 0},        {0.02, 960},   {0.5, 24000}, {1.14, 54719},
                 {1.2345, 59256}, {1.43, 68640}, {0.96, 46080}};
    for (const auto [t, skip] : cases) {
        Player p = open(bytes);
        // Play some first: a seek replays from the subsong start.
        std::vector<int16_t> scratch(2 * 5000);
        // 5000 frames stop inside the sixth replay frame, as 5 * 960 = 4800, so a seek must also
        // drop what is left of that one. The targets 0 and 960 lie behind this point, the others
        // ahead.
        orv_player_render(p.get(), scratch.data(), 5000);
        orv_player_seek(p.get(), t);
        // The song is 144 ticks at multiplier 2, 72 replay frames or 69120 frames; the furthest
        // target, 68640, leaves 480 to compare.
        ASSERT_LT(skip, total);
        orv_player_state st;
        orv_player_get_state(p.get(), &st);
        EXPECT_EQ(st.frame, skip) << t;
        EXPECT_DOUBLE_EQ(st.seconds, skip / 48000.0);
        const std::vector<int16_t> rest = render_all(p.get(), 333);
        ASSERT_EQ(rest.size(), all.size() - 2 * skip) << t;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 2 * skip)) << t;
    }
    // This product rounded to 64 bits first is a double's half-way point,
    // which would go up to 2397.
    Player at44 = open(bytes, 44100);
    orv_player_seek(at44.get(), 0.054353741496598634);
    orv_player_state st;
    orv_player_get_state(at44.get(), &st);
    EXPECT_EQ(st.frame, 2396u);
    // Past the end nothing is left.
    Player p = open(bytes);
    // The song lasts 1.44 seconds here, so the target is far beyond it.
    orv_player_seek(p.get(), 100.0);
    int16_t buf[8];
    EXPECT_EQ(orv_player_render(p.get(), buf, 4), 0u);
}

TEST_F(PlayerApi, Subsongs)
{
    // Subsong 2 names a position past the end and plays from 0.
    const auto bytes = fixtures::bytes(Song{.positions = 4, .subsongs = {2, 9, 3}});
    Player p = open(bytes);
    // The main song is subsong 0, so three listed starts make four.
    ASSERT_EQ(orv_player_subsong_count(p.get()), 4u);
    const uint64_t row = 3 * 960;
    // Each plays from its start to the last of 4 positions: from 0 all 4, from 2 two, from 9 again
    // all 4, from 3 one.
    const uint64_t expected[] = {4 * 16 * row, 2 * 16 * row, 4 * 16 * row, 1 * 16 * row};
    for (uint32_t s = 0; s < 4; s++) {
        orv_player_duration d;
        ASSERT_TRUE(orv_player_get_duration(p.get(), s, &d));
        EXPECT_EQ(d.frames, expected[s]) << s;
        // The previous round played its subsong to the end, so selecting must also bring a
        // finished player back to life.
        ASSERT_TRUE(orv_player_select_subsong(p.get(), s));
        orv_player_state st;
        orv_player_get_state(p.get(), &st);
        EXPECT_EQ(st.subsong, s);
        EXPECT_EQ(render_all(p.get()).size() / 2, expected[s]) << s;
    }
    orv_player_duration d;
    // The numbers run from 0 to 3, so 4 is the first that does not exist.
    EXPECT_FALSE(orv_player_get_duration(p.get(), 4, &d));
    // An unknown subsong leaves playback where it is.
    ASSERT_TRUE(orv_player_select_subsong(p.get(), 1));
    std::vector<int16_t> buf(2 * 100);
    orv_player_render(p.get(), buf.data(), 100);
    EXPECT_FALSE(orv_player_select_subsong(p.get(), 4));
    orv_player_state st;
    orv_player_get_state(p.get(), &st);
    EXPECT_EQ(st.subsong, 1u);
    EXPECT_EQ(st.frame, 100u);
}

TEST_F(PlayerApi, DurationDoesNotDisturbPlayback)
{
    const auto bytes = fixtures::bytes(Song{.subsongs = {1}});
    Player a = open(bytes), b = open(bytes);
    std::vector<int16_t> x(2 * 3000), y(2 * 3000);
    // 1500 frames stop inside the second replay frame, so the rest of it has to survive the
    // duration calls.
    orv_player_render(a.get(), x.data(), 1500);
    orv_player_render(b.get(), y.data(), 1500);
    orv_player_duration d;
    // Asks for another subsong first and then for the one being played; only b is asked, and a
    // shows what undisturbed playback gives.
    orv_player_get_duration(b.get(), 1, &d);
    orv_player_get_duration(b.get(), 0, &d);
    orv_player_render(a.get(), x.data() + 3000, 1500);
    orv_player_render(b.get(), y.data() + 3000, 1500);
    EXPECT_EQ(x, y);
}

TEST_F(PlayerApi, StateAdvances)
{
    Player p = open(fixtures::bytes(Song{.speed = 4}));
    orv_player_state st;
    orv_player_get_state(p.get(), &st);
    EXPECT_EQ(st.frame, 0u);
    EXPECT_FALSE(st.finished);
    // 16 rows of 4 ticks: position 1, row 3 has begun after 16 * 4 + 3 * 4 + 1 ticks.
    std::vector<int16_t> buf(2 * 960);
    // Each pull is one tick. 64 + 12 = 76 ticks finish position 0 and rows 0 to 2 of position 1,
    // and the 77th is the first of row 3.
    for (int f = 0; f < 16 * 4 + 3 * 4 + 1; f++)
        orv_player_render(p.get(), buf.data(), 960);
    orv_player_get_state(p.get(), &st);
    EXPECT_EQ(st.position, 1);
    EXPECT_EQ(st.row, 3);
    EXPECT_EQ(st.speed, 4);
    EXPECT_EQ(st.frame, 77u * 960);
    EXPECT_DOUBLE_EQ(st.seconds, 77 * 0.02);
    EXPECT_EQ(orv_player_rate(p.get()), 48000u);
    EXPECT_STREQ(orv_player_format(p.get()), "ORV");
    EXPECT_EQ(orv_player_format_version(p.get()), 1u);
    EXPECT_STREQ(orv_player_name(p.get()), "Fixture");
}

TEST_F(PlayerApi, OpenErrorsCarryTheLoadersMessage)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const std::string junk = fixtures::write_file(dir, "junk.orv", {'N', 'O', 'P', 'E', 0, 0});
    const std::string missing = dir + "/missing.orv";
    const struct {
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {missing, ORV_PLAYER_ERROR_NOT_FOUND, "Unable to find '" + missing + "'"},
        {dir, ORV_PLAYER_ERROR_NOT_A_FILE, "Bad file!"},
        {junk, ORV_PLAYER_ERROR_INVALID, "Invalid file."},
    };
    for (const auto &c : cases) {
        orv_player_error err;
        // Standard output is captured around the open because a library must leave messages to its
        // caller: the text belongs in err alone.
        testing::internal::CaptureStdout();
        orv_player *p = orv_player_open_file(c.path.c_str(), 48000, 1, &err);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed for " << c.path;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(err.code, c.code) << c.path;
        EXPECT_EQ(err.message, c.message);
    }
    // Half a module has a proper beginning but lacks its rest, unlike junk, which is wrong from
    // the first byte.
    const std::vector<uint8_t> cut = [] {
        auto b = fixtures::bytes(Song{});
        b.resize(b.size() / 2);
        return b;
    }();
    orv_player_error err;
    EXPECT_EQ(orv_player_open_memory(cut.data(), cut.size(), 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_INVALID);
    EXPECT_STREQ(err.message, "Invalid file.");

    const auto good = fixtures::bytes(Song{});
    // The module is good from here on, so the refusal can only come from the rate, and then from
    // the stereo value.
    EXPECT_EQ(orv_player_open_memory(good.data(), good.size(), 999, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_ARGUMENT);
    EXPECT_EQ(orv_player_open_memory(good.data(), good.size(), 48000, 5, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_ARGUMENT);
    // A null path with a null error pointer must fail quietly, and closing null must do nothing.
    EXPECT_EQ(orv_player_open_file(nullptr, 48000, 1, nullptr), nullptr);
    orv_player_close(nullptr);
}

TEST_F(PlayerApi, OpenFromFileMatchesMemory)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const auto bytes = fixtures::bytes(Song{.format = modwriter::Format::AHX});
    const std::string path = fixtures::write_file(dir, "song.ahx", bytes);
    orv_player_error err;
    // Stereo 3 is not the default of open(), so the file path has to pass the setting on for the
    // outputs to match.
    Player f(orv_player_open_file(path.c_str(), 48000, 3, &err));
    ASSERT_TRUE(f) << err.message;
    EXPECT_EQ(err.code, ORV_PLAYER_OK);
    EXPECT_STREQ(orv_player_format(f.get()), "AHX");
    Player m = open(bytes, 48000, 3);
    EXPECT_EQ(render_all(f.get()), render_all(m.get()));
    // The module was read once: a file gone since still has its durations.
    std::remove(path.c_str());
    orv_player_duration d;
    EXPECT_TRUE(orv_player_get_duration(f.get(), 0, &d));
}

} // namespace
