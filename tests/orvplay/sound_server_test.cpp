// orvplay on ALSA's default PCM through the pulse plugin, against a private
// PulseAudio server that goes away while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "child_process.h"
#include "pulse_server.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Child;
using test_support::PulseServer;

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OrvplaySoundServer, ALostSoundServerIsToldAndEndsThePlay)
{
    char name[] = "/tmp/orvplay_sound_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    {
        PulseServer pulse(dir);
        ASSERT_TRUE(pulse.ready()) << read_file(dir / "pulse.err");
        std::ofstream(dir / ".asoundrc") << pulse.asoundrc();
        Child play({ORVPLAY_PATH, "-q", "--seconds", "6", KELVRA_SOURCE_DIR "/music/ORV.Miravela"},
                   test_support::environment_with({"HOME=" + dir.string()}), dir, dir / "out", dir / "err");
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(play.running()) << read_file(dir / "err");
        pulse.stop();
        // No server to open again: one line, and play stops with status 1
        // (it would otherwise play on in silence and end with 0).
        EXPECT_EQ(play.wait_exit(20s), std::optional<int>(1)) << read_file(dir / "err");
        const std::string err = read_file(dir / "err");
        EXPECT_EQ(err.rfind("orvplay: the sound device default failed: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    fs::remove_all(dir);
}

} // namespace
