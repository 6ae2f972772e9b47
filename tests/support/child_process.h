// A program started by an end-to-end test, in a process group of its own
// and with the signals an interactive shell would give it; killed with its
// group if it is still running when the test lets go of it, and by the
// kernel when the test process dies.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test_support
{

class Child
{
  public:
    Child() = default;
    // Standard input is /dev/null, output and errors go to files (the same
    // one when they are one path). Descriptors that are not close-on-exec (a
    // -displayfd pipe) are inherited. SIGINT is at its default unless
    // ignored, as a background job of a non-interactive shell has it. The
    // child dies with the test process, should that be killed.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          const std::filesystem::path &cwd, const std::filesystem::path &out,
          const std::filesystem::path &err, bool sigint_ignored = false)
    {
        // Everything the child needs is made before the fork: between fork
        // and exec it may only make system calls.
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        const bool one_file = out == err;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ > 0)
            setpgid(pid_, pid_); // as the child does: its group exists before either goes on
        if (pid_ != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, sigint_ignored ? SIG_IGN : SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = one_file ? dup(o) : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(cwd.c_str()) != 0 || in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
            dup2(e, 2) < 0)
            _exit(126);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    Child(const Child &) = delete;
    Child(Child &&other) noexcept { *this = std::move(other); }
    Child &operator=(Child &&other) noexcept
    {
        std::swap(pid_, other.pid_);
        std::swap(status_, other.status_);
        return *this;
    }
    ~Child() { end(SIGKILL, std::chrono::milliseconds(0)); }

    bool started() const { return pid_ > 0; }
    bool running()
    {
        if (pid_ <= 0 || status_ != -1)
            return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_)
            return false;
        status_ = -1;
        return true;
    }
    // The exit status; nothing when it has not ended in time or died of a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running() || !WIFEXITED(status_))
            return std::nullopt;
        return WEXITSTATUS(status_);
    }
    // To the program alone, or to its whole group as a terminal's Ctrl-C.
    void signal(int sig) const
    {
        if (pid_ > 0)
            kill(pid_, sig);
    }
    void signal_group(int sig)
    {
        if (running())
            kill(-pid_, sig);
    }
    // Sends sig to its group and, after the grace time, SIGKILL; reaped
    // either way.
    void end(int sig, std::chrono::milliseconds grace)
    {
        if (!running())
            return;
        kill(-pid_, sig);
        wait_exit(grace);
        if (running()) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// This process's environment with the overrides set, and without what
// would change the program under test: a preloaded library, SDL's driver,
// and the variables named in removed.
inline std::vector<std::string> environment_with(const std::vector<std::string> &overrides,
                                                 const std::vector<std::string> &removed = {})
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = key == "SDL_VIDEODRIVER" || key == "LD_PRELOAD";
        for (const auto &r : removed)
            replaced = replaced || r == key;
        for (const auto &o : overrides)
            replaced = replaced || o.substr(0, o.find('=')) == key;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Starts Xvfb on a display number it picks itself and returns the display's
// name, or "" when no number came within 20 s.
inline std::string start_xvfb(Child &server, const std::vector<std::string> &env,
                              const std::filesystem::path &cwd, const std::filesystem::path &err)
{
    int fds[2];
    // The read end stays ours alone.
    if (pipe(fds) != 0)
        return "";
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    server = Child(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"}, env,
        cwd, "/dev/null", err);
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

} // namespace test_support
