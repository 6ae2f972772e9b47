// Song traces: every fixture, played tick by tick, must pass through the
// states recorded in traces/. On a difference the test names the first tick
// that parts and the orvtrace command that shows it.
#include "replace_file.h"
#include "song_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using namespace songs;

const char *const update_hint = "If the change is meant, record the traces anew: "
                                "cmake --build <build dir> --target update-song-traces";

std::optional<std::string> read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the fixture stands at the tick, and how to see its voices there.
std::string describe_tick(const Fixture &f, size_t tick)
{
    TunePtr ht = load(f);
    orv_InitSubsong(ht.get(), 0);
    for (size_t t = 0; t <= tick; ++t)
        orv_play_irq(ht.get());
    const std::filesystem::path module =
        std::filesystem::path(SONG_MODULE_DIR) / (std::string(f.name) + ".mod");
    const std::vector<uint8_t> bytes = module_bytes(f);
    replace_file(module, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    std::ostringstream out;
    out << f.name << " parts from its recorded trace at tick " << tick << " (replay frame "
        << tick / ht->ht_SpeedMultiplier << ", position " << ht->ht_PosNr << ", row " << ht->ht_NoteNr
        << ").\nIts voices after that tick now:\n"
        << "  " << ORVTRACE_PATH << " " << module.string() << " " << tick + 1 << " | awk '$1 == " << tick
        << "'\nRun the same command on a build of the last good commit to see what it was.\n"
        << update_hint;
    return out.str();
}

class SongTrace : public testing::TestWithParam<Fixture>
{
};

TEST_P(SongTrace, EveryTickPassesThroughTheRecordedState)
{
    const Fixture &f = GetParam();
    const std::filesystem::path path =
        std::filesystem::path(SONG_TRACE_DIR) / (std::string(f.name) + ".trace");
    const std::optional<std::string> text = read_file(path);
    ASSERT_TRUE(text) << "no recorded trace " << path << ". " << update_hint;
    const std::optional<std::vector<uint16_t>> recorded = parse_trace(*text);
    ASSERT_TRUE(recorded) << path << " is not a trace. " << update_hint;
    const std::vector<uint16_t> now = trace_hashes(f);
    ASSERT_FALSE(now.empty()) << f.name << " does not load";
    if (const std::optional<size_t> tick = first_difference(*recorded, now)) {
        if (*tick >= std::min(recorded->size(), now.size()))
            FAIL() << f.name << " plays " << now.size() << " ticks in " << trace_seconds
                   << " s, the trace holds " << recorded->size() << ". " << update_hint;
        FAIL() << describe_tick(f, *tick);
    }
}

// A trace only shows where two runs part if its hash follows the state:
// the fixtures change some voice every tick, so neighbouring hashes differ
// but for the odd 16-bit collision.
TEST_P(SongTrace, HashesFollowTheState)
{
    const std::vector<uint16_t> hashes = trace_hashes(GetParam());
    size_t repeats = 0;
    for (size_t tick = 1; tick < hashes.size(); ++tick)
        repeats += hashes[tick] == hashes[tick - 1];
    EXPECT_LT(repeats, hashes.size() / 100);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SongTrace, testing::ValuesIn(all_fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) {
                             return std::string(info.param.name);
                         });

TEST(SongTraceText, ReadsBackWhatItWrites)
{
    std::vector<uint16_t> hashes;
    for (uint32_t i = 0; i < 70; ++i)
        hashes.push_back(static_cast<uint16_t>(i * 40503u));
    for (size_t n : {size_t(0), size_t(1), size_t(32), size_t(70)}) {
        const std::vector<uint16_t> part(hashes.begin(), hashes.begin() + n);
        EXPECT_EQ(parse_trace(format_trace("x", part)), part) << n << " ticks";
    }
}

TEST(SongTraceText, RefusesWhatItDoesNotWrite)
{
    for (const char *text :
         {"0 12\n", "0 \n", "0\n", "1 abcd\n", "0 abcx\n", "0 abcd\n0 abcd\n", "x 0000\n", "0 +bcd\n"})
        EXPECT_FALSE(parse_trace(text)) << text;
}

TEST(SongTraceText, FirstDifferenceIsTheFirstTickThatParts)
{
    using Trace = std::vector<uint16_t>;
    struct Case {
        Trace recorded, now;
        std::optional<size_t> tick;
    };
    for (const Case &c :
         {Case{{1, 2, 3}, {1, 2, 3}, std::nullopt}, Case{{}, {}, std::nullopt}, Case{{1, 2, 3}, {9, 2, 3}, 0},
          Case{{1, 2, 3}, {1, 9, 9}, 1}, Case{{1, 2}, {1, 2, 3}, 2}, Case{{1, 2, 3}, {1, 2}, 2}})
        EXPECT_EQ(first_difference(c.recorded, c.now), c.tick) << c.recorded.size() << " " << c.now.size();
}

} // namespace
