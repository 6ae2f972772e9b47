// The real Kelvra under valgrind, once for each way it can start and end:
// when it has exited, every block it took is released, save what the system
// libraries keep by design (system_libraries.supp names those, and why).
// Each run has an X server of its own and an ALSA configuration of its own,
// so no run reaches a real display or sound card.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

#include "x_server.h"
#include "x_window.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kCaption[] = "Kelvra v1.0 - Intro by Vandrel";
constexpr int kLeakStatus = 99;               // valgrind's status when it found an error or a leak
constexpr uintmax_t kPlayedBytes = 10 * 3840; // ten buffers of the music
// Valgrind runs the program some twenty times slower, and CI runs many
// tests at once.
constexpr auto kPatience = 90s;

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uintmax_t size_of(const fs::path &path)
{
    std::error_code missing;
    const uintmax_t size = fs::file_size(path, missing);
    return missing ? 0 : size;
}

// One entry of valgrind's report, a memory error or a loss record, with the
// stack it names.
struct Entry {
    std::string text;
    std::vector<std::string> frames;
    bool loss_record() const { return text.find(" in loss record ") != std::string::npos; }
};

std::vector<Entry> entries(const std::string &report)
{
    std::vector<Entry> found;
    Entry entry;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const bool blank = line.find_first_not_of(' ', line.find("== ") + 2) == std::string::npos;
        if (blank) {
            if (!entry.frames.empty())
                found.push_back(entry);
            entry = {};
            continue;
        }
        entry.text += line + "\n";
        if (line.find(" at 0x") != std::string::npos || line.find(" by 0x") != std::string::npos)
            entry.frames.push_back(line);
    }
    if (!entry.frames.empty())
        found.push_back(entry);
    return found;
}

// The memory errors and the blocks lost (not merely still held).
std::string errors_and_losses(const std::vector<Entry> &report)
{
    std::string text;
    for (const Entry &e : report)
        if (!e.loss_record() || e.text.find("definitely lost") != std::string::npos ||
            e.text.find("indirectly lost") != std::string::npos)
            text += e.text + "\n";
    return text;
}

// The blocks still held at exit that our code took: allocated by it
// directly, or made by one of SDL's calls that hand the caller a surface to
// free. Held through a pointer in one of our globals such a block counts as
// reachable, not lost, yet it was never released.
std::string held_by_us(const std::vector<Entry> &report)
{
    const std::string ours = std::string("(") + KELVRA_SOURCE_DIR + "/";
    auto allocates = [](const std::string &frame) {
        return frame.find("/vgpreload_memcheck") != std::string::npos ||
               frame.find("/libstdc++.so") != std::string::npos ||
               frame.find("(/usr/include/") != std::string::npos; // the standard library, inlined
    };
    auto makes_surface = [](const std::string &frame) {
        for (const char *maker :
             {": SDL_CreateRGBSurface", ": SDL_ConvertSurface", ": SDL_DisplayFormat", ": SDL_LoadBMP_RW"})
            if (frame.find(maker) != std::string::npos)
                return true;
        return false;
    };
    std::string text;
    for (const Entry &e : report) {
        if (!e.loss_record())
            continue;
        for (size_t i = 0; i < e.frames.size(); ++i) {
            if (e.frames[i].find(ours) == std::string::npos)
                continue;
            if (i == 0 || allocates(e.frames[i - 1]) || makes_surface(e.frames[i - 1]))
                text += e.text + "\n";
            break;
        }
    }
    return text;
}

using test_support::Child;

// Xvfb on a display number it picks itself, and the intro's window on it.
class XServer : public test_support::XServer
{
  public:
    explicit XServer(const fs::path &dir) : test_support::XServer(dir, dir / "xvfb.txt") {}

    // The intro's window once it shows, or 0 when the program ends first.
    Window wait_for_window(Child &program)
    {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (program.running() && std::chrono::steady_clock::now() < until) {
            if (const Window w = test_support::find_window(display(), DefaultRootWindow(display()), kCaption))
                return w;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

    void close_window(Window w) { test_support::close_window(display(), w); }
};

enum class Sound {
    Missing, // the default PCM names a card that does not exist: the silent path
    File,    // the default PCM writes into a file through ALSA's null device
};
enum class End { ByItself, Interrupt, CloseWindow };

struct Case {
    const char *name;
    Sound sound;
    bool music;                // music/ in the folder it starts from
    const char *missing_image; // removed from the gfx/ beside the program
    bool display;              // false: DISPLAY names a server that is not there
    bool opengl;               // the user asks for OpenGL (through Mesa here) to present the pictures
    End end;
    int status;
    const char *says; // on stdout or stderr
};

const Case kCases[] = {
    {"NoDisplay", Sound::File, true, nullptr, false, false, End::ByItself, 1, "Couldn't initialize SDL: "},
    {"NoSoundDevice", Sound::Missing, true, nullptr, true, false, End::Interrupt, 0, ""},
    {"SoundDevice", Sound::File, true, nullptr, true, false, End::Interrupt, 0, ""},
    {"MissingModule", Sound::File, false, nullptr, true, false, End::Interrupt, 0,
     "Unable to find 'music/ORV.Miravela'"},
    {"MissingGrass", Sound::File, true, "green_grass", true, false, End::CloseWindow, 0,
     "Can't load image PROGDIR:gfx/green_grass.bmp"},
    {"MissingLogo", Sound::File, true, "logo_mid", true, false, End::CloseWindow, 0,
     "Can't load image PROGDIR:gfx/logo_mid.bmp"},
    {"MissingFont", Sound::File, true, "font2", true, false, End::CloseWindow, 0,
     "Can't load image PROGDIR:gfx/font2.bmp"},
    {"WindowClosed", Sound::File, true, nullptr, true, false, End::CloseWindow, 0, ""},
    {"WindowClosedOpenGL", Sound::File, true, nullptr, true, true, End::CloseWindow, 0, ""},
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class IntroLeaks : public ::testing::TestWithParam<Case>
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/kelvra-leaks-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        x.emplace(dir);
        ASSERT_NE(x->display(), nullptr) << "Xvfb did not start: " << read_file(dir / "xvfb.txt");
    }
    void TearDown() override
    {
        x.reset();
        if (HasFailure())
            std::fprintf(stderr, "files of the run kept in %s\n", dir.c_str());
        else
            fs::remove_all(dir);
    }

    // The program to run: the built one, or a copy beside a gfx/ that lacks
    // one image.
    fs::path program(const Case &c)
    {
        const fs::path built = KELVRA_PROGRAM;
        if (!c.missing_image)
            return built;
        const fs::path copy = dir / "program";
        fs::create_directories(copy / "gfx");
        for (const auto &image : fs::directory_iterator(built.parent_path() / "gfx"))
            if (image.path().extension() == ".bmp" && image.path().stem() != c.missing_image)
                fs::copy_file(image.path(), copy / "gfx" / image.path().filename());
        fs::copy_file(built, copy / "Kelvra");
        return copy / "Kelvra";
    }

    // The folder it starts from, with or without the music.
    fs::path start_folder(const Case &c)
    {
        const fs::path start = dir / "start";
        fs::create_directories(start);
        if (c.music) {
            fs::create_directories(start / "music");
            fs::copy_file(fs::path(KELVRA_SOURCE_DIR) / "music" / "ORV.Miravela",
                          start / "music" / "ORV.Miravela");
        }
        return start;
    }

    // ALSA reads only this file: no user's or system's sound card is in reach.
    fs::path alsa_config(const Case &c)
    {
        const fs::path conf = dir / "asound.conf";
        std::ofstream out(conf);
        if (c.sound == Sound::File)
            out << "pcm.!default { type file slave.pcm { type null } file \""
                << (dir / "capture.raw").string() << "\" format \"raw\" }\n";
        else
            out << "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n";
        return conf;
    }

    std::vector<std::string> environment(const Case &c)
    {
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + dir.string(),
            "XDG_RUNTIME_DIR=" + dir.string(), // no Wayland compositor's socket
            "DISPLAY=" + (c.display ? x->name() : std::string(":424242")),
            "ALSA_CONFIG_PATH=" + alsa_config(c).string(),
            // No session or system bus: SDL's D-Bus calls fail at once, and
            // no bus daemon is started for the run.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(),
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(),
        };
        if (c.opengl)
            env.push_back("SDL_RENDER_DRIVER=opengl");
        return env;
    }

    // Some frames of its loop: a second's worth, and with the music playing
    // until ten buffers of it are written (drawing with OpenGL under
    // valgrind is slow).
    void let_it_run(Child &intro, const Case &c)
    {
        std::this_thread::sleep_for(1s);
        if (c.sound != Sound::File || !c.music)
            return;
        const fs::path capture = dir / "capture.raw";
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (intro.running() && size_of(capture) < kPlayedBytes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        ASSERT_GE(size_of(capture), kPlayedBytes) << "the music did not play";
    }

    std::vector<std::string> valgrind(const fs::path &program)
    {
        return {VALGRIND, "--leak-check=full", "--show-leak-kinds=all",
                "--errors-for-leak-kinds=definite,indirect",
                "--error-exitcode=" + std::to_string(kLeakStatus),
                // SDL unloads the X11 and GL libraries it opened before the
                // leak check; their symbols are still needed to name them.
                "--keep-debuginfo=yes", "--suppressions=" SUPPRESSIONS, "--child-silent-after-fork=yes",
                "--num-callers=40",
                "--fullpath-after=", // whole source paths tell our code from the libraries'
                "--log-file=" + (dir / "valgrind.txt").string(), program.string()};
    }

    fs::path dir;
    std::optional<XServer> x;
};

TEST_P(IntroLeaks, ReleasesAllItTook)
{
    const Case &c = GetParam();
    Child intro(valgrind(program(c)), environment(c), start_folder(c), dir / "out.txt", dir / "err.txt");
    ASSERT_TRUE(intro.started());
    auto says = [&] { return read_file(dir / "out.txt") + read_file(dir / "err.txt"); };

    if (c.end != End::ByItself) {
        const Window w = x->wait_for_window(intro);
        ASSERT_NE(w, 0u) << "no window; it says: " << says();
        ASSERT_NO_FATAL_FAILURE(let_it_run(intro, c));
        ASSERT_TRUE(intro.running()) << says();
        if (c.end == End::Interrupt)
            intro.signal(SIGINT);
        else
            x->close_window(w);
    }
    const std::optional<int> status = intro.wait_exit(kPatience);
    const std::string report = read_file(dir / "valgrind.txt");
    ASSERT_TRUE(status.has_value()) << "it did not exit; it says: " << says();
    const std::vector<Entry> found = entries(report);
    EXPECT_EQ(*status, c.status) << "valgrind found:\n" << errors_and_losses(found);
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos);
    ASSERT_NE(report.find(std::string("(") + KELVRA_SOURCE_DIR + "/"), std::string::npos)
        << "valgrind names no line of our code: built without debug information?";
    const std::string held = held_by_us(found);
    EXPECT_TRUE(held.empty()) << "still held at exit:\n" << held;
    EXPECT_NE(says().find(c.says), std::string::npos) << says();
}

INSTANTIATE_TEST_SUITE_P(Runs, IntroLeaks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
