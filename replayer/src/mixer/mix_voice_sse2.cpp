// The SSE2 mixing kernel, there on every x86-64 processor and chosen at run
// time on 32-bit x86: eight consecutive output samples of one voice at a
// time, each lane wrapping its own position. The result equals the portable
// kernel's bit for bit.
#include "mix_voice.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstring>
#include <emmintrin.h>

namespace orv::mix
{
namespace
{

// Read positions of four samples, first to first + 3 steps on from a
// position inside the loop; a step of at most loop_size / 8 passes the end once.
ORV_SSE2 __m128i lanes_from(uint32_t pos, uint32_t delta, uint32_t first)
{
    uint32_t at[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t x = pos + (first + k) * delta;
        at[k] = x > loop_last ? x - loop_size : x;
    }
    return _mm_setr_epi32(static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1]),
                          static_cast<int32_t>(at[2]), static_cast<int32_t>(at[3]));
}

// Eight samples on. Positions stay below 2^31, so the signed compare holds.
ORV_SSE2 inline __m128i next_lanes(__m128i lanes, __m128i step8)
{
    const __m128i x = _mm_add_epi32(lanes, step8);
    const __m128i past = _mm_cmpgt_epi32(x, _mm_set1_epi32(static_cast<int32_t>(loop_last)));
    return _mm_sub_epi32(x, _mm_and_si128(past, _mm_set1_epi32(static_cast<int32_t>(loop_size))));
}

// Puts the word at lane K's sample index into 16-bit lane K; a position's
// upper half is its sample index.
template <int K> ORV_SSE2 inline __m128i with_word(__m128i s, const int8_t *src, __m128i lanes)
{
    uint16_t word;
    std::memcpy(&word, src + _mm_extract_epi16(lanes, 2 * (K % 4) + 1), sizeof word);
    return _mm_insert_epi16(s, word, K);
}

// The signed bytes at eight positions as 16-bit lanes: each the low half of
// the word read there, little-endian.
ORV_SSE2 inline __m128i samples_at(const int8_t *src, __m128i lo, __m128i hi)
{
    __m128i s = _mm_setzero_si128();
    s = with_word<0>(s, src, lo);
    s = with_word<1>(s, src, lo);
    s = with_word<2>(s, src, lo);
    s = with_word<3>(s, src, lo);
    s = with_word<4>(s, src, hi);
    s = with_word<5>(s, src, hi);
    s = with_word<6>(s, src, hi);
    s = with_word<7>(s, src, hi);
    return _mm_srai_epi16(_mm_slli_epi16(s, 8), 8);
}

// A gain g as the 16-bit pair (g & 127, g >> 7). Against a sample pair
// (s, s * 128) one multiply-add gives s * g in full.
ORV_SSE2 __m128i gain_pairs(int32_t g)
{
    const uint32_t high = static_cast<uint32_t>(g >> 7) << 16;
    return _mm_set1_epi32(static_cast<int32_t>(high | (static_cast<uint32_t>(g) & 127)));
}

// acc[0..8) += (s * g) >> 7 for the sample pairs of lanes 0-3 and 4-7.
ORV_SSE2 inline void add_scaled(int32_t *acc, __m128i pairs_lo, __m128i pairs_hi, __m128i g)
{
    auto *a = reinterpret_cast<__m128i *>(acc);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_srai_epi32(_mm_madd_epi16(pairs_lo, g), 7)));
    _mm_storeu_si128(a + 1,
                     _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_srai_epi32(_mm_madd_epi16(pairs_hi, g), 7)));
}

template <bool... Rings> struct lane_loop;

template <bool Ring> struct lane_loop<Ring> {
    ORV_SSE2 static void add(const voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        // Local copies of the sources, which the stores to left and right cannot change.
        const int8_t *const src = v.src, *const rsrc = v.rsrc;
        const __m128i gl = gain_pairs(v.gain_left);
        const __m128i gr = gain_pairs(v.gain_right);
        const __m128i step8 = _mm_set1_epi32(static_cast<int32_t>(v.delta * 8));
        const __m128i rstep8 = _mm_set1_epi32(static_cast<int32_t>(v.rdelta * 8));
        __m128i lo = lanes_from(v.pos, v.delta, 0), hi = lanes_from(v.pos, v.delta, 4);
        __m128i rlo = _mm_setzero_si128(), rhi = _mm_setzero_si128();
        if constexpr (Ring) {
            rlo = lanes_from(v.rpos, v.rdelta, 0);
            rhi = lanes_from(v.rpos, v.rdelta, 4);
        }
        for (uint32_t k = 0; k < n; k += 8) {
            __m128i s = samples_at(src, lo, hi);
            if constexpr (Ring) {
                // Products of two bytes fit 16 bits, and so do they shifted back.
                s = _mm_srai_epi16(_mm_mullo_epi16(s, samples_at(rsrc, rlo, rhi)), 7);
                rlo = next_lanes(rlo, rstep8);
                rhi = next_lanes(rhi, rstep8);
            }
            const __m128i s128 = _mm_slli_epi16(s, 7);
            const __m128i pairs_lo = _mm_unpacklo_epi16(s, s128);
            const __m128i pairs_hi = _mm_unpackhi_epi16(s, s128);
            add_scaled(left + k, pairs_lo, pairs_hi, gl);
            add_scaled(right + k, pairs_lo, pairs_hi, gr);
            lo = next_lanes(lo, step8);
            hi = next_lanes(hi, step8);
        }
    }
};

bool fits_16_bit_pairs(int32_t g)
{
    return g >= -(1 << 22) && g < (1 << 22);
}

} // namespace

bool cpu_has_sse2()
{
#ifdef __SSE2__
    return true;
#else
    // Safe even when first asked from a constructor of another file.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
    return has;
#endif
}

bool fits_sse2(const voice_state &v)
{
    return fits_lanes(v) && fits_16_bit_pairs(v.gain_left) && fits_16_bit_pairs(v.gain_right);
}

void add_voice_sse2(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::one(v, n, left, right);
}

} // namespace orv::mix

#else // other processors mix with the portable kernel only

namespace orv::mix
{

bool cpu_has_sse2()
{
    return false;
}
bool fits_sse2(const voice_state &)
{
    return false;
}
void add_voice_sse2(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    add_voice_scalar(v, n, left, right);
}

} // namespace orv::mix

#endif
