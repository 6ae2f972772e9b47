// The hold on the X display, through the X library that SDL itself loads,
// so that the program needs it only where there is an X display.
#include "display.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>

struct DisplayHold {
    void *library;
    void *display;
    int (*close)(void *);
};

extern "C" struct DisplayHold *HoldDisplay(void)
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    void *library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto open = reinterpret_cast<void *(*)(const char *)>(dlsym(library, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(void *)>(dlsym(library, "XCloseDisplay"));
    void *display = open && close ? open(nullptr) : nullptr;
    DisplayHold *hold = display ? new (std::nothrow) DisplayHold{library, display, close} : nullptr;
    if (!hold) {
        if (display)
            close(display);
        dlclose(library);
    }
    return hold;
}

extern "C" void ReleaseDisplay(struct DisplayHold *hold)
{
    if (!hold)
        return;
    hold->close(hold->display);
    dlclose(hold->library);
    delete hold;
}
