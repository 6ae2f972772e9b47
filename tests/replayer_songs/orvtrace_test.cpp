// orvtrace: one line of 22 numbers per played voice and tick, each the named
// field after that tick.
#include "song_trace.h"
#include "trace_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

using namespace songs;

struct ToolRun {
    int status;
    std::string out;
};

// Arguments pass through the shell, so spaces split them and an empty string gives none. Standard
// error joins standard output, so a test that expects no output also rules out error messages. A
// status of -1 means popen failed or the command did not exit normally, for instance because a
// signal ended it.
ToolRun run(const std::string &args)
{
    const std::string command = std::string(ORVTRACE_PATH) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string out;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Keeps a fixture's module on disk while the object lives. The process id keeps test programs that
// run at once apart, but two objects for one fixture in the same process would share a path, and
// the first one destroyed would delete it.
struct ModuleFile {
    std::filesystem::path path;
    explicit ModuleFile(const Fixture &f)
        : path(std::filesystem::temp_directory_path() /
               (std::string("kelvra_trace_") + f.name + "_" + std::to_string(getpid()) + ".mod"))
    {
        const std::vector<uint8_t> bytes = module_bytes(f);
        // The unnamed stream dies at the end of this statement, which flushes and closes the file
        // before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    ~ModuleFile() { std::filesystem::remove(path); }
};

TEST(Orvtrace, PrintsEveryPlayedVoiceAfterEveryTick)
{
    const Fixture &f = fixture("ring_16");
    ModuleFile file(f);
    const int ticks = 300;
    const ToolRun r = run(file.path.string() + " " + std::to_string(ticks));
    ASSERT_EQ(r.status, 0) << r.out;
    // The expected numbers come from a tune played here in step with the output. With 16 channels,
    // the first 16 lines belong to tick 0 and the next 16 to tick 1.
    TunePtr ht = load(f);
    orv_InitSubsong(ht.get(), 0);
    std::istringstream lines(r.out);
    std::string line;
    for (int tick = 0; tick < ticks; ++tick) {
        orv_play_irq(ht.get());
        for (int i = 0; i < ht->ht_Channels; ++i) {
            ASSERT_TRUE(std::getline(lines, line)) << "tick " << tick << " voice " << i;
            std::istringstream fields(line);
            std::vector<int64_t> got;
            for (int64_t value; fields >> value;)
                got.push_back(value);
            // Extraction also stops at text that is no number; only reaching the end of the line
            // shows that all of it was read.
            ASSERT_TRUE(fields.eof()) << line;
            const orvtrace::Line want = orvtrace::line(tick, *ht, i);
            ASSERT_EQ(got, std::vector<int64_t>(want.begin(), want.end())) << line;
        }
    }
    EXPECT_FALSE(std::getline(lines, line)) << "extra output: " << line;
}

TEST(Orvtrace, HeaderNamesEachNumberOfTheLines)
{
    ModuleFile file(fixture("ahx_tour"));
    const ToolRun r = run("--header " + file.path.string() + " 1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string header, first;
    ASSERT_TRUE(std::getline(lines, header) && std::getline(lines, first)) << r.out;
    EXPECT_EQ(header,
              "tick ht_PosNr ht_NoteNr ht_Tempo ht_StepWaitFrames voice vc_TrackPeriod vc_InstrPeriod "
              "vc_AudioPeriod vc_AudioVolume vc_VoiceVolume vc_Waveform vc_WaveLength vc_FilterPos "
              "vc_SquarePos vc_Pan vc_Delta vc_RingAudioPeriod vc_RingDelta vc_PerfCurrent vc_ADSRVolume "
              "vc_NoteMaxVolume");
    // The + 1 drops the header's newline too, so the rest must equal the output without the option
    // byte for byte.
    EXPECT_EQ(run(file.path.string() + " 1").out, r.out.substr(header.size() + 1));
}

TEST(Orvtrace, ZeroTicksPrintNothing)
{
    ModuleFile file(fixture("ahx_tour"));
    const ToolRun r = run(file.path.string() + " 0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Orvtrace, RefusesBadArgumentsAndMissingModules)
{
    for (const char *args : {"", "only-one", "x.mod 12x", "x.mod -1", "x.mod 5 6", "--header x.mod",
                             "x.mod --header 5", "--header --header x.mod 5"}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out,
                  "usage: orvtrace [--header] MODULE TICKS\nTry 'orvtrace --help' for more information.\n")
            << args;
    }
    for (const char *args : {"--help", "-h"}) {
        const ToolRun help = run(args);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_EQ(help.out.rfind("Usage: orvtrace [--header] MODULE TICKS\n", 0), 0u) << help.out;
    }
    const ToolRun missing = run("/nonexistent/kelvra.mod 5");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Unable to find '/nonexistent/kelvra.mod'\n");
}

} // namespace
