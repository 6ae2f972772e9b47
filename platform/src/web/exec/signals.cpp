// The process's signal word in the browser: bits raised by the page (a
// finished audio write, a timer, the break) and slept on by Wait, which
// hands the thread back to the browser until one comes.
#include "exec.h"
#include "web_wait.h"

#include <emscripten.h>

namespace
{

uint32_t pending;
uint32_t allocated = 0xFFFFu; // bits 0..15 belong to the system

} // namespace

extern "C" void Signal(uint32_t mask)
{
    pending |= mask;
    kelvra_wake();
}

extern "C" uint32_t Wait(uint32_t mask)
{
    for (;;) {
        const uint32_t got = pending & mask;
        if (got) {
            pending &= ~got;
            return got;
        }
        kelvra_sleep();
    }
}

extern "C" int8_t AllocSignal(void)
{
    if (allocated == 0xFFFFFFFFu)
        return -1;
    const int bit = __builtin_ctz(~allocated);
    allocated |= 1u << bit;
    return static_cast<int8_t>(bit);
}

extern "C" void FreeSignal(int8_t bit)
{
    if (bit < 16 || bit > 31)
        return;
    allocated &= ~(1u << bit);
    pending &= ~(1u << bit);
}

// The page's way to send the break signal (there is no Ctrl-C in a tab).
extern "C" EMSCRIPTEN_KEEPALIVE void kelvra_break(void)
{
    Signal(SIGBREAKF_CTRL_C);
}
