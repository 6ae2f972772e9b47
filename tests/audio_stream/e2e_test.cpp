// The real intro under Xvfb, its sound going where a user's ALSA
// configuration sends the default PCM: to a file, to a PulseAudio null sink
// recorded from its monitor, to a device that does not exist, or to a sound
// server that dies in the middle of play. Ctrl-C is sent as a terminal sends
// it, to the program's process group.
#include "orv_replay.h"

#include "child_process.h"
#include "pulse_server.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

#include "x_server.h"
#include "x_window.h"
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *caption = "Kelvra v1.0 - Intro by Vandrel";
constexpr size_t frame_bytes = 3840; // one buffer: 960 stereo frames of 16 bits
// Deadlines for what takes a fraction of a second on an idle machine; a
// busy one may take far longer.
constexpr auto kStartLimit = 60s; // a window or a sound server shows
constexpr auto kExitLimit = 30s;  // a program ends

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

using test_support::Child;
using test_support::environment_with;
using test_support::PulseServer;

// An X server of our own for the whole test program.
class XServer : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        server.emplace("/", "/dev/null");
        name = server->name();
        display = server->display();
        ASSERT_NE(display, nullptr) << "Xvfb did not start";
    }
    void TearDown() override { server.reset(); }

    Window wait_for_window(std::chrono::milliseconds limit)
    {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Window w = test_support::find_window(display, DefaultRootWindow(display), caption);
            if (w || std::chrono::steady_clock::now() > until)
                return w;
            std::this_thread::sleep_for(50ms);
        }
    }

    // True once the window has shown n pictures after the one it shows now:
    // the intro is still drawing.
    bool wait_for_new_pictures(Window w, int n)
    {
        std::vector<char> last = grab(w);
        const auto until = std::chrono::steady_clock::now() + kStartLimit;
        while (n > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            std::vector<char> now = grab(w);
            if (!now.empty() && now != last) {
                last = std::move(now);
                --n;
            }
        }
        return n == 0;
    }

    void close_window(Window w) { test_support::close_window(display, w); }

    std::string name;
    Display *display = nullptr;

  private:
    std::optional<test_support::XServer> server;

    std::vector<char> grab(Window w)
    {
        XImage *image = XGetImage(display, w, 0, 0, 640, 480, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<char> pixels(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
        return pixels;
    }
};
XServer *const x_server = static_cast<XServer *>(::testing::AddGlobalTestEnvironment(new XServer));

// What the intro should send: the replayer's output from the module's first
// frame on.
std::string replayer_output(const fs::path &module, size_t frames)
{
    orv_InitReplayer();
    orv_tune *tune = orv_LoadTune(module.c_str(), 48000, 1);
    if (!tune)
        return {};
    orv_InitSubsong(tune, 0);
    std::string out(frames * frame_bytes, '\0');
    for (size_t f = 0; f < frames; ++f) {
        auto *buffer = reinterpret_cast<int8_t *>(out.data() + f * frame_bytes);
        orv_DecodeFrame(tune, buffer, buffer + 2, 4);
    }
    orv_FreeTune(tune);
    return out;
}

struct AudioFigures {
    unsigned long writes = 0, period = 0, buffer = 0;
    unsigned underruns = 0;
    bool failed = false;
};

std::optional<AudioFigures> audio_figures(const std::string &err)
{
    auto at = err.find("audio: writes");
    if (at == std::string::npos)
        return std::nullopt;
    AudioFigures f;
    if (std::sscanf(err.c_str() + at, "audio: writes %lu, underruns %u, period %lu, buffer %lu", &f.writes,
                    &f.underruns, &f.period, &f.buffer) != 4)
        return std::nullopt;
    f.failed = err.find("failed: silent", at) != std::string::npos;
    return f;
}

struct Pictures {
    unsigned long count = 0, in_last_second = 0;
    double over = 0; // seconds from the first picture to the last
};

std::optional<Pictures> pictures_shown(const std::string &err)
{
    auto at = err.rfind("pictures ");
    Pictures p;
    if (at == std::string::npos ||
        std::sscanf(err.c_str() + at, "pictures %lu over %lf s, %lu in the last second", &p.count, &p.over,
                    &p.in_last_second) != 3)
        return std::nullopt;
    return p;
}

// The one-picture-per-pass rule in counts: each pass draws one picture and
// then refills one buffer, or two when it came late, after the two queued
// before the window opened; at most two writes are aborted at the end.
// A busy machine gives fewer pictures than buffers, never more.
void expect_pictures_follow_buffers(const Pictures &pictures, const AudioFigures &figures)
{
    EXPECT_LE(pictures.count, figures.writes + 1) << "more pictures than finished buffers";
    EXPECT_LE(figures.writes, 2 * pictures.count + 2) << "more than two buffers per picture";
}

class IntroSound : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/kelvra_audio_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        fs::create_directories(dir / "music");
        // The intro reads its module from the folder it is started in.
        fs::copy_file(fs::path(KELVRA_SOURCE_DIR) / "music" / "ORV.Miravela", dir / "music" / "ORV.Miravela");
    }
    void TearDown() override
    {
        // A failed run leaves its files for a look.
        if (HasFailure())
            std::fprintf(stderr, "files of the run kept in %s\n", dir.c_str());
        else
            fs::remove_all(dir);
    }

    void alsa_config(const std::string &text) { write_file(dir / ".asoundrc", text); }

    // Under the sanitizers the program is checked for memory errors but not
    // for leaks: the libraries SDL loads (D-Bus, X extensions it unloads
    // again) leave blocks of their own; our code's leaks are the unit tests'.
    Child start_intro(const std::vector<std::string> &more = {})
    {
        std::vector<std::string> env = {"HOME=" + dir.string(), "DISPLAY=" + x_server->name,
                                        "KELVRA_AUDIO_STATS=1", "LD_PRELOAD=" PICTURE_COUNTER,
                                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        env.insert(env.end(), more.begin(), more.end());
        return Child({KELVRA_PROGRAM}, environment_with(env), dir, dir / "out.txt", dir / "err.txt");
    }
    std::string err() { return read_file(dir / "err.txt"); }

    // Runs the intro for a while, then presses Ctrl-C: it must end with
    // status 0 soon after.
    void run_then_interrupt(std::chrono::milliseconds play, const std::vector<std::string> &env = {})
    {
        Child intro = start_intro(env);
        ASSERT_TRUE(intro.started());
        ASSERT_NE(x_server->wait_for_window(kStartLimit), 0u) << "no window; stderr: " << err();
        std::this_thread::sleep_for(play);
        ASSERT_TRUE(intro.running()) << err();
        intro.signal_group(SIGINT);
        EXPECT_EQ(intro.wait_exit(kExitLimit), std::optional<int>(0))
            << "Ctrl-C did not end it; stderr: " << err();
    }

    fs::path dir;
};

TEST_F(IntroSound, SendsTheReplayerOutputToAlsaAndEndsOnCtrlC)
{
    alsa_config("pcm.!default { type file slave.pcm \"null\" file \"" + (dir / "capture.raw").string() +
                "\" format \"raw\" }\n");
    run_then_interrupt(1500ms);
    auto figures = audio_figures(err());
    ASSERT_TRUE(figures) << err();
    std::string captured = read_file(dir / "capture.raw");
    ASSERT_GT(captured.size(), 2 * frame_bytes);
    // Every finished write is in the file, whole.
    EXPECT_EQ(captured.size(), figures->writes * frame_bytes);
    std::string expected = replayer_output(dir / "music" / "ORV.Miravela", captured.size() / frame_bytes);
    ASSERT_EQ(expected.size(), captured.size());
    size_t differ =
        std::mismatch(captured.begin(), captured.end(), expected.begin()).first - captured.begin();
    EXPECT_EQ(differ, captured.size()) << "first difference in buffer " << differ / frame_bytes;
}

// Stereo frames of 16-bit samples from a WAV recording.
std::vector<uint32_t> wav_frames(const std::string &wav)
{
    auto at = wav.find("data");
    if (at == std::string::npos)
        return {};
    std::vector<uint32_t> frames((wav.size() - at - 8) / 4);
    std::memcpy(frames.data(), wav.data() + at + 8, frames.size() * 4);
    return frames;
}

// How a recording from the sink's monitor compares with the replayer's
// output: where it began in the music, how far it followed it sample for
// sample, and how many silences (underruns) it had on the way.
struct Heard {
    bool began = false, faithful = false;
    size_t missed = 0;  // frames of the music's sound before the one the recording begins with
    size_t through = 0; // frames of the music heard
    unsigned gaps = 0;
    size_t first_gap = SIZE_MAX; // the music frame the first silence came before
    size_t skipped = 0;          // most music frames missing after a silence
    long goes_on_at = -1;        // after a departure: the music frame the recording goes on with
};

Heard compare_recording(const fs::path &wav, const fs::path &module, size_t buffers, size_t max_skip)
{
    std::vector<uint32_t> heard = wav_frames(read_file(wav));
    std::string bytes = replayer_output(module, buffers);
    write_file(wav.parent_path() / "sent.raw", bytes); // for a look after a failure
    std::vector<uint32_t> sent(bytes.size() / 4);
    std::memcpy(sent.data(), bytes.data(), sent.size() * 4);
    auto sound = [](uint32_t f) { return f != 0; };
    // The start is searched, to tell how much of the music's beginning a
    // recording misses.
    constexpr size_t window = 256, latest_start = 9600; // 0.2 s
    Heard result;
    size_t h = size_t(std::find_if(heard.begin(), heard.end(), sound) - heard.begin());
    size_t end = heard.size() - size_t(std::find_if(heard.rbegin(), heard.rend(), sound) - heard.rbegin());
    if (h + window > end || sent.size() < latest_start + window)
        return result;
    size_t s = 0;
    while (s < latest_start && !std::equal(heard.begin() + h, heard.begin() + h + window, sent.begin() + s))
        ++s;
    if (s == latest_start)
        return result;
    result.began = true;
    result.missed = s - size_t(std::find_if(sent.begin(), sent.end(), sound) - sent.begin());
    while (h < end && s < sent.size()) {
        if (heard[h] == sent[s]) {
            ++h, ++s;
        } else if (heard[h] == 0) {
            // A silence: an underrun. The sound server drops part of what it
            // held (aplay loses as much), so the music may go on up to a
            // buffer further, never earlier.
            if (result.gaps++ == 0)
                result.first_gap = s;
            while (h < end && heard[h] == 0)
                ++h;
            if (h + window > end)
                break;
            size_t t = s;
            while (t <= s + max_skip && t + window <= sent.size() &&
                   !std::equal(heard.begin() + h, heard.begin() + h + window, sent.begin() + t))
                ++t;
            if (t > s + max_skip || t + window > sent.size())
                break;
            result.skipped = std::max(result.skipped, t - s);
            s = t;
        } else {
            break;
        }
    }
    result.through = s;
    result.faithful = h == end || s == sent.size();
    if (!result.faithful && h + window <= end) {
        // Where the recording goes on in the music, to tell a skip from a
        // repeat.
        for (size_t t = 0; t + window <= sent.size(); ++t)
            if (std::equal(heard.begin() + h, heard.begin() + h + window, sent.begin() + t)) {
                result.goes_on_at = long(t);
                break;
            }
    }
    return result;
}

// On a sound server's real-time clock the intro delivers the music from
// its very first sample, every sample in order, and its pictures follow the
// finished buffers. Its window is slow to open: the start must not depend
// on it, so its first second has no gap. Later on, a machine busy enough to
// hold the intro up past its lead (waiting for the X server to show a
// picture, say) makes a gap of silence; how often that happens is measured
// by scripts/soak.sh, not here.
TEST_F(IntroSound, KeepsTimeWithTheAudioClockFromTheFirstSample)
{
    PulseServer pulse(dir);
    ASSERT_TRUE(pulse.ready()) << read_file(dir / "pulse.err");
    alsa_config(pulse.asoundrc());
    Child recorder = pulse.record(dir / "recording.wav");
    std::this_thread::sleep_for(500ms);
    run_then_interrupt(6s, {"KELVRA_TEST_WINDOW_DELAY_MS=150"});
    std::this_thread::sleep_for(300ms);
    recorder.signal_group(SIGINT);
    recorder.wait_exit(5s);

    auto figures = audio_figures(err());
    auto pictures = pictures_shown(err());
    ASSERT_TRUE(figures && pictures) << err();
    expect_pictures_follow_buffers(*pictures, *figures);

    Heard heard =
        compare_recording(dir / "recording.wav", dir / "music" / "ORV.Miravela", figures->writes, 0);
    ASSERT_TRUE(heard.began) << "the recording does not begin with the music's first 0.2 s";
    EXPECT_EQ(heard.missed, 0u) << "frames of the music's start not heard";
    EXPECT_GE(heard.first_gap, 48000u) << "a gap in the first second, before music frame " << heard.first_gap;
    EXPECT_TRUE(heard.faithful) << "the recording departs from the music at frame " << heard.through
                                << ", goes on at " << heard.goes_on_at;
    EXPECT_EQ(heard.skipped, 0u) << "music lost beside a gap";
    // It ends where the writes still in ALSA's buffer at Ctrl-C were dropped.
    EXPECT_GE(heard.through, (figures->writes - 2 - figures->buffer / 960) * 960)
        << "the recording misses part of the play";
}

// The program stops for longer than ALSA's buffer lasts: the device
// recovers from the underrun (counting it when ALSA reports one) and goes on
// with the music where it was, short of what the sound server drops.
TEST_F(IntroSound, PlaysOnAfterAStall)
{
    PulseServer pulse(dir);
    ASSERT_TRUE(pulse.ready()) << read_file(dir / "pulse.err");
    alsa_config(pulse.asoundrc());
    Child recorder = pulse.record(dir / "recording.wav");
    std::this_thread::sleep_for(500ms);
    Child intro = start_intro();
    ASSERT_NE(x_server->wait_for_window(kStartLimit), 0u) << err();
    std::this_thread::sleep_for(4s);
    kill(intro.pid(), SIGSTOP);
    std::this_thread::sleep_for(300ms);
    kill(intro.pid(), SIGCONT);
    std::this_thread::sleep_for(4s);
    intro.signal_group(SIGINT);
    EXPECT_EQ(intro.wait_exit(kExitLimit), std::optional<int>(0)) << err();
    std::this_thread::sleep_for(300ms);
    recorder.signal_group(SIGINT);
    recorder.wait_exit(5s);

    auto figures = audio_figures(err());
    ASSERT_TRUE(figures) << err();
    EXPECT_FALSE(figures->failed);
    Heard heard =
        compare_recording(dir / "recording.wav", dir / "music" / "ORV.Miravela", figures->writes, 960);
    ASSERT_TRUE(heard.began);
    EXPECT_TRUE(heard.faithful) << "the recording departs from the music at frame " << heard.through
                                << ", goes on at " << heard.goes_on_at;
    EXPECT_GE(heard.gaps, 1u) << "the stop was not heard";
    // The device counts it, although the pulse plugin reports no underrun:
    // its buffer ran dry. At most a period of what the server held is lost,
    // and nothing is played twice.
    EXPECT_GE(figures->underruns, 1u) << "the gap was not counted";
    EXPECT_LE(figures->underruns, heard.gaps);
    EXPECT_LT(heard.skipped, 960u);
    EXPECT_GE(heard.through, (figures->writes - 2 - figures->buffer / 960) * 960)
        << "the recording misses part of the play";
}

// With the default PCM on a card that does not exist the intro runs
// silent and says nothing of it, paced by its 20 ms timer, and ends on
// Ctrl-C as well as on closing its window. ALSA's own configuration with
// no such card is where its library prints most.
TEST_F(IntroSound, RunsSilentWithoutASoundDevice)
{
    const struct {
        const char *config;
        bool by_close;
    } cases[] = {{"pcm.!default { type hw card 99 }\n", false}, {"defaults.pcm.card 99\n", true}};
    for (const auto &[config, by_close] : cases) {
        SCOPED_TRACE(std::string(config) + (by_close ? "window closed" : "Ctrl-C"));
        alsa_config(config);
        Child intro = start_intro();
        Window window = x_server->wait_for_window(kStartLimit);
        ASSERT_NE(window, 0u) << err();
        ASSERT_TRUE(x_server->wait_for_new_pictures(window, 2)) << "it does not draw; stderr: " << err();
        std::this_thread::sleep_for(3s);
        ASSERT_TRUE(intro.running()) << err();
        if (by_close)
            x_server->close_window(window);
        else
            intro.signal_group(SIGINT);
        EXPECT_EQ(intro.wait_exit(kExitLimit), std::optional<int>(0)) << err();
        EXPECT_EQ(audio_figures(err()), std::nullopt) << "no device was opened";
        EXPECT_EQ(err().find("ALSA lib"), std::string::npos) << "ALSA's own diagnostics: " << err();
        auto pictures = pictures_shown(err());
        ASSERT_TRUE(pictures) << err();
        // No faster than the timer (a busy machine can only make it slower).
        EXPECT_LE(double(pictures->count), pictures->over / 0.020 + 3)
            << pictures->count << " pictures in " << pictures->over << " s";
    }
}

// The sound device fails for good in the middle of play: the sound server
// dies (ALSA reports an error) or its sink is suspended (ALSA takes no more
// data). The device goes silent on its own clock, the pictures go on in step
// with it, and Ctrl-C still ends the intro normally.
TEST_F(IntroSound, GoesOnSilentlyWhenTheSoundDeviceFails)
{
    for (bool server_dies : {true, false}) {
        SCOPED_TRACE(server_dies ? "server dies" : "sink suspended");
        PulseServer pulse(dir);
        ASSERT_TRUE(pulse.ready());
        alsa_config(pulse.asoundrc());
        Child intro = start_intro();
        const Window window = x_server->wait_for_window(kStartLimit);
        ASSERT_NE(window, 0u) << err();
        std::this_thread::sleep_for(3s);
        if (server_dies)
            pulse.stop();
        else
            pulse.suspend();
        // Longer than the device waits for a PCM that takes nothing.
        std::this_thread::sleep_for(8s);
        ASSERT_TRUE(x_server->wait_for_new_pictures(window, 2)) << "it stopped drawing; stderr: " << err();
        ASSERT_TRUE(intro.running()) << err();
        intro.signal_group(SIGINT);
        EXPECT_EQ(intro.wait_exit(kExitLimit), std::optional<int>(0)) << err();
        auto figures = audio_figures(err());
        auto pictures = pictures_shown(err());
        ASSERT_TRUE(figures && pictures) << err();
        EXPECT_TRUE(figures->failed) << err();
        expect_pictures_follow_buffers(*pictures, *figures);
        // The silent device's clock still paces them: no faster than the
        // buffers would play.
        EXPECT_LE(pictures->in_last_second, 52u) << err();
    }
}

} // namespace
