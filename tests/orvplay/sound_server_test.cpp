// orvplay on ALSA's default PCM through the pulse plugin, against a private
// PulseAudio server that goes away while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "pulse_server.h"

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Child;
using test_support::PulseServer;

// A file that cannot be opened gives an empty string, so this can be used in a failure message
// before the program has written anything.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relays a unix socket to the sound server's, one connection pair per
// client, until told to drop them all: to the client that is the server
// going away, and a new connection then finds a server again, as after a
// restart.
class DroppingProxy
{
  public:
    // The socket listens before the constructor returns, so a client started afterwards can
    // connect even if the thread has not run yet. A failed step leaves -1 in its descriptors,
    // which ready() reports.
    DroppingProxy(const fs::path &socket, const fs::path &upstream) : upstream_(upstream)
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = unix_address(socket);
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0) {
            ::close(listener_);
            listener_ = -1;
        }
        if (pipe2(wake_, O_CLOEXEC) != 0)
            wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    // The thread is joined before the descriptors are closed, because run() polls them until it
    // has read the 'q'.
    ~DroppingProxy()
    {
        command('q');
        thread_.join();
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool ready() const { return listener_ >= 0 && wake_[0] >= 0; }
    void drop_all() { command('d'); }
    int drops() const { return drops_; }

  private:
    // sun_path is a fixed array, and snprintf cuts what does not fit, so the path with its closing
    // zero has to be shorter than that array.
    static sockaddr_un unix_address(const fs::path &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        return address;
    }
    // Sends one byte through the pipe, which wakes the poll in run(). It does not wait for the
    // thread to act, so drop_all() can return while the connections are still open.
    void command(char c)
    {
        if (wake_[1] >= 0 && write(wake_[1], &c, 1) != 1)
            return;
    }
    void run()
    {
        // Used by the relay thread alone, so it needs no lock. Other threads ask for changes
        // through the pipe.
        std::vector<std::pair<int, int>> pairs; // client, server
        auto close_all = [&] {
            for (const auto &[a, b] : pairs) {
                ::close(a);
                ::close(b);
            }
            pairs.clear();
        };
        for (;;) {
            // Built anew each round to match pairs: entry 0 is the pipe, 1 the listener, then two
            // entries a pair, client first. Entries 2 and 3 belong to pair 0, entries 4 and 5 to
            // pair 1.
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto &[a, b] : pairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 1000) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char c = 0;
                if (read(wake_[0], &c, 1) != 1 || c == 'q')
                    break;
                close_all();
                drops_++;
                // The entries of fds now name closed descriptors, so they must not be looked at;
                // the next round builds a new list. The listener stays open, which lets the client
                // connect again.
                continue;
            }
            if (fds[1].revents & POLLIN) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address = unix_address(upstream_);
                // A pair is kept if both ends are connected. Otherwise whichever end was opened is
                // closed, and the client sees its connection end.
                if (client >= 0 && server >= 0 &&
                    connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    pairs.emplace_back(client, server);
                } else {
                    for (const int fd : {client, server})
                        if (fd >= 0)
                            ::close(fd);
                }
                continue;
            }
            for (size_t i = 2; i < fds.size(); i++) {
                // poll reports POLLHUP and POLLERR without being asked for them. They are let
                // through so that the read below finds the end or the error and the pair is
                // closed.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Reverses the layout of fds: for entry 5, (5 - 2) / 2 = 1, so it is the server
                // end of pair 1.
                const auto &pair = pairs[(i - 2) / 2];
                const int from = fds[i].fd, to = from == pair.first ? pair.second : pair.first;
                char buf[65536];
                const ssize_t n = read(from, buf, sizeof buf);
                // A peer gone must not end the test by SIGPIPE.
                if (n <= 0 || send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                    ::close(pair.first);
                    ::close(pair.second);
                    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>((i - 2) / 2));
                    // After the erase later pairs have moved down by one and no longer match their
                    // entries in fds. Leaving the loop loses nothing, since poll reports unread
                    // data again in the next round.
                    break;
                }
            }
        }
        close_all();
    }

    fs::path upstream_;
    int listener_ = -1;
    // The read end, polled by the thread, then the write end used by command().
    int wake_[2] = {-1, -1};
    std::atomic<int> drops_{0};
    std::thread thread_;
};

// The connection lost while the server still runs: the device fails, is
// opened again, and play goes on to its normal end.
TEST(OrvplaySoundServer, ADeviceThatOpensAgainPlaysOn)
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it has chosen over
    // the X's.
    char name[] = "/tmp/orvplay_sound_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    {
        // The inner block ends the player, then the proxy, then the server, in reverse order of
        // declaration, before the folder with their sockets and logs is removed.
        PulseServer pulse(dir);
        ASSERT_TRUE(pulse.ready()) << read_file(dir / "pulse.err");
        DroppingProxy proxy(dir / "proxy.socket", dir / "pulse.socket");
        ASSERT_TRUE(proxy.ready());
        // ALSA reads .asoundrc from the home folder, which is this one for the player, and the "!"
        // replaces the existing default. The unnamed stream is closed at the end of the statement,
        // so the file is complete before the player starts.
        std::ofstream(dir / ".asoundrc")
            << "pcm.!default { type pulse server \"unix:" << (dir / "proxy.socket").string() << "\" }\n";
        Child play({ORVPLAY_PATH, "-q", "--seconds", "4", KELVRA_SOURCE_DIR "/music/ORV.Miravela"},
                   test_support::environment_with({"HOME=" + dir.string()}), dir, dir / "out", dir / "err");
        // The drop comes about 1.5 s into 4 s of play, so there is music left to play after the
        // device is opened again.
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(play.running()) << read_file(dir / "err");
        proxy.drop_all();
        EXPECT_EQ(play.wait_exit(30s), std::optional<int>(0)) << read_file(dir / "err");
        const std::string err = read_file(dir / "err");
        // rfind with position 0 can match at the start alone, so this asks whether the text begins
        // with the message. With the single newline counted below, the loss is told in one line
        // and nothing else is printed.
        EXPECT_EQ(err.rfind("orvplay: the sound device default failed (", 0), 0u) << err;
        EXPECT_NE(err.find(") and was opened again\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    fs::remove_all(dir);
}

// Here the player is connected to the server without the proxy, and the server itself is stopped,
// so opening the device again has to fail.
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
        // Stopped about 2 s into 6 s of play. The check that follows makes sure that the player
        // had not already ended for another reason, which would make the status below meaningless.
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
