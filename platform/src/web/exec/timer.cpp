// A periodic timer on the browser's interval timer: it raises its signal
// bit once per period. Raised bits do not pile up, so a sleeper that falls
// behind wakes once.
#include "exec.h"

#include <emscripten.h>
#include <new>

extern "C" {
int kelvra_timer_start(uint32_t period_us, struct Timer *timer);
void kelvra_timer_stop(int id);
}

struct Timer {
    uint32_t mask = 0;
    int id = 0;
};

extern "C" EMSCRIPTEN_KEEPALIVE void kelvra_timer_fired(struct Timer *timer)
{
    Signal(timer->mask);
}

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
    t->id = kelvra_timer_start(period_us, t);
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
    kelvra_timer_stop(timer->id);
    FreeSignal(static_cast<int8_t>(__builtin_ctz(timer->mask))); // also drops a last pending tick
    delete timer;
}
