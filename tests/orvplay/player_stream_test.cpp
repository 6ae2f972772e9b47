// The library's newer calls: opening through callbacks, names in UTF-8,
// and float output at and beyond full scale, beside orvplay's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "orv_player.h"
#include "run_program.h"
#include "wav_reader.h"

namespace
{

using fixtures::Song;

struct Closer {
    void operator()(orv_player *p) const { orv_player_close(p); }
};
using Player = std::unique_ptr<orv_player, Closer>;

// There is no limit here, so it ends only for a player whose song does.
std::vector<int16_t> render_all(orv_player *p)
{
    std::vector<int16_t> out, buf(2 * 4096);
    for (size_t n; (n = orv_player_render(p, buf.data(), 4096)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    return out;
}

// A module in memory behind the callbacks, with ways to fail.
struct Source {
    std::vector<uint8_t> bytes;
    // Never past bytes.size(), or the subtraction in source_read would wrap. The tests also read
    // it to see whether the player took any data.
    size_t at = 0;
    // Smaller than most requests may be, so a short read must not be taken for the end; only 0 is
    // that.
    size_t piece = 1000;    // the most one read hands out
    int64_t announced = -2; // what size says; -2: the true size
    bool fail_read_at_end = false, fail_seek = false;
    int seeks = 0;
};

ptrdiff_t source_read(void *user, void *buffer, size_t size)
{
    auto &s = *static_cast<Source *>(user);
    // The least of what is asked for, the piece, and what remains. At the end this is 0, the sign
    // for end of data.
    const size_t n = std::min({size, s.piece, s.bytes.size() - s.at});
    // The failure comes where the end would, after every byte was handed out, so the player holds
    // a complete module and must still report the error.
    if (n == 0 && s.fail_read_at_end)
        return -1;
    std::memcpy(buffer, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<ptrdiff_t>(n);
}

int source_seek(void *user, int64_t offset, int whence)
{
    auto &s = *static_cast<Source *>(user);
    // Counted before the checks, so a refused seek counts as well.
    s.seeks++;
    if (s.fail_seek || whence != ORV_SEEK_SET || offset < 0 || static_cast<size_t>(offset) > s.bytes.size())
        return -1;
    s.at = static_cast<size_t>(offset);
    return 0;
}

int64_t source_size(void *user)
{
    auto &s = *static_cast<Source *>(user);
    // The mark for the true size is -2 because -1 is a value that a test announces.
    return s.announced == -2 ? static_cast<int64_t>(s.bytes.size()) : s.announced;
}

TEST(PlayerStream, OpensWhatMemoryOpensAndFailsAsMemoryFails)
{
    const std::vector<uint8_t> module = fixtures::bytes(Song{});
    orv_player_error err;
    const Player from_memory(orv_player_open_memory(module.data(), module.size(), 48000, 1, &err));
    ASSERT_TRUE(from_memory);
    const std::vector<int16_t> want = render_all(from_memory.get());

    const orv_player_stream full = {source_read, source_seek, source_size};
    // Seek and size may be null; such a stream is read from where it stands until it ends.
    const orv_player_stream read_only = {source_read, nullptr, nullptr};
    for (const orv_player_stream *callbacks : {&full, &read_only}) {
        Source s{module};
        // Without a seek callback nothing could go back to the start, so there the source has to
        // begin at 0.
        s.at = 7; // a seek goes back to the start first
        if (!callbacks->seek)
            s.at = 0;
        // s is declared before p and so outlives it, whether or not the player still uses the
        // callbacks after opening.
        const Player p(orv_player_open_stream(callbacks, &s, 48000, 1, &err));
        ASSERT_TRUE(p) << err.message;
        EXPECT_EQ(err.code, ORV_PLAYER_OK);
        EXPECT_EQ(render_all(p.get()), want);
        EXPECT_EQ(s.seeks, callbacks->seek ? 1 : 0);
    }

    // Damaged bytes and an oversized module give what open_memory gives.
    std::vector<uint8_t> cut = module;
    cut.resize(40);
    // One byte over the limit with a good module in front, so only the size can be the reason for
    // refusing it.
    std::vector<uint8_t> huge(ORV_PLAYER_MAX_MODULE_SIZE + 1, 0);
    std::memcpy(huge.data(), module.data(), module.size());
    for (const std::vector<uint8_t> *bytes : {&cut, &huge}) {
        orv_player_error mem, str;
        EXPECT_EQ(orv_player_open_memory(bytes->data(), bytes->size(), 48000, 1, &mem), nullptr);
        for (const orv_player_stream *callbacks : {&full, &read_only}) {
            Source s{*bytes};
            // Larger pieces keep the number of reads down for the huge module.
            s.piece = 1 << 20;
            EXPECT_EQ(orv_player_open_stream(callbacks, &s, 48000, 1, &str), nullptr);
            EXPECT_EQ(str.code, mem.code);
            EXPECT_STREQ(str.message, mem.message);
            EXPECT_EQ(str.reason, mem.reason);
            EXPECT_STREQ(str.reason_text, mem.reason_text);
            // Announced too large, nothing is read.
            if (bytes == &huge && callbacks->size) {
                // The size callback alone is enough to refuse it. The read-only stream has none
                // and can find out only by reading.
                EXPECT_EQ(s.at, 0u);
            }
        }
    }
    EXPECT_EQ(orv_player_open_memory(huge.data(), huge.size(), 48000, 1, &err), nullptr);
    EXPECT_EQ(err.reason, ORV_CHECK_TOO_LARGE);
}

TEST(PlayerStream, FailingCallbacksAndBadArguments)
{
    const std::vector<uint8_t> module = fixtures::bytes(Song{});
    const orv_player_stream full = {source_read, source_seek, source_size};
    orv_player_error err;
    Source failing_read{module};
    failing_read.fail_read_at_end = true;
    EXPECT_EQ(orv_player_open_stream(&full, &failing_read, 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_READ);
    EXPECT_STREQ(err.message, "Read error.");
    Source failing_seek{module};
    failing_seek.fail_seek = true;
    EXPECT_EQ(orv_player_open_stream(&full, &failing_seek, 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_READ);
    // After a failed seek the position is unknown, so the player must not go on to read.
    EXPECT_EQ(failing_seek.at, 0u);
    // An announced size that is wrong does not matter: the read tells.
    Source unknown{module};
    unknown.announced = -1;
    EXPECT_TRUE(Player(orv_player_open_stream(&full, &unknown, 48000, 1, &err))) << err.message;

    Source s{module};
    const orv_player_stream no_read = {nullptr, source_seek, source_size};
    EXPECT_EQ(orv_player_open_stream(nullptr, &s, 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_ARGUMENT);
    EXPECT_EQ(orv_player_open_stream(&no_read, &s, 48000, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_ARGUMENT);
    EXPECT_EQ(orv_player_open_stream(&full, &s, 10, 1, &err), nullptr);
    EXPECT_EQ(err.code, ORV_PLAYER_ERROR_ARGUMENT);
    // All three refusals share s, so this shows that arguments are checked before the first read.
    EXPECT_EQ(s.at, 0u);
}

TEST(PlayerNames, Latin1NamesComeAsTheirBytesAndInUtf8)
{
    modwriter::Module m = fixtures::module(Song{});
    // A hex escape runs on for as long as hex digits follow, so \xE4 ends properly only because
    // the next letter is l.
    m.name = "K\xE4lte \xFF";
    // Each \xE9 becomes two bytes, C3 A9, so 127 characters need 254 bytes and the terminator.
    m.instruments[0].name = std::string(127, '\xE9');
    const std::vector<uint8_t> bytes = modwriter::write(m);
    orv_player_error err;
    const Player p(orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, &err));
    ASSERT_TRUE(p) << err.message;
    EXPECT_STREQ(orv_player_name(p.get()), "K\xE4lte \xFF");
    EXPECT_STREQ(orv_player_name_utf8(p.get()), "K\xC3\xA4lte \xC3\xBF");
    std::string e_acute;
    for (int i = 0; i < 127; i++)
        e_acute += "\xC3\xA9";
    EXPECT_EQ(orv_player_instrument_name_utf8(p.get(), 1), e_acute); // 254 bytes
    EXPECT_STREQ(orv_player_instrument_name_utf8(p.get(), 2), "Bass");
    // Instruments count from 1 and the module has two, so 0 and 3 are the nearest numbers outside.
    EXPECT_EQ(orv_player_instrument_name_utf8(p.get(), 0), nullptr);
    EXPECT_EQ(orv_player_instrument_name_utf8(p.get(), 3), nullptr);

    // orvplay shows them in UTF-8; a C1 control character is no character
    // to print.
    m.instruments[1].name = "Bell\x9B";
    const fixtures::TempDir temp;
    const std::string file = fixtures::write_file(temp.path, "names.orv", modwriter::write(m));
    const RunResult r = run_program({ORVPLAY_PATH, "-i", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Name:             K\xC3\xA4lte \xC3\xBF\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    1  " + e_acute + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    2  Bell?\n"), std::string::npos) << r.out;
}

// Float output above full scale: the library's float render is its int16
// render over 32768, saturated by the mixer; orvplay clips its own gain at
// the same limits.
TEST(PlayerFloat, FullScaleIsTheSameInTheLibraryAndInOrvplay)
{
    const std::vector<uint8_t> module = fixtures::bytes(Song{});
    orv_player_error err;
    const Player p(orv_player_open_memory(module.data(), module.size(), 48000, 1, &err));
    ASSERT_TRUE(p);
    // The highest gain drives the song past full scale, so that both limits are reached.
    ASSERT_TRUE(orv_player_set_gain(p.get(), ORV_PLAYER_MAX_GAIN));
    std::vector<float> lib, buf(2 * 4096);
    for (size_t n; (n = orv_player_render_float(p.get(), buf.data(), 4096)) > 0;)
        lib.insert(lib.end(), buf.begin(), buf.begin() + 2 * n);
    const auto [lib_min, lib_max] = std::minmax_element(lib.begin(), lib.end());
    // The limits differ because int16 runs from -32768 to 32767: the lowest value becomes exactly
    // -1, the highest stays one step below 1. Both are exact in a float.
    EXPECT_EQ(*lib_min, -1.0f);
    EXPECT_EQ(*lib_max, 32767 / 32768.0f);

    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", module);
    const std::string out = temp.path + "/loud.wav";
    const RunResult r = run_program({ORVPLAY_PATH, "-q", "--float", "--gain", "20", "-o", out, song});
    ASSERT_EQ(r.status, 0) << r.err;
    // Shows that the gain did go over full scale, so the limits checked below come from clipping
    // and not from a song that happens to reach them.
    EXPECT_NE(r.err.find("samples clipped"), std::string::npos) << r.err;
    WavData wav;
    // An empty string means the file was read; otherwise the text says what was wrong and the test
    // prints it.
    ASSERT_EQ(read_wav_data(read_file(out), wav), "");
    // Little-endian in the file, whatever the machine's order.
    std::vector<float> tool(wav.data.size() / 4);
    for (size_t i = 0; i < tool.size(); i++) {
        // Read as unsigned bytes, since a negative char would spread its sign over the higher
        // bytes.
        const auto *b = reinterpret_cast<const uint8_t *>(wav.data.data() + 4 * i);
        // Each byte is widened to uint32_t before its shift, as a plain uint8_t would become an
        // int, where a shift by 24 can reach the sign bit. bit_cast then takes the 32 bits as a
        // float without changing them.
        tool[i] = std::bit_cast<float>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                       uint32_t{b[3]} << 24);
    }
    const auto [tool_min, tool_max] = std::minmax_element(tool.begin(), tool.end());
    EXPECT_EQ(*tool_min, -1.0f);
    EXPECT_EQ(*tool_max, 32767 / 32768.0f);
}

} // namespace
