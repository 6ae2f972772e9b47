// 32-bit x86 without SSE computes in the x87 unit, whose registers hold more
// precision than a double or a float. The tables and steps must come out as
// every other processor computes them, so there the arithmetic that makes
// them is held to double precision, and a single-precision result is rounded
// to its type before it is used (from 53 bits that is the rounding of the
// exact result).
#pragma once

#if defined(__i386__) && !defined(__SSE2_MATH__)
#include <fpu_control.h>
#define ORV_X87_MATH 1
#endif

namespace orv
{

// While one lives, the x87 unit rounds every result to double precision.
class double_precision
{
  public:
#ifdef ORV_X87_MATH
    double_precision()
    {
        _FPU_GETCW(saved_);
        fpu_control_t held = (saved_ & ~_FPU_EXTENDED) | _FPU_DOUBLE;
        _FPU_SETCW(held);
    }
    ~double_precision()
    {
        _FPU_SETCW(saved_);
    }
#else
    double_precision() = default;
#endif
    double_precision(const double_precision &) = delete;
    double_precision &operator=(const double_precision &) = delete;

  private:
#ifdef ORV_X87_MATH
    fpu_control_t saved_;
#endif
};

// x rounded to single precision (stored and read back, on the x87 unit).
inline float single(float x)
{
#ifdef ORV_X87_MATH
    volatile float stored = x;
    return stored;
#else
    return x;
#endif
}

} // namespace orv
