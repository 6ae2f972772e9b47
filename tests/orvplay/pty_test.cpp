// The live status line and keys, with orvplay on a pseudo-terminal and the
// ALSA null PCM as sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "fixtures.h"

namespace
{

using namespace std::chrono_literals;
using fixtures::Song;

class Terminal
{
  public:
    explicit Terminal(const std::vector<std::string> &argv)
    {
        winsize ws{};
        ws.ws_col = 200;
        ws.ws_row = 24;
        // The settings a new terminal has, known so that they can be
        // compared with the ones the program leaves behind.
        int m, s;
        if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
            tcgetattr(s, &initial_);
            close(m);
            close(s);
        }
        pid_ = forkpty(&fd_, nullptr, &initial_, &ws);
        if (pid_ == 0) {
            const rlimit no_core = {0, 0}; // SIGQUIT would dump one
            setrlimit(RLIMIT_CORE, &no_core);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Terminal()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            close(fd_);
    }

    const termios &initial() const { return initial_; }
    bool printed(const std::string &text) const { return text_.find(text) != std::string::npos; }
    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (size_t at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1))
            n++;
        return n;
    }
    // Reads until text has been printed more than `times` times.
    bool wait_count(const std::string &text, size_t times, std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (count(text) <= times && std::chrono::steady_clock::now() < end)
            read_some(50);
        return count(text) > times;
    }
    termios settings() const
    {
        termios t{};
        tcgetattr(fd_, &t);
        return t;
    }
    void signal(int sig) { kill(pid_, sig); }

    void type(const std::string &keys)
    {
        ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads until the latest status line matches, or the time is up; returns
    // that line (empty on time-out).
    std::string wait_for(const std::string &pattern, std::chrono::milliseconds limit = 30s)
    {
        const std::regex re(pattern);
        return wait_until([&](const std::string &line) { return std::regex_search(line, re); }, limit);
    }

    template <class Test> std::string wait_until(Test test, std::chrono::milliseconds limit = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            read_some(50);
            const std::string line = latest();
            if (test(line))
                return line;
        }
        return "";
    }

    // The end of everything read and whether the program still runs, for
    // failure messages.
    std::string tail()
    {
        int status = 0;
        const pid_t r = pid_ > 0 ? waitpid(pid_, &status, WNOHANG) : -1;
        std::string state = pid_ <= 0 ? "not started"
                            : r == 0  ? "running"
                                      : "ended with status " + std::to_string(status);
        if (r == pid_)
            exited_ = true;
        return state + ", output: " + (text_.size() > 600 ? text_.substr(text_.size() - 600) : text_);
    }

    std::string latest()
    {
        // A status line is drawn as CR, the text, then "erase to the end".
        const size_t close = text_.rfind("\033[K");
        if (close == std::string::npos)
            return "";
        const size_t open = text_.rfind('\r', close);
        return open == std::string::npos ? "" : text_.substr(open + 1, close - open - 1);
    }

    // The exit status, or -1 if it has not ended within the limit.
    int wait_exit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            read_some(20);
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

  private:
    void read_some(int ms)
    {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            char buf[4096];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                text_.append(buf, static_cast<size_t>(n));
        }
    }

    termios initial_{};
    int fd_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string text_;
};

// The time heard in a status line ("m:ss.cc / ..."), in seconds.
double time_shown(const std::string &line)
{
    // The null PCM takes samples far faster than realtime: hours go by.
    std::smatch m;
    static const std::regex re(R"((?:(\d+):)?(\d+):(\d\d\.\d\d) / )");
    if (!std::regex_search(line, m, re))
        return -1;
    return (m[1].matched ? std::stoi(m[1]) * 3600 : 0) + std::stoi(m[2]) * 60 + std::stod(m[3]);
}

TEST(OrvplayTerminal, StatusLineAdvancesAndKeysAct)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const std::string song = fixtures::write_file(dir, "song.orv", fixtures::bytes(Song{.subsongs = {2}}));
    Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", song});

    const std::string moving = t.wait_for(
        R"(^>> sub 0 of 2 pos 00\d of 3 row \d\d spd 3 [\d:]+\.\d\d / 0:02\.88 \|[ .:=+*#@-]{4}\| Fixture$)");
    ASSERT_NE(moving, "") << t.tail();

    // Later lines show a later time (the null PCM takes samples as fast
    // as they come, so no particular time can be waited for).
    const double first = time_shown(moving);
    EXPECT_NE(t.wait_until([&](const std::string &line) { return time_shown(line) > first; }), "")
        << t.latest();

    t.type(" ");
    const std::string paused = t.wait_for("^PAUSED");
    ASSERT_NE(paused, "") << t.latest();
    // Once the writes under way have played, nothing moves: the time shown
    // settles (on a busy machine that may take a while) and stays.
    double held = time_shown(t.latest()), before = -1;
    for (int look = 0; look < 100 && held != before; ++look) {
        before = held;
        t.wait_for("never drawn", 300ms);
        held = time_shown(t.latest());
    }
    ASSERT_EQ(held, before) << "the time goes on while paused: " << t.latest();
    EXPECT_NE(t.latest().find("PAUSED"), std::string::npos);
    // Seeking, paused, moves the time by 10 s either way.
    auto at = [&](double seconds) {
        return [seconds](const std::string &line) { return std::abs(time_shown(line) - seconds) < 0.005; };
    };
    t.type("\033[C");
    ASSERT_NE(t.wait_until(at(held + 10)), "") << t.latest();
    t.type("b");
    ASSERT_NE(t.wait_until(at(held)), "") << t.latest();
    t.type(" ");
    ASSERT_NE(t.wait_for("^>>"), "");

    t.type("\033[A"); // next subsong: 2 starts at position 2
    ASSERT_NE(t.wait_for(R"(sub 1 of 2 pos 002 of 3 .* / 0:00\.96 )"), "") << t.latest();

    t.type("q");
    EXPECT_EQ(t.wait_exit(30s), 0);
}

TEST(OrvplayTerminal, NextFileKeyMovesOn)
{
    const fixtures::TempDir temp;
    const std::string &dir = temp.path;
    const std::string a = fixtures::write_file(dir, "a.orv", fixtures::bytes(Song{}));
    const std::string b = fixtures::write_file(dir, "b.orv", fixtures::bytes(Song{.positions = 2}));
    Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", a, b});
    ASSERT_NE(t.wait_for(R"(pos \d+ of 3 )"), "");
    EXPECT_TRUE(t.printed("Playing " + a + " (file 1 of 2)\r\n")) << t.tail();
    t.type("n");
    ASSERT_NE(t.wait_for(R"(pos \d+ of 2 )"), "") << t.latest();
    EXPECT_TRUE(t.printed("Playing " + b + " (file 2 of 2)\r\n")) << t.tail();
    t.type("N"); // back to the first
    ASSERT_NE(t.wait_for(R"(pos \d+ of 3 )"), "") << t.latest();
    t.type("n");
    ASSERT_NE(t.wait_for(R"(pos \d+ of 2 )"), "") << t.latest();
    t.type("n"); // past the last file
    EXPECT_EQ(t.wait_exit(30s), 0);
}

TEST(OrvplayTerminal, HelpRestartAndChannelKeys)
{
    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{}));
    Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", song});
    ASSERT_NE(t.wait_for("^>> "), "") << t.tail();
    t.type(" ");
    ASSERT_NE(t.wait_for("^PAUSED"), "");
    t.type("f"); // 10 s in, paused
    ASSERT_NE(t.wait_until([](const std::string &line) { return time_shown(line) >= 10; }), "") << t.latest();
    t.type("r");
    ASSERT_NE(t.wait_until([](const std::string &line) { return time_shown(line) == 0; }), "") << t.latest();
    // Channel keys: a muted channel shows as m in the meters.
    t.type("0");
    ASSERT_NE(t.wait_for(R"(\|m...\| Fixture$)"), "") << t.latest();
    t.type("m03");
    ASSERT_NE(t.wait_for(R"(\|m..m\| Fixture$)"), "") << t.latest();
    t.type("0");
    ASSERT_NE(t.wait_for(R"(\|[^m]..m\| Fixture$)"), "") << t.latest();
    t.type("!");
    ASSERT_NE(t.wait_for(R"(\|[^m]{4}\| Fixture$)"), "") << t.latest();
    t.type("?");
    const std::string help_line = "n, N          next or previous file";
    t.wait_until([&](const std::string &) { return t.printed(help_line); });
    ASSERT_TRUE(t.printed(help_line)) << t.tail();
    t.type("q");
    EXPECT_EQ(t.wait_exit(5s), 0);
}

TEST(OrvplayTerminal, VolumeKeysAndEscape)
{
    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{}));
    // --gain applies live, and the keys go on from it.
    Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", "--gain", "-3", song});
    ASSERT_NE(t.wait_for(R"( vol -3 dB \|)"), "") << t.tail();
    t.type("**");
    ASSERT_NE(t.wait_for(R"( vol -1 dB \|)"), "") << t.latest();
    t.type("*");
    ASSERT_NE(t.wait_for(R"(/ 0:02\.88 \|)"), "") << t.latest(); // 0 dB is not shown
    t.type("/");
    ASSERT_NE(t.wait_for(R"( vol -1 dB \|)"), "") << t.latest();
    // An arrow is not an escape; an escape alone, a moment later, quits.
    t.type("\033[C");
    t.wait_for("never drawn", 300ms);
    ASSERT_EQ(t.wait_exit(200ms), -1) << "an arrow key ended the player";
    t.type("\033");
    EXPECT_EQ(t.wait_exit(5s), 0) << t.tail();
}

TEST(OrvplayTerminal, VolumeKeysStayWithinTheOptionsRange)
{
    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{}));
    Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", "--gain", "-99", song});
    ASSERT_NE(t.wait_for(R"( vol -99 dB \|)"), "") << t.tail();
    t.type("///");
    ASSERT_NE(t.wait_for(R"( vol -100 dB \|)"), "") << t.latest();
    t.wait_for("never drawn", 300ms);
    EXPECT_NE(t.latest().find(" vol -100 dB |"), std::string::npos) << t.latest();
    t.type("q");
    EXPECT_EQ(t.wait_exit(5s), 0) << t.tail();
}

// File names reach a terminal with their control characters as '?', in
// errors, --info and --probe of all three tools.
TEST(OrvplayTerminal, FileNamesCannotDriveTheTerminal)
{
    const fixtures::TempDir temp;
    const std::string evil = fixtures::write_file(temp.path, "e\033[31mvil.orv", fixtures::bytes(Song{}));
    const std::string shown = temp.path + "/e?[31mvil.orv";
    const std::string missing = temp.path + "/\033]0;title\a", missing_shown = temp.path + "/?]0;title?";
    const struct {
        std::vector<std::string> args;
        std::string printed;
    } cases[] = {
        {{ORVPLAY_PATH, "-i", evil}, "File:             " + shown + "\r\n"},
        {{ORVPLAY_PATH, "--probe", evil}, shown + ": ORV module, version 1\r\n"},
        {{ORVPLAY_PATH, "-i", missing}, "orvplay: " + missing_shown + ": No such file or directory\r\n"},
        {{ORVASM_PATH, missing, temp.path + "/out.orv"},
         "orvasm: " + missing_shown + ": No such file or directory\r\n"},
        {{ORVDUMP_PATH, missing}, "orvdump: " + missing_shown + ": No such file or directory\r\n"},
    };
    for (const auto &c : cases) {
        Terminal t(c.args);
        t.wait_exit(30s);
        EXPECT_TRUE(t.printed(c.printed)) << c.args[1] << ": " << t.tail();
        EXPECT_FALSE(t.printed("\033")) << c.args[1] << ": " << t.tail();
    }
}

// Ctrl-Z and fg in a shell with job control: after fg the keys act at
// once again, without Enter, and a paused player shows its line again.
TEST(OrvplayTerminal, KeysActAgainAfterCtrlZAndFg)
{
    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{}));
    Terminal t({"/bin/bash", "--norc", "--noprofile", "-i"});
    t.type("PS1='READY> '\n");
    ASSERT_TRUE(t.wait_count("READY> ", 0)) << t.tail();
    t.type(std::string(ORVPLAY_PATH) + " --device null --repeat -1 " + song + "\n");
    ASSERT_NE(t.wait_for("^>> "), "") << t.tail();
    t.type(" ");
    ASSERT_NE(t.wait_for("^PAUSED"), "") << t.tail();
    for (int round = 0; round < 2; round++) {
        const size_t stops = t.count("Stopped");
        t.type("\x1a");
        ASSERT_TRUE(t.wait_count("Stopped", stops)) << t.tail();
        const size_t lines = t.count("PAUSED");
        t.type("fg\n");
        // Drawn again, though nothing moves while paused.
        ASSERT_TRUE(t.wait_count("PAUSED", lines)) << "no status line after fg: " << t.tail();
    }
    // One key, no Enter: it quits, and the shell asks for the next command.
    const size_t prompts = t.count("READY> ");
    t.type("q");
    EXPECT_TRUE(t.wait_count("READY> ", prompts, 10s)) << "the key did not act after fg: " << t.tail();
    t.type("exit\n");
    EXPECT_EQ(t.wait_exit(10s), 0) << t.tail();
}

TEST(OrvplayTerminal, EverySignalThatEndsThePlayerGivesTheTerminalBack)
{
    const fixtures::TempDir temp;
    const std::string song = fixtures::write_file(temp.path, "song.orv", fixtures::bytes(Song{}));
    // Every catchable signal whose default action ends the program, faults
    // and real-time signals among them.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                          SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT, SIGBUS, SIGRTMIN + 3}) {
        Terminal t({ORVPLAY_PATH, "--device", "null", "--repeat", "-1", song});
        ASSERT_NE(t.wait_for("^>> "), "") << t.tail();
        ASSERT_EQ(t.settings().c_lflag & (ICANON | ECHO), 0u) << "not in single-key mode";
        t.signal(sig);
        // Ended by the signal itself, as a shell expects.
        EXPECT_EQ(t.wait_exit(5s), 128 + sig) << strsignal(sig);
        const termios after = t.settings(), &before = t.initial();
        EXPECT_EQ(after.c_lflag, before.c_lflag) << strsignal(sig);
        EXPECT_EQ(after.c_iflag, before.c_iflag) << strsignal(sig);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]) << strsignal(sig);
    }
}

} // namespace
