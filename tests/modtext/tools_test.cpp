// orvdump and orvasm as a user runs them: fixture texts of both formats
// assemble, dump to the same text and assemble again to the same file; bad
// input gets a file:line message and leaves no output file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orv_player.h"
#include "scratch_dir.h"

namespace
{

namespace fs = std::filesystem;

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string &command)
{
    return WEXITSTATUS(std::system(command.c_str()));
}

using TempDir = ScratchDir;

TEST(ModuleTools, FixturesRoundTripThroughDumpAndAssemble)
{
    TempDir dir;
    for (const char *name : {"orv_example.txt", "ahx_example.txt"}) {
        const fs::path source = fs::path(FIXTURES) / name;
        const fs::path first = dir.path / "first", text = dir.path / "dump.txt", second = dir.path / "second";
        ASSERT_EQ(run(std::string(ORVASM) + " " + source.string() + " " + first.string()), 0) << name;
        ASSERT_EQ(run(std::string(ORVDUMP) + " " + first.string() + " " + text.string()), 0) << name;
        ASSERT_EQ(run(std::string(ORVASM) + " " + text.string() + " " + second.string()), 0) << name;
        EXPECT_EQ(slurp(first), slurp(second)) << name;
        EXPECT_GT(slurp(first).size(), 100u) << name;
        // The fixtures are kept in the canonical layout, so the dump is the fixture itself.
        EXPECT_EQ(slurp(text), slurp(source)) << name;
        // Printing to standard output gives the same text.
        ASSERT_EQ(
            run(std::string(ORVDUMP) + " " + first.string() + " > " + (dir.path / "stdout.txt").string()), 0);
        EXPECT_EQ(slurp(dir.path / "stdout.txt"), slurp(text));
    }
}

TEST(ModuleTools, BadInputIsReportedAndWritesNothing)
{
    TempDir dir;
    const fs::path bad = dir.path / "bad.txt", out = dir.path / "out", err = dir.path / "err";
    std::ofstream(bad) << "format ORV 1\ntrack-length 1\npositions\n0 0+0 0+0 0+0 0+0\nend\ntrack 000\n00 "
                          "C-3 01 A04 0000\nend\n";
    EXPECT_EQ(run(std::string(ORVASM) + " " + bad.string() + " " + out.string() + " 2> " + err.string()), 1);
    EXPECT_EQ(slurp(err),
              bad.string() + ":7: effect \"0000\" is not three hex digits (command, parameter)\n");
    EXPECT_FALSE(fs::exists(out));

    // A text the writer cannot fit: more track data than a 16-bit names offset reaches.
    {
        std::ofstream big(bad);
        big << "format ORV 1\npositions\n0 0+0 0+0 0+0 0+0\nend\n";
        for (int t = 0; t < 210; ++t) {
            big << "track " << t << "\n";
            for (int row = 0; row < 64; ++row)
                big << row << " C-1 01 000 000\n";
            big << "end\n";
        }
    }
    EXPECT_EQ(run(std::string(ORVASM) + " " + bad.string() + " " + out.string() + " 2> " + err.string()), 1);
    EXPECT_EQ(slurp(err), "orvasm: " + bad.string() + ": names offset is 67224, at most 65535 fits\n");
    EXPECT_FALSE(fs::exists(out));

    // A huge word and control bytes are cut and escaped in the message.
    std::ofstream(bad, std::ios::binary) << "format ORV 1\n" << std::string(1 << 20, 'w') << "\n";
    EXPECT_EQ(run(std::string(ORVASM) + " " + bad.string() + " " + out.string() + " 2> " + err.string()), 1);
    EXPECT_EQ(slurp(err), bad.string() + ":2: unknown setting \"" + std::string(40, 'w') + "...\"\n");
    std::ofstream(bad, std::ios::binary) << "format ORV 1\nbad" << std::string("\0\x1b[2J", 5) << "\n";
    EXPECT_EQ(run(std::string(ORVASM) + " " + bad.string() + " " + out.string() + " 2> " + err.string()), 1);
    EXPECT_EQ(slurp(err), bad.string() + ":2: unknown setting \"bad\\x00\\x1B[2J\"\n");

    // A module file the reader refuses.
    std::ofstream(dir.path / "junk") << "ORV\x01 short";
    EXPECT_EQ(run(std::string(ORVDUMP) + " " + (dir.path / "junk").string() + " " + out.string() + " 2> " +
                  err.string()),
              1);
    EXPECT_NE(slurp(err).find("junk: file ends inside the header"), std::string::npos) << slurp(err);
    EXPECT_FALSE(fs::exists(out));

    EXPECT_EQ(run(std::string(ORVDUMP) + " " + (dir.path / "missing").string() + " 2> " + err.string()), 1);
    EXPECT_NE(slurp(err).find("No such file or directory"), std::string::npos);
}

// A text at one of the loaders' limits, or one step beyond: what orvasm
// accepts must load, what the loaders would refuse it refuses with the line.
std::string text_at(int positions, int track_length, int instruments, int stereo)
{
    std::ostringstream t;
    t << "format ORV 1\ntrack-length " << track_length << "\nstereo " << stereo << "\npositions\n";
    for (int p = 0; p < positions; ++p)
        t << p << " 0+0 0+0 0+0 0+0\n";
    t << "end\ntrack 0\n";
    for (int row = 0; row < track_length; ++row)
        t << row << " C-1 01 000 000\n";
    t << "end\n";
    for (int i = 1; i <= instruments; ++i)
        t << "instrument " << std::hex << (i < 16 ? "0" : "") << i << std::dec << "\nvolume 64\nend\n";
    return t.str();
}

TEST(ModuleTools, AssemblerRefusesWhatTheReplayerRefuses)
{
    TempDir dir;
    const fs::path text = dir.path / "limits.txt", out = dir.path / "out.orv", err = dir.path / "err";
    const struct {
        int positions, track_length, instruments, stereo;
        const char *refusal; // empty: accepted and loads
    } cases[] = {
        {1000, 64, 64, 4, ""},
        {1, 0, 1, 0, ""},
        {1001, 64, 1, 4, ":1005: more than 1000 positions"},
        {0, 16, 1, 4, ":4: a module needs at least one position"},
        {1, 65, 1, 4, ":2: track-length 65 is more than 64"},
        {1, 64, 65, 4, ":265: instrument 41 is beyond the last one that plays, 40"},
        {1, 64, 1, 5, ":3: stereo 5 is more than 4"},
    };
    for (const auto &c : cases) {
        std::ofstream(text) << text_at(c.positions, c.track_length, c.instruments, c.stereo);
        fs::remove(out);
        const int status =
            run(std::string(ORVASM) + " " + text.string() + " " + out.string() + " 2> " + err.string());
        const std::string where = std::to_string(c.positions) + " positions, " +
                                  std::to_string(c.track_length) + " rows, " + std::to_string(c.instruments) +
                                  " instruments, stereo " + std::to_string(c.stereo);
        if (*c.refusal == 0) {
            ASSERT_EQ(status, 0) << where << ": " << slurp(err);
            const std::string bytes = slurp(out);
            orv_player_error error;
            orv_player *player = orv_player_open_memory(bytes.data(), bytes.size(), 48000, 1, &error);
            EXPECT_NE(player, nullptr) << where << ": " << error.message;
            orv_player_close(player);
            continue;
        }
        EXPECT_EQ(status, 1) << where;
        EXPECT_EQ(slurp(err).rfind(text.string() + c.refusal, 0), 0u) << where << ": " << slurp(err);
        EXPECT_FALSE(fs::exists(out)) << where;
        // --force writes it anyway, for test files.
        EXPECT_EQ(run(std::string(ORVASM) + " --force " + text.string() + " " + out.string()), 0) << where;
        EXPECT_TRUE(fs::exists(out)) << where;
    }
}

} // namespace
