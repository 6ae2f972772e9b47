// orvplay as a user runs it: renders, inspection, errors, live play on an
// ALSA file PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "fixtures.h"
#include "orv_player.h"
#include "orv_replay.h"
#include "run_program.h"
#include "wav_reader.h"

namespace
{

using fixtures::Song;

class Orvplay : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { orv_InitReplayer(); }

    void SetUp() override
    {
        dir = temp.path;
        song = fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{.subsongs = {1}}));
    }

    RunResult orvplay(std::vector<std::string> args)
    {
        args.insert(args.begin(), ORVPLAY_PATH);
        return run_program(args);
    }

    fixtures::TempDir temp;
    std::string dir, song;
};

// The same settings through the library.
std::vector<int16_t> expected(const std::string &path, uint32_t rate, uint32_t subsong, int32_t repeat,
                              double start, int64_t frames)
{
    orv_player_error err;
    std::unique_ptr<orv_player, void (*)(orv_player *)> p(orv_player_open_file(path.c_str(), rate, 1, &err),
                                                          orv_player_close);
    EXPECT_TRUE(p) << err.message;
    orv_player_select_subsong(p.get(), subsong);
    orv_player_set_repeat(p.get(), repeat);
    orv_player_seek(p.get(), start);
    std::vector<int16_t> out, buf(2 * 4096);
    size_t n;
    while ((frames < 0 || static_cast<int64_t>(out.size() / 2) < frames) &&
           (n = orv_player_render(p.get(), buf.data(),
                                  frames < 0 ? 4096 : std::min<int64_t>(4096, frames - out.size() / 2))) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    return out;
}

TEST_F(Orvplay, RenderWritesTheLibrarysSamplesIntoAValidWav)
{
    const struct {
        std::vector<std::string> args;
        uint32_t rate, subsong;
        int32_t repeat;
        double start;
        int64_t frames;
    } cases[] = {
        {{}, 48000, 0, 0, 0, -1},
        {{"--repeat", "2"}, 48000, 0, 2, 0, -1},
        {{"--samplerate", "22050", "--subsong", "1"}, 22050, 1, 0, 0, -1},
        // --seconds alone gives exactly that length, repeating the song.
        {{"--seconds", "3.5"}, 48000, 0, ORV_PLAYER_FOREVER, 0, 168000},
        {{"--start", "0.5", "--seconds", "0.25"}, 48000, 0, ORV_PLAYER_FOREVER, 0.5, 12000},
        {{"--start", "1.0", "--repeat", "1", "--seconds", "60"}, 44100, 0, 1, 1.0, -1},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        if (c.rate == 44100) {
            args.push_back("--samplerate");
            args.push_back("44100");
        }
        const std::string out = dir + "/out.wav";
        args.insert(args.end(), {"-q", "-o", out, song});
        const RunResult r = orvplay(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Wav wav;
        ASSERT_EQ(read_wav(out, wav), "");
        EXPECT_EQ(wav.rate, c.rate);
        const std::vector<int16_t> want = expected(song, c.rate, c.subsong, c.repeat, c.start, c.frames);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(wav.samples, want) << args[0];
    }
}

TEST_F(Orvplay, ProgressBarWhenAsked)
{
    const RunResult r = orvplay({"--progress", "-o", dir + "/out.wav", song});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
}

TEST_F(Orvplay, BadFilesAreReportedAndTheOthersStillRender)
{
    const std::string junk = fixtures::write_file(dir, "junk.orv", {'O', 'R', 'V', 7, 1, 2, 3, 4});
    const std::string missing = dir + "/missing.orv";
    const std::string sub = dir + "/sub";
    mkdir(sub.c_str(), 0755);
    const std::string other =
        fixtures::write_file(dir, "other.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
    const std::string outdir = dir + "/wavs";
    mkdir(outdir.c_str(), 0755);

    for (const std::string mode : {"-o", "--info"}) {
        std::vector<std::string> args = {"-q", song, missing, sub, junk, other};
        if (mode == "-o")
            args.insert(args.begin(), {"-o", outdir});
        else
            args.insert(args.begin(), mode);
        const RunResult r = orvplay(args);
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.err, "orvplay: " + missing + ": Unable to find '" + missing + "'\n" + "orvplay: " + sub +
                             ": Bad file!\n" + "orvplay: " + junk + ": Invalid file.\n")
            << mode;
        if (mode == "-o") {
            Wav a, b;
            EXPECT_EQ(read_wav(outdir + "/song.wav", a), "");
            EXPECT_EQ(read_wav(outdir + "/other.wav", b), "");
            EXPECT_EQ(a.samples, expected(song, 48000, 0, 0, 0, -1));
            EXPECT_EQ(b.samples, expected(other, 48000, 0, 0, 0, -1));
        } else {
            EXPECT_NE(r.out.find("File:             " + song), std::string::npos);
            EXPECT_NE(r.out.find("File:             " + other), std::string::npos);
        }
    }
}

TEST_F(Orvplay, InfoShowsTheModule)
{
    const RunResult r = orvplay({"--info", song});
    ASSERT_EQ(r.status, 0) << r.err;
    // 3 positions of 16 rows at speed 3: 2.88 s; subsong 1 from position 1: 1.92 s.
    for (const char *line :
         {"Format:           ORV version 1\n", "Name:             Fixture\n", "Channels:         4\n",
          "Positions:        3\n", "Track length:     16\n", "Tracks:           13\n",
          "Speed multiplier: 1 (50 ticks a second)\n", "Restart:          0\n", "Gain:             100%\n",
          "Stereo:           0 (pans 128 and 128)\n", "Subsongs:         2\n",
          "    0  position   0  0:02.88\n", "    1  position   1  0:01.92\n", "Instruments:      2\n",
          "    1  Lead\n", "    2  Bass\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
}

TEST_F(Orvplay, NamesCannotDriveTheTerminal)
{
    modwriter::Module m = fixtures::module(Song{});
    m.name = "Evil\033[2J";
    m.instruments[0].name = "Bell\a\x7f";
    const std::string file = fixtures::write_file(dir, "evil.orv", modwriter::write(m));
    const RunResult r = orvplay({"--info", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Name:             Evil?[2J\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    1  Bell??\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
}

TEST_F(Orvplay, UsageErrorsAndHelp)
{
    const RunResult help = orvplay({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: orvplay"), std::string::npos);
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "no module given"},
        {{"--bogus", "x"}, "unknown option '--bogus'"},
        {{"--stereo", "5", "x"}, "--stereo needs a separation 0..4: '5'"},
        {{"--samplerate", "48k", "x"}, "--samplerate needs a rate of 1000 to 384000 Hz: '48k'"},
        {{"--repeat", "-1", "-o", "x.wav", "x"}, "an endless render needs --seconds"},
        {{"-o", "x.wav", "a", "b"}, "with several files, -o must name a directory"},
        {{"--subsong"}, "option '--subsong' needs a value"},
    };
    for (const auto &c : cases) {
        const RunResult r = orvplay(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err,
                  std::string("orvplay: ") + c.message + "\nTry 'orvplay --help' for more information.\n");
    }
    const RunResult nosub = orvplay({"-q", "--subsong", "5", "-o", dir + "/x.wav", song});
    EXPECT_EQ(nosub.status, 1);
    EXPECT_EQ(nosub.err, "orvplay: " + song + ": no subsong 5 (subsongs 0..1)\n");
}

TEST_F(Orvplay, LivePlaySendsTheSamplesToTheDevice)
{
    // ALSA's file PCM keeps what the device is sent.
    const std::string raw = dir + "/played.raw";
    const RunResult r = orvplay({"--device", "file:FILE=" + raw + ",FORMAT=raw", "--repeat", "1", song});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = read_file(raw);
    const std::vector<int16_t> want = expected(song, 48000, 0, 1, 0, -1);
    ASSERT_GE(bytes.size(), want.size() * 2);
    EXPECT_EQ(0, std::memcmp(bytes.data(), want.data(), want.size() * 2));
    // Behind the song only the silence that lets the device play it out.
    EXPECT_EQ(bytes.find_first_not_of('\0', want.size() * 2), std::string::npos);
}

TEST_F(Orvplay, MissingDeviceIsAnError)
{
    const RunResult r = orvplay({"--device", "no_such_pcm_name", song});
    EXPECT_EQ(r.status, 1);
    // ALSA may say why first.
    const std::string line = "orvplay: cannot open the sound device no_such_pcm_name\n";
    ASSERT_GE(r.err.size(), line.size());
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
}

} // namespace
