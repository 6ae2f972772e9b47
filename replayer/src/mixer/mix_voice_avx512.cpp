// The widest x86 kernel: sixteen consecutive output samples of one voice at
// a time, as the AVX2 kernel does eight. Each lane wraps its own position;
// the result equals the portable kernel's bit for bit.
#include "mix_voice.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined registers for uninitialised
// variables of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Lets the marked functions use these three extensions while the rest of the build keeps its
// baseline. cpu_has_avx512 tests the same three names, so the two lists must change together.
#define ORV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace orv::mix
{
namespace
{

// Takes one loop length off the lanes that passed the end, without a branch. Below loop_size the
// subtraction wraps to a huge unsigned value and the minimum keeps x; from loop_size on the
// difference is smaller, so 0x2810000 becomes 0x10000. Only one length comes off, so x must be
// below twice loop_size.
ORV_AVX512 inline __m512i wrapped(__m512i x)
{
    return _mm512_min_epu32(x, _mm512_sub_epi32(x, _mm512_set1_epi32(loop_size)));
}

// Read positions of sixteen consecutive samples from a position inside the loop.
ORV_AVX512 inline __m512i first_lanes(uint32_t pos, uint32_t delta)
{
    // The last lane is 15 steps on; with steps of at most a sixteenth of the loop it passes the
    // end at most once, which is all wrapped can undo.
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return wrapped(
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(pos)),
                         _mm512_mullo_epi32(steps, _mm512_set1_epi32(static_cast<int32_t>(delta)))));
}

// The signed bytes at the lanes' sample indexes: from 64 bytes read at the
// first where the sixteen lie within them, else gathered.
ORV_AVX512 inline __m512i samples_at(const int8_t *src, __m512i lanes)
{
    const __m512i at = _mm512_srli_epi32(lanes, 16);
    const int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(at));
    const __m512i offsets = _mm512_sub_epi32(at, _mm512_set1_epi32(first));
    __m512i raw;
    // A lane that wrapped lies below the first, and its negative offset has high bits set, so it
    // fails this test too: first index 630 and a lane at 2 give -628, and the gather is taken.
    if (_mm512_test_epi32_mask(offsets, _mm512_set1_epi32(~63)) == 0)
        raw = _mm512_permutexvar_epi8(offsets, _mm512_loadu_si512(src + first));
    else
        raw = _mm512_i32gather_epi32(at, reinterpret_cast<const int *>(src), 1);
    // Drops the three neighbouring bytes and extends the sign of the low one: 0x80 becomes -128.
    return _mm512_srai_epi32(_mm512_slli_epi32(raw, 24), 24);
}

// Only lanes and rlanes change during a call; the rest is set once by lanes_for.
struct lanes_of {
    const int8_t *src, *rsrc;
    __m512i gl, gr, step16, rstep16, lanes, rlanes;
};

template <bool Ring> ORV_AVX512 inline lanes_of lanes_for(const voice_state &v)
{
    // Without ring modulation rlanes is just a filler that next_samples never reads.
    return lanes_of{v.src,
                    v.rsrc,
                    _mm512_set1_epi32(v.gain_left),
                    _mm512_set1_epi32(v.gain_right),
                    _mm512_set1_epi32(static_cast<int32_t>(v.delta * 16)),
                    _mm512_set1_epi32(static_cast<int32_t>(v.rdelta * 16)),
                    first_lanes(v.pos, v.delta),
                    Ring ? first_lanes(v.rpos, v.rdelta) : _mm512_setzero_si512()};
}

template <bool Ring> ORV_AVX512 inline __m512i next_samples(lanes_of &x)
{
    __m512i s = samples_at(x.src, x.lanes);
    x.lanes = wrapped(_mm512_add_epi32(x.lanes, x.step16));
    if constexpr (Ring) {
        // The arithmetic shift rounds down as the portable kernel's does: -1 times 1 gives -1, not
        // 0.
        s = _mm512_srai_epi32(_mm512_mullo_epi32(s, samples_at(x.rsrc, x.rlanes)), 7);
        x.rlanes = wrapped(_mm512_add_epi32(x.rlanes, x.rstep16));
    }
    return s;
}

ORV_AVX512 inline __m512i scaled(__m512i s, __m512i gain)
{
    return _mm512_srai_epi32(_mm512_mullo_epi32(s, gain), 7);
}

template <bool... Rings> struct lane_loop;

template <bool Ring> struct lane_loop<Ring> {
    ORV_AVX512 static void add(const voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        lanes_of a = lanes_for<Ring>(v);
        // The last pass still writes sixteen sums: n = 20 touches 32 entries of left and right.
        for (uint32_t k = 0; k < n; k += 16) {
            const __m512i s = next_samples<Ring>(a);
            _mm512_storeu_si512(left + k, _mm512_add_epi32(_mm512_loadu_si512(left + k), scaled(s, a.gl)));
            _mm512_storeu_si512(right + k, _mm512_add_epi32(_mm512_loadu_si512(right + k), scaled(s, a.gr)));
        }
    }
};

template <bool RingA, bool RingB> struct lane_loop<RingA, RingB> {
    ORV_AVX512 static void add(const voice_state &va, const voice_state &vb, uint32_t n, int32_t *left,
                               int32_t *right)
    {
        lanes_of a = lanes_for<RingA>(va), b = lanes_for<RingB>(vb);
        for (uint32_t k = 0; k < n; k += 16) {
            const __m512i sa = next_samples<RingA>(a), sb = next_samples<RingB>(b);
            // Each voice is shifted before the sums are added, as two separate calls would do. Two
            // products of 64 add 0 each, whereas shifting their total of 128 would add 1.
            _mm512_storeu_si512(
                left + k, _mm512_add_epi32(_mm512_add_epi32(_mm512_loadu_si512(left + k), scaled(sa, a.gl)),
                                           scaled(sb, b.gl)));
            _mm512_storeu_si512(
                right + k, _mm512_add_epi32(_mm512_add_epi32(_mm512_loadu_si512(right + k), scaled(sa, a.gr)),
                                            scaled(sb, b.gr)));
        }
    }
};

} // namespace

bool cpu_has_avx512()
{
    static const bool has =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                   __builtin_cpu_supports("avx512vbmi"));
    return has;
}

// The caller must have checked the processor and fits_lanes16 first, as nothing here does.
void add_voice_avx512(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::one(v, n, left, right);
}

void add_voices_avx512(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::two(a, b, n, left, right);
}

} // namespace orv::mix

#else

namespace orv::mix
{

bool cpu_has_avx512()
{
    return false;
}
void add_voice_avx512(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    // Gives the same samples, so callers need no conditional code of their own.
    add_voice_scalar(v, n, left, right);
}
void add_voices_avx512(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    add_voices_scalar(a, b, n, left, right);
}

} // namespace orv::mix

#endif
