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

// The kernels, slowest first; every one gives the same samples. simd128 is
// WebAssembly's, neon ARM's, the others x86's. A processor has the portable
// kernel and some of its own family's.
enum class kernel { portable, simd128, neon, sse2, avx2, avx512 };

#if defined(__x86_64__) || defined(__i386__)
// Functions compiled for SSE2 and AVX2 beside the build's baseline (32-bit
// x86's has neither).
#define ORV_SSE2 __attribute__((target("sse2")))
#define ORV_AVX2 __attribute__((target("avx2")))
#endif

// 64-bit ARM always has NEON; 32-bit ARM with a floating-point unit may, and
// its functions are compiled for NEON beside the baseline.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ &&                                                             \
    (defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP)))
#define ORV_NEON_KERNEL 1
#ifdef __arm__
#define ORV_NEON __attribute__((target("fpu=neon")))
#else
#define ORV_NEON
#endif
#endif

// A lane kernel reads from positions inside the loop ...
inline void enter_loop(voice_state &v)
{
    v.pos = wrap(v.pos);
    if (v.rsrc)
        v.rpos = wrap(v.rpos);
}

// ... and leaves them where the next read of n samples on starts.
inline void leave_after(voice_state &v, uint32_t n)
{
    v.pos = position_after(v.pos, v.delta, n);
    if (v.rsrc)
        v.rpos = position_after(v.rpos, v.rdelta, n);
}

// The entries of a vector kernel whose lane loops Loop<Ring>::add (one
// voice) and Loop<RingA, RingB>::add (two) are made for each kind of voice:
// with or without ring modulation.
template <template <bool...> class Loop> struct lane_kernel {
    static void one(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        enter_loop(v);
        (v.rsrc ? Loop<true>::add : Loop<false>::add)(v, n, left, right);
        leave_after(v, n);
    }

    static void two(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
    {
        using pair = void (*)(const voice_state &, const voice_state &, uint32_t, int32_t *, int32_t *);
        constexpr pair pairs[2][2] = {{Loop<false, false>::add, Loop<false, true>::add},
                                      {Loop<true, false>::add, Loop<true, true>::add}};
        enter_loop(a);
        enter_loop(b);
        pairs[a.rsrc != nullptr][b.rsrc != nullptr](a, b, n, left, right);
        leave_after(a, n);
        leave_after(b, n);
    }
};

// The widest kernel the processor runs, or the limit set below if lower.
kernel widest_kernel();

// Whether the processor runs the kernel, whatever the limit.
bool processor_has(kernel k);

// Holds the mixer to the kernels up to widest, so that tests and benchmarks
// reach the narrower ones on any processor.
void limit_kernels(kernel widest);

// All kernels add n (at least 1) samples of the voice to left[0..n) and right[0..n) and
// leave its positions where the next read would start (possibly past the
// loop's end, as the mixer writes them back).
void add_voice_scalar(voice_state &v, uint32_t n, int32_t *left, int32_t *right);
// Both voices with the portable kernel, where a pairing kernel is not built.
void add_voices_scalar(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right);

// The vector kernels take steps of at most an eighth of the loop, and left
// and right must hold n rounded up to 8. They read a word (SSE2) or four
// bytes (AVX2) at each sample index, or the 16 bytes from the first of
// eight, so the sources must have 15 bytes to spare past the loop (the voice
// buffers do).
bool fits_lanes(const voice_state &v);

// Besides, gains within 23 bits, as the 16-bit multiplies split them.
bool fits_sse2(const voice_state &v);
void add_voice_sse2(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

bool cpu_has_sse2();
bool cpu_has_avx2();
void add_voice_avx2(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

bool cpu_has_neon();
void add_voice_neon(voice_state &v, uint32_t n, int32_t *left, int32_t *right);
// Sixteen lanes: steps of at most a sixteenth of the loop, left and right
// holding n rounded up to 16, and 64 bytes readable from every sample index
// (the voice buffers have them).
bool fits_lanes16(const voice_state &v);
bool cpu_has_avx512();
void add_voice_avx512(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

// The WebAssembly SIMD kernel, with no limit on the gains.
void add_voice_simd128(voice_state &v, uint32_t n, int32_t *left, int32_t *right);

// Two voices at a time, as add_voice_* on a then b: one read and write of the
// sums serves both. Null where the kernel has no such form.
using add_voice_fn = void (*)(voice_state &, uint32_t, int32_t *, int32_t *);
using add_pair_fn = void (*)(voice_state &, voice_state &, uint32_t, int32_t *, int32_t *);
void add_voices_avx2(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right);
void add_voices_neon(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right);
void add_voices_avx512(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right);
void add_voices_simd128(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right);
add_pair_fn pair_form(add_voice_fn one);

} // namespace orv::mix
