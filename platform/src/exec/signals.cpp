// The process's signal word: bits raised by any thread (or by SIGINT) and
// slept on by Wait. An eventfd wakes the sleeper; the word itself is an
// atomic, so raising a signal is safe inside a POSIX signal handler.
#include "exec.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::atomic<uint32_t> pending{0};
std::atomic<uint32_t> allocated{0xFFFFu}; // bits 0..15 belong to the system
int wake_fd = -1;

void raise_bits(uint32_t mask)
{
    pending.fetch_or(mask);
    if (wake_fd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(wake_fd, &one, sizeof one);
        (void)r; // a full counter still wakes the sleeper
    }
}

void on_sigint(int)
{
    int saved = errno;
    raise_bits(SIGBREAKF_CTRL_C);
    errno = saved;
}

// The break signal exists from program start, as on the original system.
struct SignalSetup {
    SignalSetup()
    {
        wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        struct sigaction sa = {};
        sa.sa_handler = on_sigint;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
    }
} setup;

} // namespace

extern "C" void Signal(uint32_t mask)
{
    raise_bits(mask);
}

extern "C" uint32_t Wait(uint32_t mask)
{
    for (;;) {
        uint32_t got = pending.fetch_and(~mask) & mask;
        if (got)
            return got;
        pollfd p = {wake_fd, POLLIN, 0};
        if (poll(&p, 1, -1) > 0) {
            uint64_t count;
            ssize_t r = read(wake_fd, &count, sizeof count);
            (void)r;
        }
    }
}

extern "C" int8_t AllocSignal(void)
{
    uint32_t cur = allocated.load();
    for (;;) {
        if (cur == 0xFFFFFFFFu)
            return -1;
        int bit = __builtin_ctz(~cur);
        if (allocated.compare_exchange_weak(cur, cur | (1u << bit)))
            return static_cast<int8_t>(bit);
    }
}

extern "C" void FreeSignal(int8_t bit)
{
    if (bit < 16 || bit > 31)
        return;
    allocated.fetch_and(~(1u << bit));
    pending.fetch_and(~(1u << bit));
}
