// The browser has no X server to hold.
#include "display.h"

extern "C" struct DisplayHold *HoldDisplay(void)
{
    return nullptr;
}

extern "C" void ReleaseDisplay(struct DisplayHold *) {}
