// A periodic timer as a timerfd that Wait watches beside its own wake-up:
// the sleeper's thread takes each tick itself, so a tick costs one wake-up
// and no thread of its own. A tick raises the timer's signal bit; ticks do
// not pile up, so a sleeper that falls behind wakes once, not in a burst.
#include "exec.h"
#include "exec_private.h"

#include <new>
#include <sys/timerfd.h>
#include <unistd.h>

struct Timer {
    uint32_t mask = 0;
    int fd = -1;
};

extern "C" struct Timer *CreateTimer(uint32_t period_us)
{
    if (period_us == 0)
        return nullptr;
    const int8_t bit = AllocSignal();
    if (bit < 0)
        return nullptr;
    Timer *t = new (std::nothrow) Timer;
    const int fd = t ? timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK) : -1;
    const timespec period = {static_cast<time_t>(period_us / 1000000),
                             static_cast<long>(period_us % 1000000) * 1000};
    const itimerspec every = {period, period};
    if (fd < 0 || timerfd_settime(fd, 0, &every, nullptr) < 0 || !watch_ticker(fd, 1u << bit)) {
        if (fd >= 0)
            close(fd);
        delete t;
        FreeSignal(bit);
        return nullptr;
    }
    t->mask = 1u << bit;
    t->fd = fd;
    return t;
}

extern "C" uint32_t TimerSignal(const struct Timer *timer)
{
    return timer ? timer->mask : 0;
}

extern "C" void DeleteTimer(struct Timer *timer)
{
    if (!timer)
        return;
    unwatch_ticker(timer->fd);
    close(timer->fd);
    FreeSignal(static_cast<int8_t>(__builtin_ctz(timer->mask))); // also drops a last pending tick
    delete timer;
}
