// The player's metadata, module check, channel mutes and meters, options
// changed while playing and seeking to a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "orv_player.h"
#include "orv_replay.h"

namespace
{

using fixtures::Song;
using modwriter::Format;

struct Closer {
    void operator()(orv_player *p) const { orv_player_close(p); }
};
using Player = std::unique_ptr<orv_player, Closer>;

// The rate is fixed at 48000, so at multiplier 1 a tick is 960 frames throughout these tests.
Player open(const std::vector<uint8_t> &bytes, uint32_t stereo = 1)
{
    orv_player_error err;
    Player p(orv_player_open_memory(bytes.data(), bytes.size(), 48000, stereo, &err));
    EXPECT_TRUE(p) << err.message;
    return p;
}

// Returns only the frames the player produced, so an empty vector means the song is over. Some
// tests call it just to move playback on and drop the result.
std::vector<int16_t> render(orv_player *p, size_t frames)
{
    std::vector<int16_t> out(2 * frames);
    out.resize(2 * orv_player_render(p, out.data(), frames));
    return out;
}

// Has no frame limit, so it must only be given players whose song ends.
std::vector<int16_t> render_all(orv_player *p)
{
    std::vector<int16_t> out, piece;
    while (!(piece = render(p, 4096)).empty())
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// What is left of a full render after from_frame frames, two samples each; from_frame must not
// exceed the frames in all.
std::vector<int16_t> tail(const std::vector<int16_t> &all, size_t from_frame)
{
    return {all.begin() + static_cast<std::ptrdiff_t>(2 * from_frame), all.end()};
}

// An empty vector counts as silent.
bool silent(const std::vector<int16_t> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

TEST(PlayerModule, MetadataAndVersion)
{
    EXPECT_EQ(orv_player_version(), uint32_t{ORV_PLAYER_VERSION});
    EXPECT_STREQ(orv_player_version_text(), "1.1.0");

    // The fields set below replace the fixture's values before the module is written, so the
    // getters must read them back from the bytes.
    modwriter::Module m = fixtures::module(Song{.channels = 6, .positions = 4, .subsongs = {2, 3}});
    m.restart = 2;
    m.speedMultiplier = 3;
    Player p = open(modwriter::write(m));
    EXPECT_STREQ(orv_player_name(p.get()), "Fixture");
    EXPECT_STREQ(orv_player_format(p.get()), "ORV");
    EXPECT_EQ(orv_player_channels(p.get()), 6u);
    EXPECT_EQ(orv_player_positions(p.get()), 4u);
    EXPECT_EQ(orv_player_track_length(p.get()), 16u);
    // One track for each channel of each position, plus one more: 25.
    EXPECT_EQ(orv_player_tracks(p.get()), 1u + 4 * 6);
    EXPECT_EQ(orv_player_speed_multiplier(p.get()), 3u);
    EXPECT_EQ(orv_player_restart(p.get()), 2u);
    EXPECT_EQ(orv_player_gain(p.get()), 100u);
    ASSERT_EQ(orv_player_instrument_count(p.get()), 2u);
    // Instruments are numbered from 1, so 0 and count + 1 both give null.
    EXPECT_STREQ(orv_player_instrument_name(p.get(), 1), "Lead");
    EXPECT_STREQ(orv_player_instrument_name(p.get(), 2), "Bass");
    EXPECT_EQ(orv_player_instrument_name(p.get(), 0), nullptr);
    EXPECT_EQ(orv_player_instrument_name(p.get(), 3), nullptr);
    ASSERT_EQ(orv_player_subsong_count(p.get()), 3u);
    // Subsong 0 always starts at position 0; the listed ones follow from index 1, so index 2 is
    // the second entry, 3. An index past the last gives -1.
    EXPECT_EQ(orv_player_subsong_start(p.get(), 0), 0);
    EXPECT_EQ(orv_player_subsong_start(p.get(), 2), 3);
    EXPECT_EQ(orv_player_subsong_start(p.get(), 3), -1);

    // An AHX module takes its separation from the open call, and gain and pans come from it: 2
    // gives 76 here, while the stereo test below sees 85 for 3.
    Player a = open(fixtures::bytes(Song{.format = Format::AHX}), 2);
    EXPECT_STREQ(orv_player_format(a.get()), "AHX");
    EXPECT_EQ(orv_player_format_version(a.get()), 2u);
    EXPECT_EQ(orv_player_channels(a.get()), 4u);
    EXPECT_EQ(orv_player_stereo(a.get()), 2u);
    EXPECT_EQ(orv_player_gain(a.get()), 76u);
    uint32_t left, right;
    orv_player_stereo_pans(a.get(), &left, &right);
    EXPECT_EQ(left, 64u);
    EXPECT_EQ(right, 193u);
}

// Takes the vector by value, so the caller's good module stays intact for the other cases. The
// offset must lie inside it.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

// Also works on a copy. A size below the current one drops the end of the file.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(PlayerCheck, ReasonsAndTexts)
{
    const auto orv = fixtures::bytes(Song{});
    const auto ahx = fixtures::bytes(Song{.format = Format::AHX});
    // Positions are 8 bytes each in a 4-channel ORV file, after 16 header
    // bytes; tracks follow them.
    const size_t orv_tracks = 16 + 3 * 8;
    // Each case spoils one thing. orv_tracks is 40, so 39 bytes end one byte short of the position
    // list and 43 end three bytes into the tracks. The three names with their terminators take 8 +
    // 5 + 5 = 18 bytes, so cutting 19 also takes the last instrument byte. The channel count is
    // stored less four in the upper six bits of byte 8, so 13 there means 17.
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int format;
        int reason;
        std::string text;
    } cases[] = {
        {"ORV", orv, ORV_FORMAT_ORV, ORV_CHECK_OK, ""},
        {"AHX", ahx, ORV_FORMAT_AHX, ORV_CHECK_OK, ""},
        {"other",
         {'R', 'I', 'F', 'F', 1, 2, 3, 4},
         ORV_FORMAT_NONE,
         ORV_CHECK_NOT_A_MODULE,
         "not an ORV or AHX module"},
        {"three bytes", {'O', 'R', 'V'}, ORV_FORMAT_NONE, ORV_CHECK_NOT_A_MODULE, "not an ORV or AHX module"},
        {"version", patched(orv, 3, 3), ORV_FORMAT_ORV, ORV_CHECK_UNSUPPORTED_VERSION,
         "unsupported format version 3"},
        {"AHX version", patched(ahx, 3, 3), ORV_FORMAT_AHX, ORV_CHECK_UNSUPPORTED_VERSION,
         "unsupported format version 3"},
        {"header", cut(orv, 10), ORV_FORMAT_ORV, ORV_CHECK_TRUNCATED_HEADER,
         "truncated: the file ends inside the header"},
        {"positions", cut(orv, orv_tracks - 1), ORV_FORMAT_ORV, ORV_CHECK_TRUNCATED_POSITIONS,
         "truncated: the file ends inside the position list"},
        {"tracks", cut(orv, orv_tracks + 3), ORV_FORMAT_ORV, ORV_CHECK_TRUNCATED_TRACKS,
         "truncated: the file ends inside the track data"},
        // The names "Fixture", "Lead" and "Bass" end the file.
        {"instruments", cut(ahx, ahx.size() - 19), ORV_FORMAT_AHX, ORV_CHECK_TRUNCATED_INSTRUMENTS,
         "truncated: the file ends inside the instruments"},
        {"channels", patched(orv, 8, 13 << 2), ORV_FORMAT_ORV, ORV_CHECK_TOO_MANY_CHANNELS,
         "too many channels: 17 (at most 16)"},
        {"stereo", patched(orv, 15, 5), ORV_FORMAT_ORV, ORV_CHECK_BAD_STEREO,
         "stereo separation 5 out of range (0 to 4)"},
        {"no positions", patched(ahx, 7, 0), ORV_FORMAT_AHX, ORV_CHECK_NO_POSITIONS,
         "no positions: the song is empty"},
        {"track length", fixtures::bytes(Song{.trackLength = 65}), ORV_FORMAT_ORV, ORV_CHECK_TRACK_TOO_LONG,
         "tracks too long: 65 rows (at most 64)"},
    };
    for (const auto &c : cases) {
        // The probe looks only at the kind of file, so a damaged module still reports its format
        // while the check gives the reason.
        EXPECT_EQ(orv_player_probe(c.bytes.data(), c.bytes.size()), c.format) << c.what;
        orv_player_check_result r;
        EXPECT_EQ(orv_player_check(c.bytes.data(), c.bytes.size(), &r), c.reason) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        // An open refuses exactly these, with the loader's words and the reason.
        orv_player_error err;
        Player p(orv_player_open_memory(c.bytes.data(), c.bytes.size(), 48000, 1, &err));
        EXPECT_EQ(p != nullptr, c.reason == ORV_CHECK_OK) << c.what;
        EXPECT_EQ(err.code, c.reason == ORV_CHECK_OK ? ORV_PLAYER_OK : ORV_PLAYER_ERROR_INVALID) << c.what;
        EXPECT_EQ(err.reason, c.reason) << c.what;
        EXPECT_EQ(err.reason_text, c.text) << c.what;
    }
    EXPECT_EQ(orv_player_probe(nullptr, 0), ORV_FORMAT_NONE);
    EXPECT_EQ(orv_player_check(nullptr, 0, nullptr), ORV_CHECK_NOT_A_MODULE);
    // These bytes do not begin like a module, yet the reason is the size: it is tested before the
    // contents.
    const std::vector<uint8_t> huge(ORV_PLAYER_MAX_MODULE_SIZE + 1, 'O');
    EXPECT_EQ(orv_player_check(huge.data(), huge.size(), nullptr), ORV_CHECK_TOO_LARGE);
    // A file that large is refused unread, with the same reason.
    const fixtures::TempDir temp;
    const std::string path = temp.path + "/huge.orv";
    // truncate lengthens the file here, filling it with zeros. Its start stays a valid module, so
    // only the size can cause the refusal.
    ASSERT_EQ(
        truncate(fixtures::write_file(temp.path, "huge.orv", orv).c_str(), ORV_PLAYER_MAX_MODULE_SIZE + 1),
        0);
    orv_player_error err;
    EXPECT_EQ(orv_player_open_file(path.c_str(), 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_INVALID);
    EXPECT_STREQ(err.message, "Invalid file.");
    EXPECT_EQ(err.reason, ORV_CHECK_TOO_LARGE);
    EXPECT_STREQ(err.reason_text, "too large: more than 4 MiB");
}

// Tries every prefix of a module, from no bytes to the whole file, and requires the check and the
// loader to agree on each. This guards against the two drifting apart when either one changes.
TEST(PlayerCheck, RefusesExactlyWhatTheLoaderRefuses)
{
    for (Format format : {Format::ORV, Format::AHX}) {
        const auto bytes = fixtures::bytes(Song{.format = format, .subsongs = {1}});
        for (size_t size = 0; size <= bytes.size(); size++) {
            const int reason = orv_player_check(bytes.data(), size, nullptr);
            // The loader prints its refusal, and the text is compared as well. The capture is
            // ended before the first assertion, so a failure cannot leave stdout redirected.
            testing::internal::CaptureStdout();
            orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(size), 48000, 1);
            const std::string said = testing::internal::GetCapturedStdout();
            ASSERT_EQ(ht != nullptr, reason == ORV_CHECK_OK) << size << " of " << bytes.size();
            ASSERT_EQ(said, ht ? "" : "Invalid file.\n") << size;
            // For a refused size ht is null, and it is still passed on.
            orv_FreeTune(ht);
        }
    }
}

TEST(PlayerChannels, MuteAndSoloLeaveOutChannelsButNotTheSong)
{
    const auto bytes = fixtures::bytes(Song{.channels = 4});
    Player ref = open(bytes);
    const std::vector<int16_t> all = render_all(ref.get());

    // Muted for ten replay frames, then heard again: from there the output
    // is the unmuted one, so the voice played on.
    Player p = open(bytes);
    ASSERT_TRUE(orv_player_set_mute(p.get(), 0, true));
    EXPECT_FALSE(orv_player_channel_audible(p.get(), 0));
    const std::vector<int16_t> muted = render(p.get(), 10 * 960);
    // Without this difference a mute that does nothing would pass the next comparison.
    EXPECT_NE(muted, std::vector<int16_t>(all.begin(), all.begin() + 2 * 10 * 960));
    // 9600 frames is a replay frame boundary, so no output mixed with the mute is still waiting to
    // be pulled.
    orv_player_set_mute(p.get(), 0, false);
    EXPECT_EQ(render_all(p.get()), tail(all, 10 * 960));

    // Soloing channel 2 is muting the three others.
    Player solo = open(bytes), others = open(bytes);
    orv_player_set_solo(solo.get(), 2, true);
    for (uint32_t c : {0u, 1u, 3u})
        orv_player_set_mute(others.get(), c, true);
    const std::vector<int16_t> alone = render_all(solo.get());
    // Rules out the case where both players match only because neither makes a sound.
    EXPECT_FALSE(silent(alone));
    EXPECT_EQ(alone, render_all(others.get()));

    // All muted is silence; the mutes hold across a subsong change.
    Player none = open(bytes);
    for (uint32_t c = 0; c < 4; c++)
        orv_player_set_mute(none.get(), c, true);
    // Selecting a subsong restarts the song, which must not reset the mutes.
    orv_player_select_subsong(none.get(), 0);
    EXPECT_TRUE(silent(render_all(none.get())));
    orv_player_clear_mutes(none.get());
    EXPECT_TRUE(orv_player_channel_audible(none.get(), 3));

    EXPECT_FALSE(orv_player_set_mute(p.get(), 4, true)) << "the module plays four channels";
    EXPECT_FALSE(orv_player_set_solo(p.get(), 99, true));
    EXPECT_FALSE(orv_player_channel_audible(p.get(), 4));
}

TEST(PlayerChannels, MetersShowTheNotesAndInstrumentPlaying)
{
    Player p = open(fixtures::bytes(Song{}));
    orv_player_channel ch;
    ASSERT_TRUE(orv_player_get_channel(p.get(), 0, &ch));
    EXPECT_EQ(ch.note, 0u) << "nothing played yet";
    EXPECT_EQ(ch.instrument, 0u);
    render(p.get(), 960);
    // Muted after the render and with none following, so the meters below must show the mute at
    // once, not from the next replay frame.
    orv_player_set_mute(p.get(), 1, true);
    // Starting bound for the falling periods: the first must be 3424 or less and each later one
    // smaller than the one before, down to 113 at the lowest.
    uint32_t lower = 3425;
    for (uint32_t c = 0; c < 4; c++) {
        ASSERT_TRUE(orv_player_get_channel(p.get(), c, &ch));
        // Row 0 of position 0: channel c plays note 13 + 5c with instrument 1.
        EXPECT_EQ(ch.note, 13 + 5 * c) << c;
        EXPECT_EQ(ch.instrument, 1u);
        // Higher notes, shorter periods.
        EXPECT_LT(ch.period, lower) << c;
        EXPECT_GE(ch.period, 113u) << c;
        lower = ch.period;
        EXPECT_EQ(ch.muted, c == 1);
        // A muted channel shows volume 0 but keeps its note, instrument and period.
        EXPECT_EQ(ch.volume > 0, c != 1) << c;
        EXPECT_LE(ch.volume, 64u);
        EXPECT_LE(ch.pan, 255u);
    }
    EXPECT_FALSE(orv_player_get_channel(p.get(), 4, &ch));
}

TEST(PlayerOptions, GainScalesTheMix)
{
    const auto bytes = fixtures::bytes(Song{});
    Player unity = open(bytes), doubled = open(bytes), zero = open(bytes);
    // The module's own gain is 100, so 200 must give exactly twice each sample, limited to the
    // 16-bit range.
    ASSERT_TRUE(orv_player_set_gain(doubled.get(), 200));
    EXPECT_EQ(orv_player_gain(doubled.get()), 200u);
    ASSERT_TRUE(orv_player_set_gain(zero.get(), 0));
    const std::vector<int16_t> one = render(unity.get(), 20000), two = render(doubled.get(), 20000);
    ASSERT_FALSE(silent(one));
    for (size_t i = 0; i < one.size(); i++)
        ASSERT_EQ(two[i], std::clamp(2 * one[i], -32768, 32767)) << i;
    EXPECT_TRUE(silent(render(zero.get(), 20000)));
    // Back to the module's gain from the next replay frame on.
    ASSERT_TRUE(orv_player_set_gain(doubled.get(), -1));
    // 20000 frames reach 800 frames into the 21st replay frame, whose other 160 are already mixed
    // at the old gain. Both players drop them, so they stay in step and the comparison starts with
    // a fresh replay frame.
    const size_t made = 21 * 960 - 20000;
    render(doubled.get(), made);
    render(unity.get(), made);
    EXPECT_EQ(render(doubled.get(), 5000), render(unity.get(), 5000));
    EXPECT_FALSE(orv_player_set_gain(unity.get(), ORV_PLAYER_MAX_GAIN + 1));
    EXPECT_FALSE(orv_player_set_gain(unity.get(), -2));
}

TEST(PlayerOptions, StereoOfAnAhxModuleChangesAsIfOpenedSo)
{
    const auto bytes = fixtures::bytes(Song{.format = Format::AHX});
    Player ref = open(bytes, 3);
    const std::vector<int16_t> all = render_all(ref.get());
    Player p = open(bytes, 0);
    // Stops 825 frames into the 13th replay frame. The comparison below starts at that very frame,
    // so the remaining 135 must already have the new separation, unlike a change of gain.
    render(p.get(), 12345);
    ASSERT_TRUE(orv_player_set_stereo(p.get(), 3));
    EXPECT_EQ(orv_player_stereo(p.get()), 3u);
    EXPECT_EQ(orv_player_gain(p.get()), 85u) << "the gain follows the separation";
    EXPECT_EQ(render_all(p.get()), tail(all, 12345));

    EXPECT_FALSE(orv_player_set_stereo(p.get(), 5));
    // 2 is within range, so the refusal here comes from the format and not from the value.
    Player orv = open(fixtures::bytes(Song{}));
    EXPECT_FALSE(orv_player_set_stereo(orv.get(), 2)) << "ORV modules keep their own";
}

// A row's frame is the tick it is first reached on times the frames per tick, and the output from
// there must equal the same stretch of an uninterrupted play. The break target is reached after 16
// + 10 rows, so on tick 78, frame 74880.
TEST(PlayerSeek, ToARowIsTheRenderFromItsFirstTick)
{
    const struct {
        const char *what;
        Song song;
        uint32_t position, row;
        uint64_t tick;
    } cases[] = {
        {"start", Song{}, 0, 0, 0},
        {"row 5 of position 1", Song{}, 1, 5, (16 + 5) * 3},
        // Tick 63 at two ticks per replay frame starts inside one.
        {"mid replay frame", Song{.speedMultiplier = 2}, 1, 5, (16 + 5) * 3},
        // D on row 9 of position 1 goes to row 5 of position 2.
        {"break target", Song{.jumps = {{1, 9, 0xD, 0x05}}}, 2, 5, (16 + 10) * 3},
        {"AHX", Song{.format = Format::AHX, .speed = 4}, 2, 15, (32 + 15) * 4},
    };
    for (const auto &c : cases) {
        const auto bytes = fixtures::bytes(c.song);
        Player ref = open(bytes);
        const std::vector<int16_t> all = render_all(ref.get());
        Player p = open(bytes);
        // Playing first shows that the seek does not depend on where playback stands.
        render(p.get(), 3000);
        ASSERT_TRUE(orv_player_seek_row(p.get(), c.position, c.row)) << c.what;
        // At multiplier 2 a tick is 480 frames, so tick 63 is frame 30240, halfway through the
        // 32nd replay frame.
        const uint64_t frame = c.tick * (960 / c.song.speedMultiplier);
        orv_player_state st;
        orv_player_get_state(p.get(), &st);
        EXPECT_EQ(st.frame, frame) << c.what;
        EXPECT_EQ(render_all(p.get()), tail(all, frame)) << c.what;
    }

    // Rows skipped by the break, or beyond the song, are never reached.
    Player p = open(fixtures::bytes(Song{.jumps = {{1, 9, 0xD, 0x05}}}));
    // The break enters position 2 at row 5, so its row 2 never plays. The others name a fourth
    // position and rows past the 16 of a track.
    for (auto [position, row] : {std::pair{2u, 2u}, {3u, 0u}, {0u, 16u}, {0u, 64u}}) {
        EXPECT_FALSE(orv_player_seek_row(p.get(), position, row)) << position << " " << row;
        orv_player_state st;
        orv_player_get_state(p.get(), &st);
        // Nothing has been rendered, so frame 0 is where the player already stood; a failed search
        // must not leave it at the song's end.
        EXPECT_EQ(st.frame, 0u);
        EXPECT_FALSE(st.finished);
    }
}

} // namespace
