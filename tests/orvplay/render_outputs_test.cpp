// Where orvplay's renders go and what it refuses to replace, --probe and
// every subsong in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "fixtures.h"
#include "run_program.h"
#include "wav_reader.h"

namespace
{

using fixtures::Song;

// Puts the program's path in front as argv[0], on a copy of the list taken by value, so a test
// passes options and files alone. It returns run_program's result: the exit status with the text
// of both output streams.
RunResult orvplay(std::vector<std::string> args)
{
    args.insert(args.begin(), ORVPLAY_PATH);
    return run_program(args);
}

bool exists(const std::string &path)
{
    return std::filesystem::exists(path);
}

// One run per row of the table. The exit status and the whole error text must match the row, and
// the input song must be unchanged. After status 0 the output must read as a WAV; otherwise the
// file named in the row must hold the same bytes as before the run.
TEST(OrvplayOutputs, NothingIsReplacedWithoutForceAndAModuleOnlyWithItTwice)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const std::vector<uint8_t> module = fixtures::bytes(Song{});
    const std::string song = fixtures::write_file(dir, "song.orv", module);
    // The output path holds a real module, which takes two --force to replace: without any the run
    // stops at "exists", with one at "is an ORV or AHX module", and with two it goes through.
    const std::string ahx =
        fixtures::write_file(dir, "tune.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
    const std::string wav = fixtures::write_file(dir, "old.wav", {'R', 'I', 'F', 'F', 'o', 'l', 'd'});
    const std::string fresh = dir + "/fresh.wav";
    // In the --render row both paths are inputs, since that option takes no output name. The clash
    // is therefore over tune.ahx.wav, while the output field names the tune itself, which has to
    // come through untouched.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string output; // the file the run would write
        int status;
        std::string err;
    } cases[] = {
        {"a module as output",
         {"-o", ahx, song},
         ahx,
         1,
         "orvplay: " + ahx + ": exists; give --force (-f) to replace it\n"},
        {"an AHX module under one --force",
         {"-f", "-o", ahx, song},
         ahx,
         1,
         "orvplay: " + ahx + ": is an ORV or AHX module; give --force twice (-f -f) to replace it\n"},
        {"--render as the old -o",
         {"--render", ahx, song},
         ahx,
         1,
         "orvplay: " + ahx + ".wav: exists; give --force (-f) to replace it\n"},
        {"an existing WAV",
         {"-o", wav, song},
         wav,
         1,
         "orvplay: " + wav + ": exists; give --force (-f) to replace it\n"},
        {"an existing WAV under --force", {"-f", "-o", wav, song}, wav, 0, ""},
        {"a module under --force twice", {"-f", "--force", "-o", ahx, song}, ahx, 0, ""},
        {"a new file", {"-o", fresh, song}, fresh, 0, ""},
    };
    for (const auto &c : cases) {
        // Each case starts from the same files.
        fixtures::write_file(dir, "tune.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
        fixtures::write_file(dir, "old.wav", {'R', 'I', 'F', 'F', 'o', 'l', 'd'});
        std::filesystem::remove(fresh);
        std::filesystem::remove(ahx + ".wav");
        // Planted for this row alone, after the removal above, so that --render meets an existing
        // file. Wrapping the literal in std::string makes == compare the characters and not two
        // pointers.
        if (c.what == std::string("--render as the old -o"))
            fixtures::write_file(dir, "tune.ahx.wav", {'k', 'e', 'e', 'p'});
        // Read after the files have been reset, so it holds what this run finds. A missing file
        // counts as empty, as in the row for a new file.
        const std::string before = exists(c.output) ? read_file(c.output) : "";
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-q");
        const RunResult r = orvplay(args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(read_file(song), std::string(module.begin(), module.end())) << c.what;
        // read_wav returns an error text, so the empty string means that the file was read as a
        // WAV.
        Wav rendered;
        if (c.status == 0)
            EXPECT_EQ(read_wav(c.output, rendered), "") << c.what;
        else
            EXPECT_EQ(read_file(c.output), before) << c.what << " touched the file";
    }
}

// The steps build on each other: the WAV files left by the first run are the obstacle in the later
// one, and the samples read here serve as reference for the folder render at the end.
TEST(OrvplayOutputs, RenderWritesBesideEachInputAndNamesAClashBeforeAnyRender)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    // The songs differ in length, so their renders must differ too. Comparing wa with wb further
    // down would show it if one input had been rendered to both files.
    const std::vector<uint8_t> a_bytes = fixtures::bytes(Song{}),
                               b_bytes = fixtures::bytes(Song{.positions = 2});
    const std::string a = fixtures::write_file(dir, "a.orv", a_bytes);
    const std::string b = fixtures::write_file(dir, "b.orv", b_bytes);
    RunResult r = orvplay({"-q", "--render", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(a), std::string(a_bytes.begin(), a_bytes.end()));
    EXPECT_EQ(read_file(b), std::string(b_bytes.begin(), b_bytes.end()));
    Wav wa, wb;
    EXPECT_EQ(read_wav(a + ".wav", wa), "");
    EXPECT_EQ(read_wav(b + ".wav", wb), "");
    EXPECT_NE(wa.samples, wb.samples);
    // With --raw the suffix is .raw in place of .wav, so the a.orv.wav of the run before is not in
    // the way and no --force is needed.
    r = orvplay({"-q", "--render", "--raw", a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(a + ".raw"));

    // A second run finds the first one's outputs: nothing is rendered, not
    // even the output that does not exist yet.
    const std::string c = fixtures::write_file(dir, "c.orv", a_bytes);
    // The new file c is named first and the blocked one second. If outputs were checked one by one
    // while rendering, c.orv.wav would exist by the time a is refused.
    const std::string a_wav = read_file(a + ".wav");
    r = orvplay({"-q", "--render", c, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvplay: " + a + ".wav: exists; give --force (-f) to replace it\n");
    EXPECT_FALSE(exists(c + ".wav"));
    EXPECT_EQ(read_file(a + ".wav"), a_wav);

    // The same name from two folders into one: a clash, named in advance;
    // the first is rendered, the second not.
    const std::string x1 = dir + "/one", x2 = dir + "/two", out = dir + "/wavs";
    // The output folder is made beforehand, and -o with a folder puts a file named after the input
    // into it: x.orv becomes x.orv.wav.
    for (const std::string &d : {x1, x2, out})
        mkdir(d.c_str(), 0755);
    const std::string first = fixtures::write_file(x1, "x.orv", a_bytes);
    const std::string second = fixtures::write_file(x2, "x.orv", b_bytes);
    // Even -f does not let two inputs of one run share an output. The run still ends with status
    // 1, although the first file is rendered.
    r = orvplay({"-q", "-f", "-o", out, first, second});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvplay: " + first + " and " + second + " would both be rendered to " + out +
                         "/x.orv.wav; the second is not\n");
    Wav wx;
    EXPECT_EQ(read_wav(out + "/x.orv.wav", wx), "");
    // first has the same bytes as a.orv, so its render must have the samples of wa. Had the second
    // input replaced it, they would be those of wb.
    EXPECT_EQ(wx.samples, wa.samples);
    r = orvplay({"-q", "--render", a, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(out + "/a.orv.wav"));
}

TEST(OrvplayOutputs, ProgressReachesItsEndWithRepeats)
{
    const fixtures::TempDir temp;
    // A position lasts 0.96 s, so the 4 positions take 3.84 s. A repeat plays positions 2 and 3
    // again, and three of them give 3.84 + 3 * 1.92 = 9.60 s.
    const std::string song =
        fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{.positions = 4, .restart = 2}));
    for (const char *repeat : {"0", "1", "3"}) {
        // All rounds render to the same out.wav, hence -f. There is no -q, as the progress text on
        // the error stream is what is tested.
        const RunResult r =
            orvplay({"--progress", "--repeat", repeat, "-f", "-o", temp.path + "/out.wav", song});
        ASSERT_EQ(r.status, 0) << r.err;
        // 3.84 s, then 1.92 s a repeat from position 2.
        const std::string end = std::string("100% ") + (repeat[0] == '0'   ? "0:03.84"
                                                        : repeat[0] == '1' ? "0:05.76"
                                                                           : "0:09.60");
        // Progress is redrawn over itself after a carriage return. Searching from the last one on
        // means that the final drawing itself has to show 100% and the full time.
        const size_t last = r.err.rfind('\r');
        ASSERT_NE(last, std::string::npos) << r.err;
        EXPECT_NE(r.err.find(end, last), std::string::npos) << repeat << ": " << r.err.substr(last + 1);
    }
}

TEST(OrvplayOutputs, ProbeSaysWhatEachFileIs)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const std::string orv = fixtures::write_file(dir, "a.orv", fixtures::bytes(Song{}));
    const std::string ahx =
        fixtures::write_file(dir, "b.ahx", fixtures::bytes(Song{.format = modwriter::Format::AHX}));
    std::vector<uint8_t> cut = fixtures::bytes(Song{});
    // 40 bytes are enough for the file to be taken for a module, but they end inside the track
    // data, so the answer differs from the one for plain text.
    cut.resize(40);
    const std::string truncated = fixtures::write_file(dir, "cut.orv", cut);
    const std::string text = fixtures::write_file(dir, "text", {'h', 'i', '\n'});
    RunResult r = orvplay({"--probe", orv, ahx});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, orv + ": ORV module, version 1\n" + ahx + ": AHX module, version 2\n");
    // One file that is no module makes the status 1, yet the rest are still answered, in the order
    // given. A missing file is an answer too: it goes to standard output, and the error stream
    // stays empty.
    r = orvplay({"--probe", orv, truncated, text, dir + "/missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, orv + ": ORV module, version 1\n" + truncated +
                         ": not a module: truncated: the file ends inside the track data\n" + text +
                         ": not a module: not an ORV or AHX module\n" + dir +
                         "/missing: not a module: No such file or directory\n");
    EXPECT_EQ(r.err, "");
}

TEST(OrvplayOutputs, EverySubsongInTurn)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    // Subsong 1 starts at position 1 and subsong 2 at position 2 of the 3, and both run to the
    // end. With the main song as number 0 that makes three renders.
    const std::string song = fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{.subsongs = {1, 2}}));
    const std::string out = dir + "/wavs";
    mkdir(out.c_str(), 0755);
    // 3, 2 and 1 positions of 0.96 s.
    const size_t frames[] = {138240, 92160, 46080};
    // Both spellings must select the same set. The second round writes over the files of the
    // first, hence -f.
    for (const char *all : {"all", "-1"}) {
        RunResult r = orvplay({"-q", "-f", "--subsong", all, "-o", out, song});
        ASSERT_EQ(r.status, 0) << r.err;
        // The same renders beside the song this time. In both places the subsong number comes
        // before the suffix, as in song.orv.0.wav.
        r = orvplay({"-q", "-f", "--subsong", all, "--render", song});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int n = 0; n < 3; n++)
            for (const std::string &file :
                 {out + "/song.orv." + std::to_string(n) + ".wav", song + "." + std::to_string(n) + ".wav"}) {
                Wav wav;
                ASSERT_EQ(read_wav(file, wav), "") << file;
                // Two samples a frame, for stereo: subsong 2 has 46080 frames, so 92160 samples.
                EXPECT_EQ(wav.samples.size(), 2 * frames[n]) << file;
            }
    }
    // Live play goes through the subsongs one after another, without a gap,
    // in the machine's byte order (the WAV files hold little-endian samples).
    const std::string played = dir + "/played.raw";
    // ALSA's file PCM writes the samples it is given to FILE, so what was played can be compared
    // with the renders.
    const RunResult r =
        orvplay({"--device", "file:FILE=" + played + ",FORMAT=raw", "--subsong", "all", song});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    for (int n = 0; n < 3; n++) {
        Wav wav;
        ASSERT_EQ(read_wav(out + "/song.orv." + std::to_string(n) + ".wav", wav), "");
        // Samples are two bytes wide and are copied as they lie in memory, which gives the
        // machine's byte order.
        want.append(reinterpret_cast<const char *>(wav.samples.data()), 2 * wav.samples.size());
    }
    const std::string heard = read_file(played);
    // The recording may be longer than the three renders, so its beginning is compared. A gap
    // between two subsongs would shift all that follows and fail the test. EXPECT_TRUE keeps about
    // a megabyte of samples out of the failure message.
    ASSERT_GE(heard.size(), want.size());
    EXPECT_TRUE(heard.substr(0, want.size()) == want);
}

} // namespace
