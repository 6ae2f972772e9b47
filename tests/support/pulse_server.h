// A private PulseAudio server for end-to-end tests of what plays through
// ALSA's pulse plugin.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace test_support
{

// A PulseAudio server with one null sink, "kelvra", on a socket of its own.
class PulseServer
{
  public:
    // Waits up to start_limit for the server to take clients.
    explicit PulseServer(const std::filesystem::path &dir,
                         std::chrono::milliseconds start_limit = std::chrono::seconds(60))
        : socket_(dir / "pulse.socket")
    {
        std::filesystem::create_directories(dir / "pulse-run");
        env_ = environment_with({"HOME=" + dir.string(), "XDG_RUNTIME_DIR=" + (dir / "pulse-run").string(),
                                 "PULSE_RUNTIME_PATH=" + (dir / "pulse-run").string(),
                                 "PULSE_SERVER=unix:" + socket_.string()});
        daemon_ = Child({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "-L",
                         // Without rewinds the monitor hears every sample the
                         // sink plays, from a stream's very first one.
                         "module-null-sink sink_name=kelvra rate=48000 format=s16le channels=2 norewinds=1",
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string()},
                        env_, dir, dir / "pulse.out", dir / "pulse.err");
        const auto until = std::chrono::steady_clock::now() + start_limit;
        while (!ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PulseServer() { stop(); }

    bool ready()
    {
        if (!std::filesystem::exists(socket_))
            return false;
        Child info({"pactl", "info"}, env_, "/", "/dev/null", "/dev/null");
        return info.wait_exit(std::chrono::seconds(5)) == 0;
    }
    void stop()
    {
        daemon_.signal_group(SIGKILL);
        daemon_.wait_exit(std::chrono::seconds(5));
    }
    void suspend()
    {
        Child pactl({"pactl", "suspend-sink", "kelvra", "1"}, env_, "/", "/dev/null", "/dev/null");
        pactl.wait_exit(std::chrono::seconds(5));
    }
    // ALSA's default PCM through the pulse plugin to this server.
    std::string asoundrc() const
    {
        return "pcm.!default { type pulse server \"unix:" + socket_.string() + "\" }\n" +
               "ctl.!default { type pulse server \"unix:" + socket_.string() + "\" }\n";
    }
    Child record(const std::filesystem::path &to) const
    {
        return Child({"parec", "-d", "kelvra.monitor", "--raw", "--format=s16le", "--rate=48000",
                      "--channels=2", "--latency-msec=20", "--file-format=wav", to.string()},
                     env_, "/", "/dev/null", to.string() + ".err");
    }

  private:
    std::filesystem::path socket_;
    std::vector<std::string> env_;
    Child daemon_;
};

} // namespace test_support
