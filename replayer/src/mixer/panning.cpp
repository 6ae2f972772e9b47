// Pan position 0..255 -> left and right gain multipliers for the mixer.
#include <cmath>

#include "float_rounding.h"
#include "orv_mixer.h"

extern "C" {

uint32_t panning_left[256];
uint32_t panning_right[256];

void orv_GenPanningTables(void)
{
    [[maybe_unused]] const orv::double_precision held;
    // The left angle starts at pi/2 as a single-precision constant; the
    // tables depend on that rounding, so it is spelled out.
    double a = 1.5707963705062866;
    double b = 0.0;
    const double step = 3.14159265 / 512;
    for (int i = 0; i < 256; i++) {
        panning_left[i] = static_cast<uint32_t>(255 * std::sin(a));
        panning_right[i] = static_cast<uint32_t>(255 * std::sin(b));
        a += step;
        b += step;
    }
    // The extremes are silenced outright rather than left at the last step.
    panning_left[255] = 0;
    panning_right[0] = 0;
}
}
