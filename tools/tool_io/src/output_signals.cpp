// A signal that ends the tool takes the temporary file with it. The
// handler only calls async-signal-safe functions: unlinkat, sigaction, raise.
#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ending_signals.h"
#include "temporary_slot.h"

namespace tool_io
{

namespace
{

volatile sig_atomic_t armed = 0;
// The name in its folder's descriptor, so that it goes wherever the folder
// has been moved to.
int temporary_folder = -1;
char temporary_name[NAME_MAX + 1];
std::atomic<EndingCleanup> cleanup{nullptr};
struct sigaction previous[NSIG];

// Default action "terminate" or "core", as signal(7) lists them; SIGKILL
// cannot be caught. Real-time signals end the process too.
constexpr int fixed_ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Raised by the faulting instruction itself: holding them off is useless.
bool is_fault(int sig)
{
    return sig == SIGILL || sig == SIGTRAP || sig == SIGBUS || sig == SIGFPE || sig == SIGSEGV ||
           sig == SIGSYS;
}

template <typename F> void for_each_ending_signal(F f)
{
    for (int sig : fixed_ending_signals)
        f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        f(sig);
}

void on_ending_signal(int sig, siginfo_t *info, void *)
{
    if (armed)
        unlinkat(temporary_folder, temporary_name, 0);
    armed = 0;
    if (const EndingCleanup c = cleanup.load())
        c();
    // A fault comes back when the instruction runs again, to what was there
    // before (the default, or a sanitizer's report). Anything else is sent
    // again with the default action, which, not held by this handler, ends
    // us now.
    if (is_fault(sig) && info && info->si_code > 0) {
        sigaction(sig, &previous[sig], nullptr);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void catch_ending_signals(int spared)
{
    static bool caught[NSIG] = {};
    for_each_ending_signal([spared](int sig) {
        if (sig == spared || caught[sig])
            return;
        struct sigaction old = {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            return; // nohup and friends asked for it to be ignored
        caught[sig] = true;
        if (sig == SIGXFSZ) {
            signal(SIGXFSZ, SIG_IGN);
            return;
        }
        previous[sig] = old;
        struct sigaction sa = {};
        sa.sa_sigaction = on_ending_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(sig, &sa, nullptr);
    });
}

void set_ending_cleanup(EndingCleanup c)
{
    cleanup.store(c);
}

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t set;
    sigemptyset(&set);
    for_each_ending_signal([&set](int sig) {
        if (!is_fault(sig) && sig != SIGPIPE)
            sigaddset(&set, sig);
    });
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void record_temporary(int folder, const std::string &name)
{
    EndingSignalsHeld held;
    const size_t size = std::min(name.size(), sizeof temporary_name - 1);
    std::memcpy(temporary_name, name.data(), size);
    temporary_name[size] = 0;
    temporary_folder = folder;
    armed = 1;
}

void forget_temporary()
{
    armed = 0;
}

} // namespace tool_io
