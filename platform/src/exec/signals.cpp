// The process's signal word: bits raised by any thread (or by SIGINT) and
// slept on by Wait. An eventfd wakes the sleeper; the word itself is an
// atomic, so raising a signal is safe inside a POSIX signal handler. Timers
// are file descriptors the sleeper watches beside it.
#include "exec.h"
#include "exec_private.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

std::atomic<uint32_t> pending{0};
std::atomic<uint32_t> allocated{0xFFFFu}; // bits 0..15 belong to the system
int wake_fd = -1;

struct Ticker {
    int fd;
    uint32_t mask;
};
std::mutex tickers_lock;
std::array<Ticker, 16> tickers; // one per signal bit a program may take
size_t ticker_count = 0;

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

bool watch_ticker(int fd, uint32_t mask)
{
    std::lock_guard<std::mutex> guard(tickers_lock);
    if (ticker_count == tickers.size())
        return false;
    tickers[ticker_count++] = {fd, mask};
    return true;
}

void unwatch_ticker(int fd)
{
    std::lock_guard<std::mutex> guard(tickers_lock);
    for (size_t i = 0; i < ticker_count; ++i)
        if (tickers[i].fd == fd) {
            tickers[i] = tickers[--ticker_count];
            return;
        }
}

extern "C" uint32_t Wait(uint32_t mask)
{
    for (;;) {
        uint32_t got = pending.fetch_and(~mask) & mask;
        if (got)
            return got;
        std::array<pollfd, 1 + std::tuple_size_v<decltype(tickers)>> p;
        std::array<uint32_t, p.size()> bits;
        p[0] = {wake_fd, POLLIN, 0};
        size_t n = 1;
        {
            std::lock_guard<std::mutex> guard(tickers_lock);
            for (size_t i = 0; i < ticker_count; ++i, ++n) {
                p[n] = {tickers[i].fd, POLLIN, 0};
                bits[n] = tickers[i].mask;
            }
        }
        if (poll(p.data(), n, -1) <= 0)
            continue;
        uint64_t count;
        if (p[0].revents & POLLIN) {
            ssize_t r = read(wake_fd, &count, sizeof count);
            (void)r;
        }
        for (size_t i = 1; i < n; ++i)
            if ((p[i].revents & POLLIN) && read(p[i].fd, &count, sizeof count) == sizeof count)
                pending.fetch_or(bits[i]); // missed ticks count as one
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
