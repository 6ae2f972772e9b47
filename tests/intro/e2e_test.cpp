// The real Kelvra in a real X server (Xvfb), started from the repository
// root as a user would, with ALSA pointed at a sound card that does not
// exist so that no test ever plays through a real one. Input comes from
// xdotool (real XTEST events); the window is closed the way a window
// manager does it, with a WM_DELETE_WINDOW message.
//
// The machine may be busy: every wait is for a condition (a window shown, a
// picture drawn, a process ended) with a generous deadline, and every process
// a test starts is ended and reaped by its owner, also after a failure, and
// dies with the test process should that be killed.
#include "expected_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "child_process.h"
#include "x_server.h"
#include "x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr char kCaption[] = "Kelvra v1.0 - Intro by Vandrel";
constexpr uint32_t kSky = 0x5DA0F7;
constexpr char kNoSoundCard[] = "type hw card 99";

// Deadlines for things that take a fraction of a second on an idle machine;
// with every core busy they may take many seconds.
constexpr auto kStartLimit = 60s; // a server or a window shows
constexpr auto kDrawLimit = 60s;  // a picture shows what it should
constexpr auto kExitLimit = 60s;  // a process ends

std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <typename Condition> bool wait_until(Condition done, Clock::duration limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

using test_support::Child;
using test_support::XServer;

struct Launch {
    fs::path program = KELVRA_PROGRAM;
    bool sigint_ignored = false;    // as a background job of a non-interactive shell gets it
    std::string display{};          // empty: the test's X server
    std::string pcm = kNoSoundCard; // ALSA's default PCM
    std::string render_driver{};    // SDL_RENDER_DRIVER as the user sets it; empty: not set
};

class Intro : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kelvra-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NO_FATAL_FAILURE(start_x());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "Kelvra's stderr: %s\n", err().c_str());
        kelvra = Child();
        x.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void start_x()
    {
        x.reset();
        x.emplace(dir, dir / "xvfb.log", kStartLimit);
        ASSERT_NE(x->display(), nullptr) << "Xvfb did not start: " << read_file(dir / "xvfb.log");
    }

    void start(const Launch &how = {})
    {
        const fs::path config = dir / "asound.conf";
        std::ofstream(config) << "pcm.!default { " << how.pcm << " }\nctl.!default { type hw card 99 }\n";
        const std::string display = how.display.empty() ? x->name() : how.display;
        // A terminal SDL could draw into in characters, as a user's has.
        // SDL unloads the X11 and GL libraries when it quits, so what they
        // keep until exit shows as leaks of an unknown module that no
        // suppression can name. The program's own shutdown is leak-checked
        // in-process with the dummy driver instead.
        const char *asan = getenv("ASAN_OPTIONS");
        std::vector<std::string> set = {"DISPLAY=" + display, "HOME=" + dir.string(),
                                        "ALSA_CONFIG_PATH=" + config.string(), "TERM=xterm",
                                        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
        std::vector<std::string> removed = {"SDL_FRAMEBUFFER_ACCELERATION", "WAYLAND_DISPLAY"};
        if (how.render_driver.empty())
            removed.push_back("SDL_RENDER_DRIVER");
        else
            set.push_back("SDL_RENDER_DRIVER=" + how.render_driver);
        kelvra = Child({how.program.string()}, test_support::environment_with(set, removed),
                       KELVRA_SOURCE_DIR, dir / "stdout", dir / "stderr", how.sigint_ignored);
        ASSERT_TRUE(kelvra.started());
    }

    // The top-level window with the intro's caption that belongs to the
    // intro started last, once it is viewable.
    Window find_window()
    {
        Window found = 0;
        wait_until(
            [&] {
                Display *d = x->display();
                Window root, parent, *children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
                    return false;
                for (unsigned i = 0; i < count && !found; ++i)
                    if (is_kelvra(children[i]))
                        found = children[i];
                if (children)
                    XFree(children);
                return found != 0 || !kelvra.running();
            },
            kStartLimit);
        return found;
    }

    bool is_kelvra(Window w)
    {
        Display *d = x->display();
        char *name = nullptr;
        bool named = false;
        if (XFetchName(d, w, &name) && name) {
            named = std::strcmp(name, kCaption) == 0;
            XFree(name);
        }
        if (!named)
            return false;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data) {
            ours = format == 32 && items == 1 &&
                   static_cast<pid_t>(*reinterpret_cast<long *>(data)) == kelvra.pid();
            XFree(data);
        }
        XWindowAttributes a;
        return ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }

    // What the window shows, as 0xRRGGBB; empty when it cannot be read.
    std::vector<uint32_t> grab(Window w)
    {
        XImage *img = XGetImage(x->display(), w, 0, 0, 640, 480, AllPlanes, ZPixmap);
        std::vector<uint32_t> px;
        if (!img)
            return px;
        px.reserve(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int xx = 0; xx < 640; ++xx)
                px.push_back(XGetPixel(img, xx, y) & 0xFFFFFF);
        XDestroyImage(img);
        return px;
    }

    // The first picture that passes the test, else the last one seen.
    template <typename Test> std::vector<uint32_t> wait_for_picture(Window w, Test good)
    {
        std::vector<uint32_t> px;
        wait_until(
            [&] {
                px = grab(w);
                return px.size() == 640u * 480u && good(px);
            },
            kDrawLimit);
        return px;
    }

    // True once the window has shown n pictures after the one it shows now.
    // Two new pictures prove the intro has taken the events sent before.
    bool wait_for_new_pictures(Window w, int n)
    {
        std::vector<uint32_t> last = grab(w);
        wait_until(
            [&] {
                std::vector<uint32_t> now = grab(w);
                if (!now.empty() && now != last) {
                    last = std::move(now);
                    --n;
                }
                return n == 0 || !kelvra.running();
            },
            kDrawLimit);
        return n == 0;
    }

    // Writes a picture as PPM for a person to look at.
    static void save(const std::vector<uint32_t> &px, const fs::path &path)
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n640 480\n255\n";
        for (uint32_t c : px)
            out << char(c >> 16) << char(c >> 8) << char(c);
    }

    void xdotool(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string display = x->name();
        Child tool(argv, test_support::environment_with({"DISPLAY=" + display}), dir, dir / "xdotool.out",
                   dir / "xdotool.err");
        EXPECT_EQ(tool.wait_exit(kExitLimit), 0)
            << "xdotool " << args.front() << ": " << read_file(dir / "xdotool.err");
    }

    void close_window(Window w) { test_support::close_window(x->display(), w); }

    std::string err() { return read_file(dir / "stderr"); }

    fs::path dir;
    std::optional<XServer> x;
    Child kelvra; // ended before its X server
};

int count_not_sky(const std::vector<uint32_t> &px, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += px[y * 640 + x] != kSky;
    return n;
}

bool greenish(uint32_t c)
{
    return ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) && ((c >> 8) & 0xFF) > (c & 0xFF);
}

// A picture has been drawn: before the first one the window is black.
bool drawn(const std::vector<uint32_t> &px)
{
    return px[5 * 640 + 5] == kSky;
}

bool glyphs_on_the_wave(const std::vector<uint32_t> &px)
{
    return drawn(px) && count_not_sky(px, 0, 170, 640, 400) > 1500;
}

TEST_F(Intro, ShowsItsPictureAndEndsWhenTheWindowIsClosed)
{
    start();
    const Window w = find_window();
    ASSERT_NE(w, 0u) << err();
    // The text starts with a blank line: wait until it has scrolled in.
    const std::vector<uint32_t> px = wait_for_picture(w, glyphs_on_the_wave);
    ASSERT_EQ(px.size(), 640u * 480u);
    save(px, fs::path(KELVRA_SCREENSHOT_DIR) / "kelvra_e2e.ppm");

    EXPECT_EQ(px[5 * 640 + 5], kSky);   // sky in the corner
    EXPECT_EQ(px[160 * 640 + 5], kSky); // and between the logo and the scroller's wave
    int grass = 0;
    for (int y = 420; y < 480; ++y)
        for (int xx = 0; xx < 640; ++xx)
            grass += greenish(px[y * 640 + xx]);
    EXPECT_GT(grass, 640 * 20);                            // a green row along the bottom
    EXPECT_GT(count_not_sky(px, 161, 51, 481, 127), 3000); // the twister
    EXPECT_GT(count_not_sky(px, 0, 170, 640, 400), 1500);  // glyphs on the wave
    EXPECT_TRUE(kelvra.running());

    close_window(w);
    EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
    EXPECT_EQ(err(), "");
}

// Each picture reaches the window unchanged, whichever way SDL presents it:
// the one the intro picks, or OpenGL when the user asks for it.
TEST_F(Intro, WindowShowsExactlyThePicturesItDraws)
{
    for (const char *render_driver : {"", "opengl"}) {
        SCOPED_TRACE(*render_driver ? render_driver : "SDL_RENDER_DRIVER not set");
        start({.render_driver = render_driver});
        const Window w = find_window();
        ASSERT_NE(w, 0u) << err();
        const std::vector<uint32_t> px = wait_for_picture(w, glyphs_on_the_wave);
        ASSERT_EQ(px.size(), 640u * 480u);
        // It is some picture of the run; the nearest one says how it differs.
        int nearest = -1, fewest = 640 * 480 + 1;
        for (int n = 0; n < 10000 && fewest > 0; ++n) {
            const std::vector<uint32_t> expected = expected_intro_picture(n);
            int wrong = 0;
            for (size_t i = 0; i < px.size(); ++i)
                wrong += px[i] != expected[i];
            if (wrong < fewest) {
                fewest = wrong;
                nearest = n;
            }
        }
        EXPECT_EQ(fewest, 0) << "nearest: picture " << nearest;
        close_window(w);
        EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
    }
}

// For 10 s, every picture the window is given. The server reports each one
// the intro puts into the window (a damage report of the whole window); the
// test holds the server while it reads the window, so what it reads is the
// picture of the last report it has, and the reports count the pictures
// since the one read before. A test that falls behind on a busy machine reads
// fewer of them, but each one it reads must be the picture of its place in
// the run: none wrong, none missing, none out of order.
TEST_F(Intro, ShowsEveryPictureInItsPlace)
{
    Display *d = x->display();
    int damage_event = 0, damage_error = 0;
    ASSERT_TRUE(XDamageQueryExtension(d, &damage_event, &damage_error))
        << "the X server has no damage reports";
    start();
    const Window w = find_window();
    ASSERT_NE(w, 0u) << err();
    const Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);

    long place = -1; // of the picture read last, in the run from the start
    int shown = 0, read = 0;
    std::string wrong;
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end && kelvra.running() && wrong.empty()) {
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        if (!XPending(d) && poll(&p, 1, 100) <= 0)
            continue;
        XGrabServer(d);
        XSync(d, False); // every report of a picture put in before the hold is here now
        int since = 0;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != damage_event + XDamageNotify)
                continue;
            const auto &area = reinterpret_cast<XDamageNotifyEvent &>(ev).area;
            since += area.width == 640 && area.height == 480;
        }
        if (since > 0) {
            const std::vector<uint32_t> px = grab(w);
            shown += since;
            ++read;
            if (place < 0 && !drawn(px)) {
                // SDL shows the window's first, black picture of its own.
            } else if (place < 0) { // where the run is when the test comes in
                for (long n = 0; n < 10000 && place < 0; ++n)
                    if (expected_intro_picture(static_cast<int>(n)) == px)
                        place = n;
                if (place < 0)
                    wrong = "the first picture read is none of the run's";
            } else {
                place += since;
                if (expected_intro_picture(static_cast<int>(place)) != px)
                    wrong = "picture " + std::to_string(place) + " is not the run's picture of its place";
            }
            if (!wrong.empty())
                save(px, fs::path(KELVRA_SCREENSHOT_DIR) / "kelvra_wrong_picture.ppm");
        }
        XDamageSubtract(d, damage, 0, 0);
        XUngrabServer(d);
        XFlush(d);
    }
    XDamageDestroy(d, damage);
    EXPECT_EQ(wrong, "") << read << " of " << shown << " pictures read";
    EXPECT_GT(read, 10) << "it hardly drew in 10 s";
    std::printf("%d of the %d pictures shown in 10 s read\n", read, shown);
    close_window(w);
    EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
}

TEST_F(Intro, KeysAndSideButtonsDoNotEndItTheMiddleButtonDoes)
{
    start();
    const Window w = find_window();
    ASSERT_NE(w, 0u) << err();
    xdotool({"mousemove", "320", "240"});
    xdotool({"key", "Escape", "q", "space", "Return", "F10", "alt+F4"});
    xdotool({"click", "1"});
    xdotool({"click", "3"});
    EXPECT_TRUE(wait_for_new_pictures(w, 2)) << "the intro stopped drawing";
    EXPECT_TRUE(kelvra.running());
    xdotool({"mousedown", "2"});
    EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
    xdotool({"mouseup", "2"});
}

TEST_F(Intro, CtrlCEndsItNormally)
{
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGINT ignored at start" : "SIGINT as a terminal delivers it");
        start({.sigint_ignored = ignored});
        const Window w = find_window();
        ASSERT_NE(w, 0u) << err();
        ASSERT_TRUE(wait_for_new_pictures(w, 1));
        ASSERT_EQ(kill(kelvra.pid(), SIGINT), 0);
        EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
    }
}

TEST_F(Intro, MissingImageIsNamedAndTheIntroRunsOn)
{
    struct {
        const char *name;
        int x0, y0, x1, y1; // where the picture then shows only sky
    } cases[] = {
        {"green_grass", 0, 400, 640, 480},
        {"logo_mid", 160, 50, 482, 150},
        {"font2", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the program whose gfx/ lacks one image.
        const fs::path copy = dir / "kelvra";
        fs::create_directories(copy / "gfx");
        for (const auto &image : fs::directory_iterator(fs::path(KELVRA_PROGRAM).parent_path() / "gfx"))
            if (image.path().stem() != c.name && image.path().extension() == ".bmp")
                fs::copy_file(image.path(), copy / "gfx" / image.path().filename(),
                              fs::copy_options::overwrite_existing);
        fs::remove(copy / "gfx" / (std::string(c.name) + ".bmp"));
        fs::copy_file(KELVRA_PROGRAM, copy / "Kelvra", fs::copy_options::overwrite_existing);

        start({.program = copy / "Kelvra"});
        const Window w = find_window();
        ASSERT_NE(w, 0u) << err();
        ASSERT_TRUE(wait_for_new_pictures(w, 1));
        const std::vector<uint32_t> px = wait_for_picture(w, drawn);
        ASSERT_EQ(px.size(), 640u * 480u);
        EXPECT_EQ(count_not_sky(px, c.x0, c.y0, c.x1, c.y1), 0);
        EXPECT_TRUE(kelvra.running());
        close_window(w);
        EXPECT_EQ(kelvra.wait_exit(kExitLimit), 0);
        EXPECT_EQ(err(), std::string("Can't load image PROGDIR:gfx/") + c.name + ".bmp");
        fs::remove_all(copy);
    }
}

TEST_F(Intro, WithoutADisplayItExitsWithStatusOne)
{
    start({.display = ":424242"});
    EXPECT_EQ(kelvra.wait_exit(kExitLimit), 1);
    const std::string text = err();
    const size_t at = text.find("Couldn't initialize SDL: ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(text.size(), at + 26) << "a reason follows";
    EXPECT_EQ(text.back(), '\n');
}

// A user whose display dies expects the intro to end, not to burn a core:
// Xlib ends it with status 1, silent or with the music playing (to a PCM
// that takes whatever it is given).
TEST_F(Intro, EndsWhenItsDisplayGoesAway)
{
    for (const char *pcm : {kNoSoundCard, "type null"}) {
        SCOPED_TRACE(pcm);
        ASSERT_NO_FATAL_FAILURE(start_x());
        start({.pcm = pcm});
        const Window w = find_window();
        ASSERT_NE(w, 0u) << err();
        ASSERT_TRUE(wait_for_new_pictures(w, 1));
        x->stop();
        EXPECT_EQ(kelvra.wait_exit(kExitLimit), 1);
    }
}

} // namespace
