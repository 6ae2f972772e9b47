// A periodic timer on its own thread: it raises its signal bit once per
// period on the monotonic clock. Raised bits do not pile up, so a sleeper
// that falls behind wakes once, not in a burst.
#include "exec.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct Timer {
    uint32_t mask = 0;
    std::chrono::microseconds period{0};
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

namespace
{

void tick(Timer *t)
{
    using clock = std::chrono::steady_clock;
    auto next = clock::now() + t->period;
    std::unique_lock<std::mutex> guard(t->lock);
    while (!t->wake.wait_until(guard, next, [t] { return t->stop; })) {
        Signal(t->mask);
        next += t->period;
        // After a long stall (a suspended process) keep the rhythm from now on
        // instead of firing the missed periods back to back.
        const auto now = clock::now();
        if (now > next)
            next = now + t->period;
    }
}

} // namespace

extern "C" struct Timer *CreateTimer(uint32_t period_us)
{
    if (period_us == 0)
        return nullptr;
    const int8_t bit = AllocSignal();
    if (bit < 0)
        return nullptr;
    Timer *t = new (std::nothrow) Timer;
    if (!t) {
        FreeSignal(bit);
        return nullptr;
    }
    t->mask = 1u << bit;
    t->period = std::chrono::microseconds(period_us);
    try {
        t->thread = std::thread(tick, t);
    } catch (const std::system_error &) {
        delete t;
        FreeSignal(bit);
        return nullptr;
    }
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
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        timer->stop = true;
    }
    timer->wake.notify_one();
    timer->thread.join();
    FreeSignal(static_cast<int8_t>(__builtin_ctz(timer->mask))); // also drops a last pending tick
    delete timer;
}
