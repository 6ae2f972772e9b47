// The real Kelvra in a real X server (Xvfb), started from the repository
// root as a user would, with ALSA pointed at a sound card that does not
// exist so that no test ever plays through a real one. Input comes from
// xdotool (real XTEST events); the window is closed the way a window
// manager does it, with a WM_DELETE_WINDOW message.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

constexpr char kCaption[] = "Kelvra v1.0 - Intro by Vandrel";
constexpr uint32_t kSky = 0x5DA0F7;

std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// One private X server per test, on a display number it picks itself.
class Xserver
{
  public:
    Xserver()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        char ch;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (number.empty())
            return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
    }
    ~Xserver()
    {
        if (display_)
            XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!wait_exit(pid_, 5000ms)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
    }
    Display *display() const { return display_; }
    const std::string &name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display *display_ = nullptr;
};

struct Launch {
    fs::path program = KELVRA_PROGRAM;
    bool sigint_ignored = false; // as a background job of a non-interactive shell gets it
    std::string display;         // empty: the test's X server
};

class Intro : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kelvra-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // No real sound card: the default PCM names one that does not exist.
        std::ofstream(dir / "asound.conf")
            << "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n";
        ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
    }
    void TearDown() override
    {
        if (pid > 0 && !wait_exit(pid, 0ms)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void start(const Launch &how = {})
    {
        pid = fork();
        if (pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGINT, how.sigint_ignored ? SIG_IGN : SIG_DFL);
            if (chdir(KELVRA_SOURCE_DIR) != 0)
                _exit(126);
            const int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            setenv("DISPLAY", how.display.empty() ? x.name().c_str() : how.display.c_str(), 1);
            setenv("HOME", dir.c_str(), 1);
            setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
            // SDL unloads the X11 and GL libraries when it quits, so what they
            // keep until exit shows as leaks of an unknown module that no
            // suppression can name. The program's own shutdown is leak-checked
            // in-process with the dummy driver instead.
            const char *asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            execl(how.program.c_str(), how.program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    // The intro's top-level window, once it shows.
    Window find_window(std::chrono::milliseconds limit = 15000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(x.display(), DefaultRootWindow(x.display()), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; ++i) {
                    char *name = nullptr;
                    if (XFetchName(x.display(), children[i], &name) && name) {
                        if (std::strcmp(name, kCaption) == 0)
                            found = children[i];
                        XFree(name);
                    }
                }
                XFree(children);
            }
            if (found)
                return found;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    // What the window shows, as 0xRRGGBB.
    std::vector<uint32_t> grab(Window w)
    {
        XImage *img = XGetImage(x.display(), w, 0, 0, 640, 480, AllPlanes, ZPixmap);
        std::vector<uint32_t> px;
        if (!img)
            return px;
        for (int y = 0; y < 480; ++y)
            for (int xx = 0; xx < 640; ++xx)
                px.push_back(XGetPixel(img, xx, y) & 0xFFFFFF);
        XDestroyImage(img);
        return px;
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
        const pid_t tool = fork();
        if (tool == 0) {
            setenv("DISPLAY", x.name().c_str(), 1);
            std::vector<char *> argv = {const_cast<char *>("xdotool")};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execvp("xdotool", argv.data());
            _exit(127);
        }
        EXPECT_EQ(wait_exit(tool, 10000ms), 0) << "xdotool " << args.front();
    }

    void close_window(Window w)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(x.display(), "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display(), "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.display(), w, False, NoEventMask, &ev);
        XFlush(x.display());
    }

    bool running() { return !wait_exit(pid, 0ms).has_value(); }
    std::string err() { return read_file(dir / "stderr"); }

    Xserver x;
    fs::path dir;
    pid_t pid = -1;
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

TEST_F(Intro, ShowsItsPictureAndEndsWhenTheWindowIsClosed)
{
    start();
    const Window w = find_window();
    ASSERT_NE(w, 0u) << err();
    std::this_thread::sleep_for(3500ms); // the text starts with a blank line
    const std::vector<uint32_t> px = grab(w);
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
    EXPECT_TRUE(running());

    close_window(w);
    EXPECT_EQ(wait_exit(pid, 10000ms), 0) << err();
    EXPECT_EQ(err(), "");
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
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(running());
    xdotool({"mousedown", "2"});
    EXPECT_EQ(wait_exit(pid, 10000ms), 0) << err();
    xdotool({"mouseup", "2"});
}

TEST_F(Intro, CtrlCEndsItNormally)
{
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGINT ignored at start" : "SIGINT as a terminal delivers it");
        start({KELVRA_PROGRAM, ignored, ""});
        ASSERT_NE(find_window(), 0u) << err();
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(kill(pid, SIGINT), 0);
        EXPECT_EQ(wait_exit(pid, 10000ms), 0) << err();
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

        start({copy / "Kelvra", false, ""});
        const Window w = find_window();
        ASSERT_NE(w, 0u) << err();
        std::this_thread::sleep_for(500ms);
        const std::vector<uint32_t> px = grab(w);
        ASSERT_EQ(px.size(), 640u * 480u);
        EXPECT_EQ(count_not_sky(px, c.x0, c.y0, c.x1, c.y1), 0);
        EXPECT_TRUE(running());
        close_window(w);
        EXPECT_EQ(wait_exit(pid, 10000ms), 0);
        EXPECT_EQ(err(), std::string("Can't load image PROGDIR:gfx/") + c.name + ".bmp");
        fs::remove_all(copy);
    }
}

TEST_F(Intro, WithoutADisplayItExitsWithStatusOne)
{
    start({KELVRA_PROGRAM, false, ":424242"});
    EXPECT_EQ(wait_exit(pid, 10000ms), 1);
    const std::string text = err();
    const size_t at = text.find("Couldn't initialize SDL: ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(text.size(), at + 26) << "a reason follows";
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
