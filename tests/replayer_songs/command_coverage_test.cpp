// The commands each song fixture really runs in the 60 s its trace and
// checksum cover, as the step processing and the performance lists report
// them. A fixture whose rows are skipped (a break, a jump) would leave the
// commands there untested while its checksum still passed.
#include "orv_player.h"
#include "song_trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace
{

using namespace songs;

struct Commands {
    std::set<int32_t> step, plist;
};

// The empty column or list slot (command 0 with parameter 0) is no use of command 0.
bool count(void *context, int32_t code, uint32_t where, int32_t param)
{
    if (code != 0 || param != 0) {
        auto *seen = static_cast<Commands *>(context);
        (where == ORV_IN_PLIST ? seen->plist : seen->step).insert(code);
    }
    return true;
}

Commands commands_run(const Fixture &f)
{
    Commands seen;
    TunePtr ht = load(f);
    if (!ht)
        return seen;
    orv_InitSubsong(ht.get(), 0);
    orv_set_command_hook(count, &seen);
    for (int64_t tick = 0; tick < int64_t{trace_seconds} * 50 * ht->ht_SpeedMultiplier; ++tick)
        orv_play_irq(ht.get());
    orv_set_command_hook(nullptr, nullptr);
    return seen;
}

// Codes as they are written: "C", "EC" (effect E's sub-command C).
std::set<int32_t> codes(const std::string &text)
{
    std::set<int32_t> out;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        out.insert(std::stoi(word, nullptr, 16));
    return out;
}

std::string written(const std::set<int32_t> &codes)
{
    std::ostringstream out;
    for (int32_t code : codes)
        out << ' ' << std::uppercase << std::hex << code;
    return out.str();
}

struct Expected {
    const char *fixture;
    const char *step;    // step effects it must run, each heard
    const char *plist;   // performance-list commands it must run, each heard
    const char *unheard; // step effects it runs where they must change nothing
    const char *course;  // step effects among them that change its duration
};

void PrintTo(const Expected &e, std::ostream *os)
{
    *os << e.fixture;
}

const Expected expected[] = {
    {"ahx_tour", "1 2 3 4 5 7 9 A B C D F E1 E2 EA EB EC ED", "0 1 2 3 4 5 C F", "", "B D F"},
    {"ring_16", "1 2 3 4 5 7 9 A C F E1 E2 E4 EA EC ED EF", "0 1 3 4 5 7 8 9 C F", "", "F"},
    // Format version 0 knows no transpose freeze.
    {"short_loop", "0 9 B D F E4 EC ED", "1 2 3 4 5", "EF", "B D F"},
    {"flow_rows", "0 B D F ED", "", "", "0 B D F ED"},
};

std::set<int32_t> missing(const std::set<int32_t> &wanted, const std::set<int32_t> &seen)
{
    std::set<int32_t> out;
    for (int32_t code : wanted)
        if (!seen.contains(code))
            out.insert(code);
    return out;
}

class CommandCoverage : public testing::TestWithParam<Expected>
{
};

TEST_P(CommandCoverage, TheFixtureRunsEveryCommandItClaims)
{
    const Expected &e = GetParam();
    const Commands seen = commands_run(fixture(e.fixture));
    std::set<int32_t> step = codes(e.step);
    step.merge(codes(e.unheard));
    EXPECT_TRUE(missing(step, seen.step).empty())
        << e.fixture << " never runs step effects" << written(missing(step, seen.step)) << " within "
        << trace_seconds << " s; it runs" << written(seen.step);
    EXPECT_TRUE(missing(codes(e.plist), seen.plist).empty())
        << e.fixture << " never runs performance-list commands"
        << written(missing(codes(e.plist), seen.plist)) << " within " << trace_seconds << " s; it runs"
        << written(seen.plist);
}

// One command kept from acting wherever it stands.
struct Suppressed {
    int32_t code;
    bool plist;
};

bool suppress(void *context, int32_t code, uint32_t where, int32_t)
{
    const auto *s = static_cast<const Suppressed *>(context);
    return code != s->code || (where == ORV_IN_PLIST) != s->plist;
}

Trace trace_without(const Fixture &f, Suppressed s)
{
    orv_set_command_hook(suppress, &s);
    Trace trace = trace_hashes(f);
    orv_set_command_hook(nullptr, nullptr);
    return trace;
}

// A command that runs but changes nothing would pass the test above while
// no trace or checksum could notice it breaking: each one claimed must be
// heard, so the fixture's trace parts when it is kept from acting.
TEST_P(CommandCoverage, EveryClaimedCommandChangesTheTrace)
{
    const Expected &e = GetParam();
    const Fixture &f = fixture(e.fixture);
    const Trace played = trace_hashes(f);
    ASSERT_FALSE(played.hashes.empty());
    for (const bool plist : {false, true})
        for (int32_t code : codes(plist ? e.plist : e.step)) {
            const std::optional<Parting> p = first_difference(played, trace_without(f, {code, plist}));
            EXPECT_TRUE(p) << e.fixture << " plays the same without "
                           << (plist ? "list command" : "step effect") << written({code});
        }
    for (int32_t code : codes(e.unheard))
        EXPECT_EQ(first_difference(played, trace_without(f, {code, false})), std::nullopt)
            << e.fixture << " plays otherwise without step effect" << written({code});
}

// Subsong 0's duration as the player measures it from the course alone.
orv_player_duration duration_without(const Fixture &f, Suppressed s)
{
    const std::vector<uint8_t> bytes = module_bytes(f);
    orv_player *player = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, nullptr);
    orv_player_duration d{};
    orv_set_command_hook(suppress, &s);
    const bool measured = player && orv_player_get_duration(player, 0, &d);
    orv_set_command_hook(nullptr, nullptr);
    orv_player_close(player);
    EXPECT_TRUE(measured) << f.name;
    return d;
}

// The duration scan follows the course by the sequencer's own rules: a
// command that steers it, kept from acting, changes the duration.
TEST_P(CommandCoverage, EveryClaimedFlowCommandChangesTheDuration)
{
    const Expected &e = GetParam();
    const Fixture &f = fixture(e.fixture);
    const orv_player_duration played = duration_without(f, {-1, false});
    for (int32_t code : codes(e.course)) {
        EXPECT_TRUE(codes(e.step).contains(code)) << written({code}) << " is not claimed as heard";
        const orv_player_duration d = duration_without(f, {code, false});
        EXPECT_TRUE(d.frames != played.frames || d.ended != played.ended)
            << e.fixture << " lasts " << played.frames << " frames also without step effect"
            << written({code});
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CommandCoverage, testing::ValuesIn(expected),
                         [](const testing::TestParamInfo<Expected> &info) {
                             return std::string(info.param.fixture);
                         });

// Every command of the dispatch tables is run by some fixture (and the
// tables above name only commands that exist).
TEST(CommandCoverageTable, TheFixturesTogetherRunEveryCommand)
{
    std::set<int32_t> step, plist;
    for (const Expected &e : expected) {
        step.merge(codes(e.step));
        plist.merge(codes(e.plist));
    }
    for (int32_t code : step)
        EXPECT_NE(orv_step_effect_passes(code), 0u) << std::hex << code << " is no step effect";
    for (int32_t code : plist)
        EXPECT_NE(orv_plist_command_passes(code), 0u) << std::hex << code << " is no list command";
    std::set<int32_t> step_table, plist_table;
    for (int32_t command = 0; command <= 0xF; ++command) {
        for (int32_t code : {command, 0xE0 | command})
            if (code != 0xE && orv_step_effect_passes(code) != 0)
                step_table.insert(code);
        if (orv_plist_command_passes(command) != 0)
            plist_table.insert(command);
    }
    EXPECT_TRUE(missing(step_table, step).empty())
        << "no fixture runs step effects" << written(missing(step_table, step));
    EXPECT_TRUE(missing(plist_table, plist).empty())
        << "no fixture runs performance-list commands" << written(missing(plist_table, plist));
}

// The hook sees what the dispatch runs, where the tables say, and nothing
// of the commands that do nothing.
TEST(CommandHook, ReportsEachCommandInThePlaceItActs)
{
    struct Seen {
        int32_t code;
        uint32_t where;
    };
    std::vector<Seen> seen;
    const auto record = [](void *context, int32_t code, uint32_t where, int32_t) {
        static_cast<std::vector<Seen> *>(context)->push_back({code, where});
        return true;
    };
    TunePtr ht = load(fixture("ring_16"));
    orv_voice *v = &ht->ht_Voices[0];
    int32_t note = 0;
    orv_set_command_hook(record, &seen);
    for (int32_t fx = 0; fx <= 0xF; ++fx)
        for (int32_t param : {0x01, 0xC1, 0xD1, 0x41}) {
            orv_process_stepfx_1(ht.get(), v, fx, param);
            orv_process_stepfx_2(ht.get(), v, fx, param, &note);
            orv_process_stepfx_3(ht.get(), v, fx, param);
            orv_plist_command_parse(ht.get(), v, fx, param);
        }
    orv_set_command_hook(nullptr, nullptr);
    orv_process_stepfx_1(ht.get(), v, 0xF, 6); // no hook, nothing recorded
    std::set<std::pair<int32_t, uint32_t>> places;
    for (const Seen &s : seen) {
        EXPECT_NE(s.where & (s.where == ORV_IN_PLIST ? orv_plist_command_passes(s.code)
                                                     : orv_step_effect_passes(s.code)),
                  0u)
            << std::hex << s.code << " reported in " << s.where;
        places.insert({s.code, s.where});
    }
    EXPECT_TRUE(places.contains({0x5, ORV_PASS_1}));
    EXPECT_TRUE(places.contains({0x5, ORV_PASS_2}));
    EXPECT_TRUE(places.contains({0xEC, ORV_PASS_1}));
    EXPECT_TRUE(places.contains({0xE4, ORV_PASS_3}));
    EXPECT_TRUE(places.contains({0x9, ORV_IN_PLIST}));
    for (int32_t silent : {0x6, 0x8, 0xE, 0xED, 0xE0})
        for (uint32_t where : {ORV_PASS_1, ORV_PASS_2, ORV_PASS_3})
            EXPECT_FALSE(places.contains({silent, where})) << std::hex << silent;
    EXPECT_FALSE(places.contains({0x6, ORV_IN_PLIST}));
    EXPECT_EQ(orv_step_effect_passes(0x5), unsigned{ORV_PASS_1 | ORV_PASS_2});
    EXPECT_EQ(orv_step_effect_passes(0xED), unsigned{ORV_IN_STEP});
    EXPECT_EQ(orv_step_effect_passes(0x8), 0u);
}

} // namespace
