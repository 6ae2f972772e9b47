// orvplay as a user runs it: renders, inspection, errors, live play on an
// ALSA file PCM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Runs the orvplay program and compares what it writes with what the library renders in this
// process. GoogleTest makes a fresh object for each test, so each has its own directory and its
// own song.orv: four channels, three positions of 16 rows, 2.88 s long, with subsong 1 starting at
// position 1.
class Orvplay : public ::testing::Test
{
  protected:
    // Runs once, before the first test of the suite: expected() uses the replayer in this process,
    // apart from the program under test.
    static void SetUpTestSuite() { orv_InitReplayer(); }

    void SetUp() override
    {
        dir = temp.path;
        // Written anew for each test, so a test may leave other files in dir without disturbing
        // the next one.
        song = fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{.subsongs = {1}}));
    }

    // Takes the list by value and puts the program's path in front, so a caller's own list stays
    // as it was and can still serve as a label in a failure message.
    RunResult orvplay(std::vector<std::string> args)
    {
        args.insert(args.begin(), ORVPLAY_PATH);
        return run_program(args);
    }

    // A member, so that the directory object lives as long as the test that uses its path.
    fixtures::TempDir temp;
    std::string dir, song;
};

// The same settings through the library; gain in percent, -1 the module's.
std::vector<int16_t> expected(const std::string &path, uint32_t rate, uint32_t subsong, int32_t repeat,
                              double start, int64_t frames, int32_t gain = -1)
{
    orv_player_error err;
    // The deleter closes the player when the function returns, so a test can call this once per
    // case without holding players open.
    std::unique_ptr<orv_player, void (*)(orv_player *)> p(orv_player_open_file(path.c_str(), rate, 1, &err),
                                                          orv_player_close);
    EXPECT_TRUE(p) << err.message;
    orv_player_set_gain(p.get(), gain);
    // The seek comes last, after the gain, subsong and repeat under which it is to play have been
    // set.
    orv_player_select_subsong(p.get(), subsong);
    orv_player_set_repeat(p.get(), repeat);
    orv_player_seek(p.get(), start);
    // Both hold interleaved stereo, two samples a frame: buf takes 4096 frames, and out.size() / 2
    // is the number of frames so far.
    std::vector<int16_t> out, buf(2 * 4096);
    size_t n;
    // With frames negative this plays until the library returns 0, so ORV_PLAYER_FOREVER has to
    // come with a frame count or the loop has no end. With a count the last request is cut to what
    // is left: 12000 frames are fetched as 4096, 4096 and 3808. A song that ends before the count
    // ends the loop too.
    while ((frames < 0 || static_cast<int64_t>(out.size() / 2) < frames) &&
           (n = orv_player_render(p.get(), buf.data(),
                                  frames < 0 ? 4096 : std::min<int64_t>(4096, frames - out.size() / 2))) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    return out;
}

// Each case pairs command line options with the library settings that must give the same samples,
// and the WAV must match them exactly, in length as well as in value.
TEST_F(Orvplay, RenderWritesTheLibrarysSamplesIntoAValidWav)
{
    const struct {
        std::vector<std::string> args;
        uint32_t rate, subsong;
        int32_t repeat;
        double start;
        // Frames to expect, -1 for up to the song's end. 3.5 s at 48000 Hz is 168000. The last
        // case asks for 60 s but expects -1, because the song and its one repeat last 5.76 s and
        // so end first.
        int64_t frames;
    } cases[] = {
        {{}, 48000, 0, 0, 0, -1},
        {{"--repeat", "2"}, 48000, 0, 2, 0, -1},
        {{"--samplerate", "22050", "--subsong", "1"}, 22050, 1, 0, 0, -1},
        // --seconds alone gives exactly that length, repeating the song.
        {{"--seconds", "3.5"}, 48000, 0, ORV_PLAYER_FOREVER, 0, 168000},
        {{"--start", "0.5", "--seconds", "0.25"}, 48000, 0, ORV_PLAYER_FOREVER, 0.5, 12000},
        {{"--start", "0:01.250", "--seconds", "0.25"}, 48000, 0, ORV_PLAYER_FOREVER, 1.25, 12000},
        {{"--start", "1.0", "--repeat", "1", "--seconds", "60"}, 44100, 0, 1, 1.0, -1},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // The 44100 Hz case has its rate in the table but not among its options, so the option is
        // added here. 22050 is already spelled out in its case, and 48000 is what the program uses
        // when no rate is given.
        if (c.rate == 44100) {
            args.push_back("--samplerate");
            args.push_back("44100");
        }
        const std::string out = dir + "/out.wav";
        // The cases share one output file, so from the second on -f is needed to replace it.
        args.insert(args.end(), {"-q", "-f", "-o", out, song});
        const RunResult r = orvplay(args);
        // Stops the test on failure: going on would read the WAV that the case before left behind.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Wav wav;
        ASSERT_EQ(read_wav(out, wav), "");
        EXPECT_EQ(wav.rate, c.rate);
        const std::vector<int16_t> want = expected(song, c.rate, c.subsong, c.repeat, c.start, c.frames);
        // Two empty vectors would compare equal, so the reference itself must hold something.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(wav.samples, want) << args[0];
    }
}

// The output's bytes, from the library's samples; clipped counts those at
// full scale, where the mixer saturated.
std::string little_endian(const std::vector<int16_t> &frames, bool mono, bool floating,
                          uint64_t *clipped = nullptr)
{
    std::string out;
    // Appends the low byte first by shifting, so the result is the same on a host of either byte
    // order: 0x1234 in two bytes becomes 34 12.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            out += static_cast<char>(v >> (8 * i));
    };
    // Counts over both sides of the library's samples, before any mono mixing, so a mono output
    // reports the same number as a stereo one.
    for (const int16_t v : frames)
        if (clipped && (v == 32767 || v == -32768))
            ++*clipped;
    // Mono takes a frame at a time and averages its two sides. Dividing by 2.0 keeps the half: 3
    // and 4 give 3.5, which lround below takes away from zero to 4, and -3 and -4 give -4.
    for (size_t i = 0; i < frames.size(); i += mono ? 2 : 1) {
        const double v = mono ? (frames[i] + frames[i + 1]) / 2.0 : frames[i];
        if (floating) {
            // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1. A mono half
            // survives here, as nothing is rounded to a whole sample.
            const float f = static_cast<float>(v / 32768);
            uint32_t bits;
            // Copies the float's bits into an integer, so that put() can write them low byte first
            // like the 16-bit samples.
            std::memcpy(&bits, &f, 4);
            put(bits, 4);
            continue;
        }
        // Stereo samples are whole already and pass unchanged. A negative value wraps in the cast
        // and its low two bytes are its two's complement: -2 becomes FE FF.
        put(static_cast<uint32_t>(std::lround(v)), 2);
    }
    return out;
}

// --position P:ROW begins at a row, as xmp's -s: the render from there on
// is the whole song's from that row's first frame (3 ticks of 960 frames
// a row, 16 rows a position), also with a repeat, whose length is found by
// playing and which then goes back to the row. Row 1:3 begins at 1.14 s,
// which as a double times the rate is just short of its frame.
TEST_F(Orvplay, PositionBeginsAtARow)
{
    // Holds the song and one repeat, so each tail taken from it below runs across the point where
    // the song starts over.
    const std::vector<int16_t> whole = expected(song, 48000, 0, 1, 0, -1);
    const struct {
        std::string position;
        // Frame of the row's start at 48000 Hz. Row 1:3 is the 19th row from the start, counted
        // from 0: 19 * 3 * 960 = 54720. Taking 54719 instead would shift the whole render by a
        // frame and fail the comparison.
        size_t frame;
    } cases[] = {{"1", 16 * 3 * 960}, {"1:3", 19 * 3 * 960}, {"1:4", 20 * 3 * 960}, {"0:0", 0}};
    for (const auto &c : cases) {
        const RunResult r = orvplay(
            {"-q", "-f", "--raw", "--repeat", "1", "--position", c.position, "-o", dir + "/out.raw", song});
        ASSERT_EQ(r.status, 0) << r.err;
        // A frame is two samples, hence the factor 2 on the offset.
        const std::vector<int16_t> tail(whole.begin() + 2 * c.frame, whole.end());
        EXPECT_TRUE(read_file(dir + "/out.raw") == little_endian(tail, false, false)) << c.position;
    }
    // The song's positions are 0 to 2, so 3 is the first one beyond the end. The message names row
    // 0, which is what a position without a row means.
    const RunResult beyond = orvplay({"-q", "--position", "3", "-o", dir + "/x.wav", song});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "orvplay: " + song + ": --position 3:0 is not played by subsong 0\n");
}

// Reference bytes are built from the library's samples by little_endian() and compared with the
// file's sample data, once the WAV header, if there is one, has been checked and taken off.
TEST_F(Orvplay, OutputFormatsCarryTheLibrarysSamples)
{
    // --gain is the library's gain, applied before the mixer saturates:
    // the module's 100 % times 10^(dB/20).
    const struct {
        std::vector<std::string> args;
        bool raw, mono, floating;
        // Whole percent for the library, -1 to leave the module's own gain: -6 dB is 50.1 % and
        // becomes 50, 12 dB is 398.1 % and becomes 398, 3 dB is 141.3 % and becomes 141.
        int32_t gain;
    } cases[] = {
        {{}, false, false, false, -1},
        {{"--mono"}, false, true, false, -1},
        {{"--float"}, false, false, true, -1},
        {{"--gain", "-6"}, false, false, false, 50},
        {{"--gain", "12"}, false, false, false, 398},
        {{"--raw"}, true, false, false, -1},
        {{"--raw", "--float", "--mono", "--gain", "3"}, true, true, true, 141},
        {{"--float", "--gain", "12"}, false, false, true, 398},
    };
    for (const auto &c : cases) {
        const std::vector<int16_t> lib = expected(song, 48000, 0, 0, 0, -1, c.gain);
        ASSERT_FALSE(lib.empty());
        // The name has no extension, so the options alone decide what kind of file is written.
        const std::string out = dir + "/out";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "-f", "-o", out, song});
        const RunResult r = orvplay(args);
        ASSERT_EQ(r.status, 0) << r.err;
        uint64_t clipped = 0;
        const std::string want = little_endian(lib, c.mono, c.floating, &clipped);
        const std::string file = read_file(out);
        // A raw file is nothing but samples, so it is compared whole; for a WAV this is replaced
        // by the contents of its data chunk.
        std::string data = file;
        if (!c.raw) {
            WavData wav;
            ASSERT_EQ(read_wav_data(file, wav), "") << args[0];
            // Format tags of the WAV standard: 1 is integer PCM, 3 is IEEE float.
            EXPECT_EQ(wav.format, c.floating ? 3u : 1u);
            EXPECT_EQ(wav.channels, c.mono ? 1u : 2u);
            EXPECT_EQ(wav.bits, c.floating ? 32u : 16u);
            // The length of one play is known before writing, so the header must hold real sizes.
            EXPECT_FALSE(wav.streaming);
            data = wav.data;
        }
        // Compared inside EXPECT_TRUE, with the sizes as the message: EXPECT_EQ would print both
        // strings, over half a megabyte each for 2.88 s of 16-bit stereo.
        EXPECT_TRUE(data == want) << args[0] << ": " << data.size() << " bytes, " << want.size()
                                  << " expected";
        // Clipping is told; the rest is quiet.
        const std::string summary = clipped ? "orvplay: " + out + ": " + std::to_string(clipped) + " of " +
                                                  std::to_string(lib.size()) + " samples clipped"
                                            : "";
        // Checks only how the report begins. With nothing clipped the summary is empty and this
        // holds for any output, so it is the next line that demands silence.
        EXPECT_EQ(r.err.substr(0, summary.size()), summary) << r.err;
        EXPECT_EQ(r.err.empty(), clipped == 0) << r.err;
    }
}

// A module loud enough that its own gain makes the mixer saturate: --gain
// acts before that, live and rendered alike, so a negative gain rescues it,
// and the clip report counts what the mixer saturated.
TEST_F(Orvplay, GainActsBeforeTheMixerLiveAndRendered)
{
    // Sixteen channels at a gain of 255 % drive the mixer to full scale, which the run without
    // --gain at the end confirms.
    modwriter::Module m = fixtures::module(Song{.channels = 16});
    m.gainPercent = 255;
    const std::string loud = fixtures::write_file(dir, "loud.orv", modwriter::write(m));
    const std::string raw = dir + "/out.raw", played = dir + "/played.raw";
    // A render's raw bytes are little-endian; the device here takes the
    // host's own order.
    auto bytes_of = [](const std::vector<int16_t> &samples) {
        // Takes the samples as they lie in memory, which is the host's order.
        return std::string(reinterpret_cast<const char *>(samples.data()), 2 * samples.size());
    };
    // Builds the bytes by value, low byte first, so the render is checked correctly on a
    // big-endian host as well.
    auto little_endian_bytes_of = [](const std::vector<int16_t> &samples) {
        std::string bytes;
        for (const int16_t s : samples) {
            bytes += static_cast<char>(static_cast<uint16_t>(s) & 0xFF);
            bytes += static_cast<char>(static_cast<uint16_t>(s) >> 8);
        }
        return bytes;
    };
    const struct {
        std::string gain;
        // The module's 255 % times 10^(dB/20): at -30 dB that is 8.06, given as 8. At +30 dB it
        // would be about 8064, so the limit of 1000 applies, which is 20 * log10(1000 / 255) =
        // 11.9 dB over the module's own gain. 0 dB leaves that gain alone, hence -1.
        int32_t percent; // what the library is given
        std::string message;
    } cases[] = {
        {"0", -1, ""},
        {"-30", 8, ""},
        {"30", 1000,
         "orvplay: " + loud + ": --gain +30.0 dB is beyond the 1000 % the player can give; it plays " +
             "at 1000 % (+11.9 dB)\n"},
    };
    for (const auto &c : cases) {
        const std::vector<int16_t> samples = expected(loud, 48000, 0, 0, 0, -1, c.percent);
        const std::string want = bytes_of(samples);
        // Renders and plays with the same --gain, so both paths are held to the same library
        // samples.
        const RunResult rendered = orvplay({"-q", "-f", "--raw", "--gain", c.gain, "-o", raw, loud});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_TRUE(read_file(raw) == little_endian_bytes_of(samples)) << c.gain;
        const RunResult live =
            orvplay({"--device", "file:FILE=" + played + ",FORMAT=raw", "--gain", c.gain, loud});
        ASSERT_EQ(live.status, 0) << live.err;
        // Compares only as many bytes as the song has, because the device is also sent silence
        // after it.
        EXPECT_TRUE(read_file(played).substr(0, want.size()) == want) << c.gain << ": live differs";
        // The live run must print this message and nothing more. The render may follow it with a
        // clip report, so only its beginning is compared.
        if (c.percent == 1000) {
            EXPECT_EQ(live.err, c.message);
            EXPECT_EQ(rendered.err.substr(0, c.message.size()), c.message);
        } else if (c.percent != -1) {
            // At 8 % nothing reaches full scale, so the render must be silent. The 0 dB case is
            // left out here because it still clips.
            EXPECT_EQ(rendered.err, "") << c.gain << ": it no longer clips";
        }
    }
    // At the module's own gain the mixer saturates, and the report says so.
    const RunResult clipping = orvplay({"-q", "-f", "--raw", "-o", raw, loud});
    // The text is matched in two pieces, leaving open the counts in front and what stands between
    // the parentheses.
    EXPECT_NE(clipping.err.find("samples clipped ("), std::string::npos) << clipping.err;
    EXPECT_NE(clipping.err.find(") by the mixer at the module's gain of 255 %\n"), std::string::npos)
        << clipping.err;
}

// Each case is rendered once to a file and once through a pipe, and both must hold the same data
// with true sizes in the header. The first pass plays four positions, 3.84 s, and each repeat adds
// positions 2 and 3, another 1.92 s. So 4 s falls inside the first repeat, while 60 s lies beyond
// its end at 5.76 s.
TEST_F(Orvplay, KnownLengthsGiveTrueSizesOnAFileAndOnAPipe)
{
    // Later plays continue at the restart position (here a later one than
    // the start), so only playing tells how long repeats last; the header
    // holds the true sizes on a pipe as well as on a file.
    const std::string looped =
        fixtures::write_file(dir, "looped.orv", fixtures::bytes(Song{.positions = 4, .restart = 2}));
    const struct {
        std::vector<std::string> args;
        int32_t repeat;
        // Limit in frames for expected(), -1 where the song ends by itself.
        int64_t frames;
    } cases[] = {
        {{"--repeat", "1"}, 1, -1},
        {{"--repeat", "3"}, 3, -1},
        {{"--repeat", "1", "--seconds", "4"}, 1, 4 * 48000}, // ends before the repeat does
        {{"--repeat", "1", "--seconds", "60"}, 1, -1},       // the song ends first
        {{"--seconds", "2.5"}, ORV_PLAYER_FOREVER, 120000},
    };
    for (const auto &c : cases) {
        // The options as one string: part of the shell command below, and the label when a case
        // fails.
        std::string joined;
        for (const std::string &a : c.args)
            joined += a + " ";
        const std::string file = dir + "/file.wav", piped = dir + "/piped.wav";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "-f", "-o", file, looped});
        ASSERT_EQ(orvplay(args).status, 0) << joined;
        // cat makes standard output a real pipe. Redirecting straight into the file would give the
        // program something it can seek in, and so could go back to fix the header.
        const std::string command =
            std::string(ORVPLAY_PATH) + " -q " + joined + "--stdout " + looped + " | cat > " + piped;
        // The shell returns the status of the last command, cat. A failure of orvplay shows in the
        // checks of the file below.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string want =
            little_endian(expected(looped, 48000, 0, c.repeat, 0, c.frames), false, false);
        for (const std::string &out : {file, piped}) {
            WavData wav;
            ASSERT_EQ(read_wav_data(read_file(out), wav), "") << joined << out;
            EXPECT_FALSE(wav.streaming) << joined << out;
            EXPECT_TRUE(wav.data == want)
                << joined << out << ": " << wav.data.size() << " bytes, " << want.size() << " expected";
        }
    }
}

// An endless render goes on for as long as a pipe takes it, raw or WAV,
// as openmpt123 --batch --stdout --repeat -1 does.
TEST_F(Orvplay, AnEndlessRenderFeedsAPipe)
{
    // 500000 frames are about 10.4 s, more than three plays of the 2.88 s song, so the stream has
    // to pass the song's end several times.
    const std::string want =
        little_endian(expected(song, 48000, 0, ORV_PLAYER_FOREVER, 0, 500000), false, false);
    for (const std::string format : {"--raw", "--stdout"}) {
        const std::string out = dir + "/piped";
        // A WAV header of the plain kind takes 44 bytes in front of the samples; raw output has
        // none.
        const size_t header = format == "--raw" ? 0 : 44;
        // head takes exactly the bytes wanted and leaves, which closes the pipe and ends the
        // endless render. The status checked below is head's.
        const std::string command = std::string(ORVPLAY_PATH) + " -q --repeat -1 " + format + " -o - " +
                                    song + " | head -c " + std::to_string(header + want.size()) + " > " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string got = read_file(out);
        // Checked before the contents, so that substr below starts inside the string and a short
        // stream is told apart from a wrong one.
        ASSERT_EQ(got.size(), header + want.size()) << format;
        EXPECT_TRUE(got.substr(header) == want) << format;
        if (header) {
            WavData wav;
            ASSERT_EQ(read_wav_data(got, wav), "");
            // An endless render has no length to put in the header, so here the sizes must be
            // marked as open.
            EXPECT_TRUE(wav.streaming);
        }
    }
}

// A reader that is not ours takes the WAV from the pipe, and the number of samples it counts must
// be the library's.
TEST_F(Orvplay, SoxReadsTheStreamFromAPipe)
{
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed (apt-get install sox)";
    // Known length (one play) and unknown length (a repeat): both read to the end.
    for (const std::string repeat : {"0", "1"}) {
        const std::string stat = dir + "/stat";
        // sox writes its statistics to standard error, and -n keeps it from writing any audio. The
        // redirection belongs to sox alone.
        const std::string command = std::string(ORVPLAY_PATH) + " -q --repeat " + repeat + " -o - " + song +
                                    " | sox -t wav - -n stat 2> " + stat;
        ASSERT_EQ(std::system(command.c_str()), 0) << read_file(stat);
        // Counts the samples of both sides, as sox does: one play is 138240 frames, so 276480
        // samples.
        const size_t samples = expected(song, 48000, 0, std::stoi(repeat), 0, -1).size();
        const std::string report = read_file(stat);
        const size_t at = report.find("Samples read:");
        ASSERT_NE(at, std::string::npos) << report;
        // 13 is the length of the label "Samples read:", and stoull skips the blanks that follow
        // it.
        EXPECT_EQ(std::stoull(report.substr(at + 13)), samples) << report;
    }
}

TEST_F(Orvplay, BatchOutputsTakeTheWholeFileName)
{
    const std::string outdir = dir + "/wavs", a = dir + "/a", b = dir + "/b";
    for (const std::string &d : {outdir, a, b})
        mkdir(d.c_str(), 0755);
    const std::vector<uint8_t> module = fixtures::bytes(Song{});
    // The part after the dot is the tune's name here, not an extension. If .wav replaced it,
    // ORV.Alpha and ORV.Beta would both become ORV.wav.
    const std::string alpha = fixtures::write_file(dir, "ORV.Alpha", module);
    const std::string beta = fixtures::write_file(dir, "ORV.Beta", module);
    ASSERT_EQ(orvplay({"-q", "-o", outdir, alpha, beta}).status, 0);
    Wav wav;
    EXPECT_EQ(read_wav(outdir + "/ORV.Alpha.wav", wav), "");
    EXPECT_EQ(read_wav(outdir + "/ORV.Beta.wav", wav), "");
    ASSERT_EQ(orvplay({"-q", "--raw", "-o", outdir, alpha}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(outdir + "/ORV.Alpha.raw"));

    // Two inputs meant for one output, or one given twice: the first is
    // rendered, the clash named, and the run ends with status 1.
    const std::string first = fixtures::write_file(a, "x.orv", module);
    const std::string second = fixtures::write_file(b, "x.orv", module);
    // Without -f, and with ORV.Alpha.wav left from the first batch, so this run meets a clash and
    // an existing output at once.
    const RunResult r = orvplay({"-q", "-o", outdir, first, second, alpha});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvplay: " + first + " and " + second + " would both be rendered to " + outdir +
                         "/x.orv.wav; the second is not\n" + "orvplay: " + outdir +
                         "/ORV.Alpha.wav: exists; give --force (-f) to replace it\n");
    // The first x.orv comes before alpha in the list, yet it has no output: existing files are
    // looked for before anything is rendered.
    EXPECT_FALSE(std::filesystem::exists(outdir + "/x.orv.wav")) << "an existing output stops the run";
    // With no existing output in the way the clash costs only the second input, and the first is
    // rendered, as the WAV read below shows.
    const RunResult twice = orvplay({"-q", "--render", first, first});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "orvplay: " + first + " and " + first + " would both be rendered to " + first +
                             ".wav; the second is not\n");
    EXPECT_EQ(read_wav(first + ".wav", wav), "");
}

TEST_F(Orvplay, MuteAndSoloChooseTheChannelsHeard)
{
    // Replaces the same raw file on each call and returns its bytes, so results can be compared in
    // memory.
    auto render = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-q", "-f", "--raw", "-o", dir + "/out.raw", song});
        const RunResult r = orvplay(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir + "/out.raw");
    };
    const std::string all = render({});
    // The full mix must have sound in it, or the checks for silence below would prove nothing.
    ASSERT_NE(all.find_first_not_of('\0'), std::string::npos);
    // 0-3 are all of the song's four channels. Finding no byte other than 0 means that every
    // sample is zero.
    EXPECT_EQ(render({"--mute", "0-3"}).find_first_not_of('\0'), std::string::npos);
    const std::string solo = render({"--solo", "1"});
    // On four channels, a solo of 1 is the same as muting 0, 2 and 3, so the renders must agree to
    // the byte.
    EXPECT_TRUE(solo == render({"--mute", "0,2-3"}));
    EXPECT_FALSE(solo == all);

    // A list is for a batch: channels a module lacks are left out with one
    // line, the others still apply.
    const std::string eight = fixtures::write_file(dir, "eight.orv", fixtures::bytes(Song{.channels = 8}));
    const std::string outdir = dir + "/wavs";
    mkdir(outdir.c_str(), 0755);
    // The song lacks 5 and 9 and loses its four channels. The eight-channel module lacks only 9
    // and keeps 4, 6 and 7, so it must still sound.
    const RunResult batch = orvplay({"-q", "--raw", "--mute", "0-3,5,9", "-o", outdir, song, eight});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "orvplay: " + song + ": --mute 5,9: no such channel (channels 0..3), left out\n" +
                             "orvplay: " + eight + ": --mute 9: no such channel (channels 0..7), left out\n");
    EXPECT_EQ(read_file(outdir + "/song.orv.raw").find_first_not_of('\0'), std::string::npos);
    EXPECT_NE(read_file(outdir + "/eight.orv.raw").find_first_not_of('\0'), std::string::npos);

    // A solo of channels a module lacks leaves that module silent; one it
    // has still solos the rest.
    const RunResult solos = orvplay({"-q", "-f", "--raw", "--solo", "1,9", "-o", outdir, song, eight});
    EXPECT_EQ(solos.status, 0) << solos.err;
    EXPECT_EQ(solos.err, "orvplay: " + song + ": --solo 9: no such channel (channels 0..3), left out\n" +
                             "orvplay: " + eight + ": --solo 9: no such channel (channels 0..7), left out\n");
    // The missing channel 9 changes nothing: the result is the solo of channel 1 from above.
    EXPECT_TRUE(read_file(outdir + "/song.orv.raw") == solo);
    const RunResult lacking = orvplay({"-q", "-f", "--raw", "--solo", "9", "-o", outdir, song, eight});
    EXPECT_EQ(lacking.status, 0) << lacking.err;
    EXPECT_EQ(lacking.err,
              "orvplay: " + song + ": --solo 9: no such channel (channels 0..3): nothing is heard\n" +
                  "orvplay: " + eight + ": --solo 9: no such channel (channels 0..7): nothing is heard\n");
    // An empty file would pass the search for a non-zero byte too, so the line after it makes sure
    // that silence was really written.
    EXPECT_EQ(read_file(outdir + "/eight.orv.raw").find_first_not_of('\0'), std::string::npos);
    EXPECT_FALSE(read_file(outdir + "/eight.orv.raw").empty());
}

// 22050 / 50 is 441 frames a tick, a whole number, so nothing is said. At 11025 Hz half a frame is
// dropped from each tick: 220.5 / 220 = 1.0023, the 0.23 % in the message.
TEST_F(Orvplay, ARateThatRoundsTheTickIsToldHowFastTheSongPlays)
{
    const RunResult exact = orvplay({"-q", "--samplerate", "22050", "-o", dir + "/a.wav", song});
    EXPECT_EQ(exact.err, "");
    // 11025 / 50 = 220.5 frames a tick, played as 220.
    const RunResult rounded = orvplay({"-q", "--samplerate", "11025", "-o", dir + "/b.wav", song});
    EXPECT_EQ(rounded.status, 0);
    EXPECT_EQ(rounded.err,
              "orvplay: " + song +
                  ": at 11025 Hz a tick is 220 frames instead of 220.50: the song plays 0.23% fast\n");
}

TEST_F(Orvplay, ProgressBarWhenAsked)
{
    // Run without -q and with standard error captured, so the bar is asked for where there is no
    // terminal.
    const RunResult r = orvplay({"--progress", "-o", dir + "/out.wav", song});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
}

TEST_F(Orvplay, BadFilesAreReportedAndTheOthersStillRender)
{
    // The right three letters with 7 in the fourth byte, the version, so the file is refused for
    // its version and not as some other format.
    const std::string junk = fixtures::write_file(dir, "junk.orv", {'O', 'R', 'V', 7, 1, 2, 3, 4});
    const std::string missing = dir + "/missing.orv";
    const std::string sub = dir + "/sub";
    mkdir(sub.c_str(), 0755);
    const std::string other =
        fixtures::write_file(dir, "other.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
    const std::string outdir = dir + "/wavs";
    mkdir(outdir.c_str(), 0755);

    // Rendering and --info are given the same inputs and must print the same errors.
    for (const std::string mode : {"-o", "--info"}) {
        // The three bad inputs stand between two good ones, so the last shows that a failure does
        // not stop the run. The errors come in the order of the inputs.
        std::vector<std::string> args = {"-q", song, missing, sub, junk, other};
        if (mode == "-o")
            args.insert(args.begin(), {"-o", outdir});
        else
            args.insert(args.begin(), mode);
        const RunResult r = orvplay(args);
        // One bad file is enough for status 1, even though the others were handled.
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.err, "orvplay: " + missing + ": No such file or directory\n" + "orvplay: " + sub +
                             ": is a directory\n" + "orvplay: " + junk + ": unsupported format version 7\n")
            << mode;
        if (mode == "-o") {
            Wav a, b;
            EXPECT_EQ(read_wav(outdir + "/song.orv.wav", a), "");
            EXPECT_EQ(read_wav(outdir + "/other.ahx.wav", b), "");
            EXPECT_EQ(a.samples, expected(song, 48000, 0, 0, 0, -1));
            EXPECT_EQ(b.samples, expected(other, 48000, 0, 0, 0, -1));
        } else {
            EXPECT_NE(r.out.find("File:             " + song), std::string::npos);
            EXPECT_NE(r.out.find("File:             " + other), std::string::npos);
        }
    }
}

TEST_F(Orvplay, LoadFailuresSayWhatIsWrong)
{
    std::vector<uint8_t> cut = fixtures::bytes(Song{});
    cut.resize(40); // inside the track data
    std::vector<uint8_t> version = fixtures::bytes(Song{});
    // The fourth byte, right behind the letters ORV, is the version.
    version[3] = 3;
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"text.orv", {'h', 'e', 'l', 'l', 'o', '\n'}, "not an ORV or AHX module"},
        {"version.orv", version, "unsupported format version 3"},
        {"cut.orv", cut, "truncated: the file ends inside the track data"},
    };
    for (const auto &c : cases) {
        // The three files break at different points: the letters at the start, the version, and
        // the data behind the header. Each must get its own message.
        const std::string file = fixtures::write_file(dir, c.name, c.bytes);
        const RunResult r = orvplay({"--info", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "orvplay: " + file + ": " + c.message + "\n");
    }
}

// Each line is searched for by itself, so their order is not checked. The line break at the end
// belongs to the match and keeps a value such as 1 from matching the start of a longer one such as
// 13.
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

// Control characters in the names stored in a module are printed as question marks, one for each.
TEST_F(Orvplay, NamesCannotDriveTheTerminal)
{
    modwriter::Module m = fixtures::module(Song{});
    // ESC [2J is the sequence that clears a terminal. With ESC replaced, the remaining [2J is
    // plain text and may stay.
    m.name = "Evil\033[2J";
    // BEL and DEL: one control character below the space and the one above the printable ASCII
    // range, so both ends are covered.
    m.instruments[0].name = "Bell\a\x7f";
    const std::string file = fixtures::write_file(dir, "evil.orv", modwriter::write(m));
    const RunResult r = orvplay({"--info", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Name:             Evil?[2J\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    1  Bell??\n"), std::string::npos) << r.out;
    // Looks through the whole output, so an escape printed on some other line would be found as
    // well.
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
}

// "-" is the module on standard input, as for orvdump, for --info, renders
// and --probe alike.
// openmpt123's and xmp's long spellings of what means exactly the same.
TEST_F(Orvplay, PeerSpellingsMeanTheSame)
{
    const struct {
        // Two spellings of one request. They are rendered to separate files, which must match byte
        // for byte.
        std::vector<std::string> ours, theirs;
    } cases[] = {
        {{"--start", "0.5"}, {"--seek", "0.5"}},
        {{"--subsong", "1"}, {"--sequence", "1"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> ours = c.ours, theirs = c.theirs;
        ours.insert(ours.end(), {"-q", "-f", "--raw", "-o", dir + "/ours.raw", song});
        // Uses --output-file where the other run has -o, so that pair of spellings is compared in
        // each case too.
        theirs.insert(theirs.end(), {"-q", "-f", "--raw", "--output-file", dir + "/theirs.raw", song});
        ASSERT_EQ(orvplay(ours).status, 0) << c.ours[0];
        ASSERT_EQ(orvplay(theirs).status, 0) << c.theirs[0];
        EXPECT_TRUE(read_file(dir + "/ours.raw") == read_file(dir + "/theirs.raw")) << c.theirs[0];
        EXPECT_FALSE(read_file(dir + "/ours.raw").empty());
    }
    const std::string outdir = dir + "/all";
    mkdir(outdir.c_str(), 0755);
    ASSERT_EQ(orvplay({"-q", "--raw", "--all-sequences", "-o", outdir, song}).status, 0);
    // ours.raw still holds the loop's last case, subsong 1, and the batch numbers its files by
    // subsong. A case added after that one would change what is compared here.
    EXPECT_TRUE(read_file(outdir + "/song.orv.1.raw") == read_file(dir + "/ours.raw"));
}

TEST_F(Orvplay, AModuleFromStandardInput)
{
    const std::string out = dir + "/out", wav = dir + "/piped.wav";
    // Runs orvplay at the end of a pipe, so the status returned is its own. Its standard error
    // goes into the same file, where a failing check can show it.
    auto from_pipe = [&](const std::string &args) {
        const std::string command = "cat " + song + " | " + ORVPLAY_PATH + " " + args + " > " + out + " 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(from_pipe("-i -"), 0) << read_file(out);
    // The report on the file must equal the one on standard input except for its first line, which
    // names the input. That line is replaced up to its line break, and the rest is compared as it
    // is.
    std::string info = orvplay({"-i", song}).out;
    info.replace(0, info.find('\n'), "File:             -");
    EXPECT_EQ(read_file(out), info);
    ASSERT_EQ(from_pipe("-q -o " + wav + " -"), 0) << read_file(out);
    ASSERT_EQ(orvplay({"-q", "-o", dir + "/direct.wav", song}).status, 0);
    EXPECT_TRUE(read_file(wav) == read_file(dir + "/direct.wav"));
    ASSERT_EQ(from_pipe("--probe -"), 0);
    EXPECT_EQ(read_file(out), "-: ORV module, version 1\n");
    // The later redirection takes the place of the pipe, so the program reads an empty input,
    // which must be an error.
    EXPECT_NE(from_pipe("-i - < /dev/null"), 0);
}

TEST_F(Orvplay, FileNamesKeepTheirBytesInAPipe)
{
    // A script reading the output gets the names as they are; a terminal
    // gets them printable (see the terminal's tests).
    const std::string evil = fixtures::write_file(dir, "e\033[31mvil.orv", fixtures::bytes(Song{}));
    EXPECT_NE(orvplay({"-i", evil}).out.find("File:             " + evil + "\n"), std::string::npos);
    EXPECT_EQ(orvplay({"--probe", evil}).out, evil + ": ORV module, version 1\n");
    EXPECT_EQ(orvplay({"-i", evil + "x"}).err, "orvplay: " + evil + "x: No such file or directory\n");
}

// Status 2 is for a command line that makes no sense, 1 for a module or device that fails. The
// names x, a and b stand for files that need not exist, as the options are judged before any file
// is opened.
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
        {{"--repeat", "-1", "-o", "x.wav", "x"},
         "an endless render into a file needs --seconds (a pipe may take one)"},
        {{"--repeat", "-1", "--raw", "-o", "x.raw", "x"},
         "an endless render into a file needs --seconds (a pipe may take one)"},
        {{"-o", "x.wav", "a", "b"}, "with several files, -o must name a directory"},
        {{"--subsong"}, "option '--subsong' needs a value"},
        {{"--subsong", "x", "a"}, "--subsong needs a number 0..255, or all: 'x'"},
        {{"-i", "-o", "x.wav", "x"}, "--info and -o contradict each other: show or render"},
        {{"--raw", "x"}, "--raw, --mono and --float shape a render's output: they need -o or --render"},
        {{"--render=x.wav", "x"}, "--render takes no value; to name the output, use -o OUT"},
        {{"--render", "no-such.wav", "x"},
         "--render takes no value and 'no-such.wav' does not exist; to name the output, use -o no-such.wav"},
        {{"--render", "-"},
         "--render writes beside each input, and standard input has no folder: use -o OUT"},
        {{"--render", "-o", "x.wav", "x"},
         "--render writes beside each input and -o names the output: give one of them"},
        {{"--subsong", "all", "-o", "x.wav", "x"},
         "--subsong all writes one file per subsong: -o must name a directory"},
        {{"--subsong", "-1", "--stdout", "x"},
         "--subsong all writes one file per subsong: -o must name a directory"},
        {{"--probe", "-i", "x"},
         "--probe only looks at the files: it does not go with --info, -o or --render"},
        {{"-f", "x"}, "--force is for replacing a render's output: it needs -o or --render"},
        {{"--gain", "loud", "-o", "x.wav", "x"}, "--gain needs decibels from -100 to 60: 'loud'"},
        {{"--mute", "1,x", "x"}, "--mute needs channels 0..15 as a list like 0,2,5-7: '1,x'"},
        {{"--solo", "3-1", "x"}, "--solo needs channels 0..15 as a list like 0,2,5-7: '3-1'"},
        {{"--start", "1:75", "x"}, "--start needs a time as SECONDS, M:SS or M:SS.mmm: '1:75'"},
        {{"--position", "1:64", "x"}, "--position needs a position, or POSITION:ROW, counted from 0: '1:64'"},
        {{"--position", "1", "--start", "3", "x"},
         "--start and --position both say where to begin: give one of them"},
    };
    for (const auto &c : cases) {
        const RunResult r = orvplay(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        // The whole of standard error is compared, so a usage error prints its message and the
        // hint, and nothing else.
        EXPECT_EQ(r.err,
                  std::string("orvplay: ") + c.message + "\nTry 'orvplay --help' for more information.\n");
    }
    // 5 is within the range the option takes, so only the module can tell that it is missing. That
    // makes it status 1, without the hint about --help.
    const RunResult nosub = orvplay({"-q", "--subsong", "5", "-o", dir + "/x.wav", song});
    EXPECT_EQ(nosub.status, 1);
    EXPECT_EQ(nosub.err, "orvplay: " + song + ": no subsong 5 (subsongs 0..1)\n");
}

// What cannot apply to a run is ignored with one line, so that an alias
// (orvplay --device hw:1) or a script's fixed options still work.
TEST_F(Orvplay, OptionsThatCannotApplyAreIgnoredWithALine)
{
    // Output of the plain runs, the reference for showing that the ignored options change nothing.
    const std::string info = orvplay({"-i", song}).out, probe = orvplay({"--probe", song}).out;
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"-i", "--gain", "3", "--device", "hw:1"},
         info,
         "orvplay: --gain, --device do nothing with --info; ignored\n"},
        // A start beyond the end, or channels it lacks, would be told.
        {{"-i", "--start", "9:00", "--seconds", "2", "--repeat", "1", "--mute", "9", "--solo", "8",
          "--progress"},
         info,
         "orvplay: --start, --seconds, --repeat, --mute, --solo, --progress do nothing with --info; "
         "ignored\n"},
        {{"--probe", "-f", "--raw", "--mono", "--float", "--gain", "-3"},
         probe,
         "orvplay: --force, --raw, --mono, --float, --gain do nothing with --probe; ignored\n"},
        {{"-q", "--device", "null", "-f", "-o", dir + "/out.wav"},
         "",
         "orvplay: --device does nothing with a render; ignored\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(song);
        const RunResult r = orvplay(args);
        // args[1] labels the case, since the first argument is the same in two of them. Ignored
        // options leave the status at 0.
        EXPECT_EQ(r.status, 0) << args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << args[1];
        // Options that do apply must not be named: in the render case -f goes unmentioned.
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Orvplay, LivePlaySendsTheSamplesToTheDevice)
{
    // ALSA's file PCM keeps what the device is sent.
    const std::string raw = dir + "/played.raw";
    // With the file PCM of ALSA's stock configuration the sound goes to the null device and a copy
    // to the file, so no sound card is needed.
    const RunResult r = orvplay({"--device", "file:FILE=" + raw + ",FORMAT=raw", "--repeat", "1", song});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = read_file(raw);
    const std::vector<int16_t> want = expected(song, 48000, 0, 1, 0, -1);
    // Has to hold before memcmp, which would otherwise read past the end of a shorter file.
    ASSERT_GE(bytes.size(), want.size() * 2);
    EXPECT_EQ(0, std::memcmp(bytes.data(), want.data(), want.size() * 2));
    // Behind the song only the silence that lets the device play it out.
    EXPECT_EQ(bytes.find_first_not_of('\0', want.size() * 2), std::string::npos);
}

TEST_F(Orvplay, AnOptionThatCannotApplySaysWhy)
{
    // An ORV module keeps its own separation: the same samples, and a line.
    const std::string out = dir + "/out.wav";
    // The reference render without --stereo; the next run replaces the same file, hence its -f.
    const RunResult plain = orvplay({"-q", "-o", out, song});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string want = read_file(out);
    const RunResult stereo = orvplay({"-q", "-f", "--stereo", "4", "-o", out, song});
    EXPECT_EQ(stereo.status, 0);
    EXPECT_EQ(stereo.err,
              "orvplay: " + song + ": --stereo does not apply: an ORV module keeps its own separation (0)\n");
    // Being told is not enough: the samples must be the same as without the option.
    EXPECT_TRUE(read_file(out) == want);
    // An AHX module takes it, without a word.
    const std::string ahx =
        fixtures::write_file(dir, "tune.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
    EXPECT_EQ(orvplay({"-q", "--stereo", "4", "-o", dir + "/ahx.wav", ahx}).err, "");

    // The sound device plays 48000 Hz whatever --samplerate says.
    const std::string raw = dir + "/played.raw";
    // The live run asks for a rate it cannot have. It still plays and ends with 0, and the one
    // line says which rate is used.
    const RunResult live =
        orvplay({"--device", "file:FILE=" + raw + ",FORMAT=raw", "--samplerate", "22050", song});
    EXPECT_EQ(live.status, 0);
    EXPECT_EQ(live.err,
              "orvplay: --samplerate 22050 is for rendering and --info: the sound device plays 48000 Hz\n");
}

TEST_F(Orvplay, MissingDeviceIsAnError)
{
    const RunResult r = orvplay({"--device", "no_such_pcm_name", song});
    EXPECT_EQ(r.status, 1);
    // One line with ALSA's reason; none of ALSA's own.
    EXPECT_EQ(r.err, "orvplay: cannot open the sound device no_such_pcm_name: No such file or directory; "
                     "--device help lists the devices, and -o FILE.wav renders instead\n");
    // The list, as aplay -L gives it, names ALSA's own null PCM.
    const RunResult list = orvplay({"--device", "help"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("null\n    "), std::string::npos) << list.out;
}

} // namespace
