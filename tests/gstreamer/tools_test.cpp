// GStreamer's own programs with the plugin of this build: what players
// built on GStreamer do with our modules, compared with orvplay.
#include <cstdio>
#include <gtest/gtest.h>
#include <orv_player.h>
#include <unistd.h>

#include "../orvplay/fixtures.h"
#include "gst_test.h"

using gsttest::read_file;
using gsttest::run;

namespace
{

// Runs GStreamer's command line programs and orvplay as child processes, then checks their exit
// status, their printed text or the raw files they wrote. The children inherit this process's
// environment, so the plugin paths must be set before the first run. Within a test the cases share
// one output file and one reference file, and each run overwrites what the case before it left.
const std::string tune = SOURCE_DIR "/music/ORV.Miravela";

class GstTools : public ::testing::Test
{
  protected:
    // Stays the first member, because the paths below are built from it.
    fixtures::TempDir dir;
    std::string ahx = fixtures::write_file(dir.path, "fixture.ahx", gsttest::ahx_fixture());
    std::string out = dir.path + "/out.raw";
    std::string expected = dir.path + "/expected.raw";
};

TEST_F(GstTools, InspectShowsTheElementAndItsProperties)
{
    const gsttest::Run r = run({"gst-inspect-1.0", "orvdec"});
    ASSERT_EQ(r.status, 0) << r.err;
    // EXPECT rather than ASSERT, so one run names every missing text. Rank 256 is GStreamer's
    // primary rank, which lets decodebin pick the element by itself.
    for (const char *text :
         {"primary (256)", "audio/x-orv", "audio/x-ahx", "S16LE", "F32LE", "current-subsong", "num-loops",
          "stereo-separation", "gain", "output-buffer-size", "MIT/X11"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// decodebin finds orvdec through the type finder, and the bytes are
// orvplay's for the same settings.
TEST_F(GstTools, PipelinesGiveOrvplaysBytes)
{
    // Properties need orvdec named in the pipeline, as decodebin creates its decoder itself; the
    // orvplay options must ask for the same settings.
    struct Case {
        std::string module, caps, element; // element: "" for decodebin, else orvdec's properties
        std::vector<std::string> orvplay;
    };
    const std::vector<Case> cases = {
        {tune, "format=S16LE,rate=48000", "", {}},
        {tune, "format=S16LE,rate=44100", "", {"--samplerate", "44100"}},
        {tune, "format=F32LE,rate=22050", "", {"--float", "--samplerate", "22050"}},
        {ahx, "format=S16LE,rate=48000", "", {}},
        {ahx, "format=S16LE,rate=48000", "current-subsong=2", {"--subsong", "2"}},
        {ahx, "format=S16LE,rate=48000", "stereo-separation=4", {"--stereo", "4"}},
        // num-loops counts as --repeat does: plays after the first end.
        {tune, "format=S16LE,rate=48000", "num-loops=1", {"--repeat", "1"}},
        {ahx,
         "format=S16LE,rate=32000",
         "num-loops=2 current-subsong=1",
         {"--samplerate", "32000", "--repeat", "2", "--subsong", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module + " " + c.caps + " " + c.element);
        // No shell is involved, so each exclamation mark is an argument of its own and needs no
        // quoting.
        std::vector<std::string> argv = {"gst-launch-1.0", "-q", "filesrc", "location=" + c.module, "!"};
        if (c.element.empty()) {
            argv.push_back("decodebin");
        } else {
            argv.push_back("orvdec");
            for (size_t at = 0; at < c.element.size();) {
                // The min turns "no more spaces" into the end of the text; npos plus one would
                // wrap to 0 and loop for ever. For "num-loops=2 current-subsong=1" the space is at
                // 11, the second piece runs from 12 to 29, and at becomes 30, which ends the loop.
                const size_t space = std::min(c.element.find(' ', at), c.element.size());
                argv.push_back(c.element.substr(at, space - at));
                at = space + 1;
            }
        }
        for (const std::string &a : {std::string("!"), "audio/x-raw," + c.caps, std::string("!"),
                                     std::string("filesink"), "location=" + out})
            argv.push_back(a);
        const gsttest::Run g = run(argv);
        // Zero means a normal exit; a program that could not start or was killed leaves -1.
        ASSERT_EQ(g.status, 0) << g.err << g.out;

        std::vector<std::string> o = {ORVPLAY_PATH, "-q", "-f", "--raw", "-o", expected};
        o.insert(o.end(), c.orvplay.begin(), c.orvplay.end());
        o.push_back(c.module);
        const gsttest::Run p = run(o);
        ASSERT_EQ(p.status, 0) << p.err;
        const std::vector<uint8_t> want = read_file(expected);
        // read_file gives an empty vector for a file it cannot open, so two missing files would
        // otherwise count as equal.
        ASSERT_GT(want.size(), 0u);
        EXPECT_TRUE(read_file(out) == want)
            << read_file(out).size() << " bytes against orvplay's " << want.size();
    }
}

// Players: playbin into a file, and gst-play-1.0 without a sound card.
TEST_F(GstTools, PlaybinAndGstPlayPlayBothFormats)
{
    for (const std::string &module : {tune, ahx}) {
        SCOPED_TRACE(module);
        // The whole sink, caps filter included, is one argument that playbin parses as a small
        // pipeline. The caps ask for the format orvplay writes without options. The URI needs an
        // absolute module path.
        const gsttest::Run g = run(
            {"gst-launch-1.0", "-q", "playbin", "uri=file://" + module,
             "audio-sink=capsfilter caps=audio/x-raw,format=S16LE,rate=48000 ! filesink location=" + out});
        ASSERT_EQ(g.status, 0) << g.err << g.out;
        ASSERT_EQ(run({ORVPLAY_PATH, "-q", "-f", "--raw", "-o", expected, module}).status, 0);
        EXPECT_TRUE(read_file(out) == read_file(expected));

        const gsttest::Run p =
            run({"gst-play-1.0", "--no-interactive", "-q", "--audiosink=fakesink", module});
        EXPECT_EQ(p.status, 0) << p.err << p.out;
        // The exit status alone is not relied on: a printed error fails the test too.
        EXPECT_EQ(p.err.find("ERROR"), std::string::npos) << p.err;
    }
}

// gst-play-1.0's gapless queue (playbin's about-to-finish) of modules and
// a WAV file plays to the end at the audio clock; without the sink's clock
// nothing would wait for a module's end. timeout only catches a hang.
TEST_F(GstTools, GstPlayGaplessQueue)
{
    const std::string orv =
        fixtures::write_file(dir.path, "a.orv", gsttest::one_position(modwriter::Format::ORV));
    const std::string ahx1 =
        fixtures::write_file(dir.path, "b.ahx", gsttest::one_position(modwriter::Format::AHX));
    const std::string wav =
        fixtures::write_file(dir.path, "c.wav", gsttest::wav_file(gsttest::wav_samples()));
    const gsttest::Run p = run({"timeout", "120", "gst-play-1.0", "--gapless", "--no-interactive",
                                "--audiosink=fakesink sync=true", orv, ahx1, wav});
    EXPECT_EQ(p.status, 0) << p.err << p.out;
    EXPECT_NE(p.out.find("About to finish, preparing next title: " + wav), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Reached end of play list."), std::string::npos) << p.out;
    EXPECT_EQ(p.err.find("ERROR"), std::string::npos) << p.err;
}

// gst-discoverer-1.0 reports the length orvplay --info gives, and the
// title in UTF-8.
TEST_F(GstTools, DiscovererReportsDurationAndTitle)
{
    struct Case {
        std::string module, title, container;
    };
    for (const Case &c :
         {Case{tune, "Miravela", "ORV module"}, Case{ahx, gsttest::ahx_fixture_name_utf8, "AHX module"}}) {
        SCOPED_TRACE(c.module);
        const gsttest::Run info = run({ORVPLAY_PATH, "--info", c.module});
        ASSERT_EQ(info.status, 0) << info.err;
        // "    0  position   0  2:10.56": subsong 0's length, to the hundredth.
        const size_t row = info.out.find("    0  position");
        ASSERT_NE(row, std::string::npos) << info.out;
        const std::string length = info.out.substr(row, info.out.find('\n', row) - row);
        unsigned minutes = 0, seconds = 0, hundredths = 0;
        ASSERT_EQ(std::sscanf(length.c_str(), " 0 position %*u %u:%u.%u", &minutes, &seconds, &hundredths), 3)
            << length;

        // It prints tags in the locale's charset: ask for UTF-8 whatever the
        // caller's locale is.
        const gsttest::Run d = run({"env", "LC_ALL=C.UTF-8", "gst-discoverer-1.0", "-v", c.module});
        ASSERT_EQ(d.status, 0) << d.err << d.out;
        char expected_duration[64];
        std::snprintf(expected_duration, sizeof expected_duration, "Duration: 0:%02u:%02u.%02u", minutes,
                      seconds, hundredths);
        EXPECT_NE(d.out.find(expected_duration), std::string::npos) << expected_duration << "\n" << d.out;
        EXPECT_NE(d.out.find("title: " + c.title + "\n"), std::string::npos) << d.out;
        EXPECT_NE(d.out.find("container format: " + c.container), std::string::npos) << d.out;
    }
}

// A file with a module's tag but far larger than any module is refused
// without being read: the type finder suggests nothing, and orvdec itself
// stops at upstream's size. 1 GiB, sparse; when it was read whole the
// programs held twice its size.
TEST_F(GstTools, HugeTaggedFileIsRefusedUnread)
{
    const std::string huge = dir.path + "/huge.orv";
    {
        std::vector<uint8_t> head = read_file(tune);
        head.resize(64);
        fixtures::write_file(dir.path, "huge.orv", head);
        ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 30), 0);
    }
    // The sanitizers' runtime, preloaded, takes its own share.
    const long limit_kib = SANITIZER_PRELOAD[0] ? 400 * 1024 : 50 * 1024;
    struct Case {
        std::vector<std::string> argv;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"gst-discoverer-1.0", huge}, "Could not determine type of stream"},
        {{"gst-launch-1.0", "playbin", "uri=file://" + huge, "audio-sink=fakesink"},
         "Could not determine type of stream"},
        {{"gst-launch-1.0", "filesrc", "location=" + huge, "!", "orvdec", "!", "fakesink"},
         "The module cannot be played: too large: more than 4 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
        long peak_kib = 0;
        // timeout also ends gst-launch-1.0's lost quit (see below); its
        // peak is its child's.
        std::vector<std::string> argv = {"timeout", "60"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const gsttest::Run r = gsttest::run_measured(argv, dir.path, peak_kib);
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_GT(peak_kib, 0);
        EXPECT_LT(peak_kib, limit_kib);
    }
}

// A damaged module ends the pipeline with the module check's reason, and
// gst-launch-1.0 fails instead of playing on. gst-launch-1.0 (1.22) quits its
// main loop from the thread that posts the error; when the element fails
// before the loop has started (a busy machine), the quit is lost and the tool
// waits for ever having printed the error: timeout ends such a run, and its
// status is still a failure.
TEST_F(GstTools, DamagedModuleIsAnErrorWithTheReason)
{
    std::vector<uint8_t> bytes = read_file(tune);
    bytes.resize(3000);
    const std::string damaged = fixtures::write_file(dir.path, "damaged.orv", bytes);
    orv_player_check_result check;
    ASSERT_NE(orv_player_check(bytes.data(), bytes.size(), &check), ORV_CHECK_OK);
    const gsttest::Run g = run({"timeout", "30", "gst-launch-1.0", "filesrc", "location=" + damaged, "!",
                                "decodebin", "!", "fakesink"});
    EXPECT_NE(g.status, 0);
    EXPECT_NE((g.out + g.err).find(std::string("The module cannot be played: ") + check.text),
              std::string::npos)
        << g.out << g.err;
}

} // namespace
