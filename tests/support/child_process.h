// A program started by an end-to-end test, in a process group of its own
// and with the signals an interactive shell would give it; killed with its
// group if it is still running when the test lets go of it.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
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
    // Standard input is /dev/null, output and errors go to files. Descriptors
    // that are not close-on-exec (a -displayfd pipe) are inherited.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          const std::filesystem::path &cwd, const std::filesystem::path &out,
          const std::filesystem::path &err)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // As from an interactive shell: SIGINT at its default, nothing blocked.
        sigset_t none, interrupt;
        sigemptyset(&none);
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &interrupt);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    Child(const Child &) = delete;
    Child(Child &&other) noexcept { *this = std::move(other); }
    Child &operator=(Child &&other) noexcept
    {
        std::swap(pid_, other.pid_);
        std::swap(status_, other.status_);
        return *this;
    }
    ~Child()
    {
        if (running()) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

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
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// This process's environment with the overrides set, and without what
// would change the program under test: a preloaded library, SDL's driver.
inline std::vector<std::string> environment_with(const std::vector<std::string> &overrides)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = key == "SDL_VIDEODRIVER" || key == "LD_PRELOAD";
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
    if (pipe(fds) != 0)
        return "";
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
