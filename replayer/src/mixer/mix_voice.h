// One voice's share of a mixed stretch: the kernels behind orv_mixchunk.
#pragma once

#include <cstdint>

namespace orv::mix
{

// A voice loop is 640 samples; positions are 16.16 fixed point.
constexpr uint32_t loop_last = 0x27FFFFF;
constexpr uint32_t loop_size = 0x2800000;

// The mixer's working copy of one voice for the length of a call.
struct voice_state {
    const int8_t *src;
    const int8_t *rsrc; // null: no ring modulation
    uint32_t pos;
    uint32_t delta;
    uint32_t rpos;
    uint32_t rdelta;
    int32_t gain_left; // volume times pan multiplier
    int32_t gain_right;
};

// Brings a position back into the loop before it is read.
inline uint32_t wrap(uint32_t pos)
{
    if (pos > loop_last)
        pos -= loop_size;
    // Still outside only after a step longer than the loop, which no output
    // rate that mixes anything produces; never read past the buffer then.
    if (pos > loop_last)
        pos %= loop_size;
    return pos;
}

// Where the next read starts after n samples from a position inside the
// loop: one step past the last read.
inline uint32_t position_after(uint32_t pos, uint32_t delta, uint32_t n)
{
    return static_cast<uint32_t>((pos + uint64_t{n - 1} * delta) % loop_size) + delta;
}

// The kernels, slowest first; every one gives the same samples.
enum class kernel { portable, sse2, avx2 };

// The widest kernel the processor runs, or the limit set below if lower.
kernel widest_kernel();

// Holds the mixer to the kernels up to widest, so that tests and benchmarks
// reach the narrower ones on any processor.
void limit_kernels(kernel widest);

// All kernels add n (at least 1) samples of the voice to left[0..n) and right[0..n) and
// leave its positions where the next read would start (possibly past the
// loop's end, as the mixer writes them back).
void add_voice_scalar(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

// The vector kernels take steps of at most an eighth of the loop, and left
// and right must hold n rounded up to 8. They read a word (SSE2) or four
// bytes (AVX2) at each sample index, so the sources must have three bytes to
// spare past the loop (the voice buffers do).
bool fits_lanes(const voice_state &v);

// Besides, gains within 23 bits, as the 16-bit multiplies split them.
bool fits_sse2(const voice_state &v);
void add_voice_sse2(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

bool cpu_has_avx2();
void add_voice_avx2(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

} // namespace orv::mix
