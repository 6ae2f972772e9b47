// A signal that ends the tool takes the temporary file with it. The
// handler only calls async-signal-safe functions: unlink, sigaction, raise.
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "output_file.h"
#include "temporary_slot.h"

namespace tool_io
{

namespace
{

volatile sig_atomic_t armed = 0;
char temporary_path[PATH_MAX];

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

void on_ending_signal(int sig)
{
    if (armed)
        unlink(temporary_path);
    armed = 0;
    // The handler was installed to run once, so the default action is back
    // and the signal is not held while it runs: this ends the process.
    raise(sig);
}

} // namespace

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void remove_temporary_on_signals()
{
    for (int sig : ending_signals) {
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // nohup and friends asked for it to be ignored
        struct sigaction sa = {};
        sa.sa_handler = on_ending_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &sa, nullptr);
    }
}

int create_temporary(const std::string &target, std::string &temp)
{
    const size_t slash = target.find_last_of('/');
    temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    if (temp.size() >= sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    EndingSignalsHeld held;
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
        std::memcpy(temporary_path, temp.c_str(), temp.size() + 1);
        armed = 1;
    }
    return fd;
}

void forget_temporary()
{
    armed = 0;
}

} // namespace tool_io
