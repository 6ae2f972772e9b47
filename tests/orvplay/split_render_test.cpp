// A render split in time across threads writes the bytes one thread writes
// in order, whatever the thread count, for every kind of output a file
// takes: repeats, a start time, mutes and solos, gain (with its clipping
// report), raw, float and mono samples, an AHX module's stereo, a song
// that never ends cut by --seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace
{

using fixtures::Song;

RunResult orvplay(std::vector<std::string> args)
{
    args.insert(args.begin(), ORVPLAY_PATH);
    return run_program(args);
}

TEST(OrvplaySplit, EveryThreadCountWritesTheBytesOfOne)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    // 40 positions of 16 rows at speed 6: 76.8 s a play.
    const std::string song =
        fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{.positions = 40, .speed = 6}));
    const std::string ahx = fixtures::write_file(
        dir, "tune.ahx",
        fixtures::bytes(Song{.format = modwriter::Format::AHX, .positions = 40, .speed = 6}));
    // Jumps back to position 5 at the last one: it never ends.
    const std::string endless = fixtures::write_file(
        dir, "endless.orv", fixtures::bytes(Song{.positions = 40, .speed = 6, .jumps = {{39, 15, 0xB, 5}}}));
    const struct {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"one play", {song}},
        {"repeats", {"--repeat", "2", song}},
        {"a start and a length", {"--start", "0:31.5", "--seconds", "200", song}},
        {"mutes", {"--mute", "1,3", "--seconds", "150", song}},
        {"a solo", {"--solo", "2", song}},
        {"gain that clips, mono", {"--gain", "18", "--mono", song}},
        {"raw float", {"--raw", "--float", "--seconds", "120.25", song}},
        {"AHX stereo", {"--stereo", "3", ahx}},
        {"an endless song", {"--seconds", "300", endless}},
    };
    for (const auto &c : cases) {
        // One output name, which the clipping report names.
        const std::string out = dir + "/out";
        auto run = [&](const std::string &jobs) {
            std::vector<std::string> args = {"-q", "-f", "--samplerate", "8000", "-j", jobs, "-o", out};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return orvplay(args);
        };
        const RunResult one = run("1");
        ASSERT_EQ(one.status, 0) << c.what << ": " << one.err;
        const std::string expected = read_file(out);
        for (const char *jobs : {"2", "3", "8"}) {
            const RunResult split = run(jobs);
            ASSERT_EQ(split.status, 0) << c.what << " on " << jobs << ": " << split.err;
            EXPECT_EQ(split.err, one.err) << c.what << " on " << jobs;
            EXPECT_TRUE(read_file(out) == expected) << c.what << " on " << jobs << " threads";
        }
    }
}

TEST(OrvplaySplit, TheProgressBarCountsEveryThread)
{
    const fixtures::TempDir temp;
    const std::string song =
        fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{.positions = 40, .speed = 6}));
    const RunResult r =
        orvplay({"--progress", "-j", "4", "--samplerate", "8000", "-o", temp.path + "/out.wav", song});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("100% 1:16.80"), std::string::npos) << r.err;
}

} // namespace
