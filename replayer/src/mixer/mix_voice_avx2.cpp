// The wide mixing kernel: eight consecutive output samples of one voice at a
// time. Each lane wraps its own position, so no run boundaries are needed;
// the result equals the portable kernel's bit for bit.
#include "mix_voice.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define ORV_AVX2 __attribute__((target("avx2")))

namespace orv::mix
{
namespace
{

// Read positions of eight consecutive samples from a position inside the loop.
ORV_AVX2 inline __m256i first_lanes(uint32_t pos, uint32_t delta)
{
    const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(pos)),
                                       _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                          _mm256_set1_epi32(static_cast<int32_t>(delta))));
    return _mm256_min_epu32(x, _mm256_sub_epi32(x, _mm256_set1_epi32(loop_size)));
}

// Eight samples on; a step of at most loop_size / 8 passes the end at most once.
ORV_AVX2 inline __m256i next_lanes(__m256i lanes, __m256i step8)
{
    const __m256i x = _mm256_add_epi32(lanes, step8);
    return _mm256_min_epu32(x, _mm256_sub_epi32(x, _mm256_set1_epi32(loop_size)));
}

// The signed bytes at the lanes' sample indexes. Mostly the eight lie within
// 16 bytes from the first, and a shuffle of those is much faster than a
// gather; only each lane's low byte is kept, so its other three may be any.
ORV_AVX2 inline __m256i samples_at(const int8_t *src, __m256i lanes)
{
    const __m256i at = _mm256_srli_epi32(lanes, 16);
    const int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(at));
    const __m256i offsets = _mm256_sub_epi32(at, _mm256_set1_epi32(first));
    __m256i raw;
    if (_mm256_testz_si256(offsets, _mm256_set1_epi32(~15))) {
        const __m128i near = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + first));
        raw = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(near), offsets);
    } else {
        raw = _mm256_i32gather_epi32(reinterpret_cast<const int *>(src), at, 1);
    }
    return _mm256_srai_epi32(_mm256_slli_epi32(raw, 24), 24);
}

template <bool Ring> ORV_AVX2 void add_lanes(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    // Copies the outputs cannot alias.
    const int8_t *const src = v.src, *const rsrc = v.rsrc;
    const __m256i gl = _mm256_set1_epi32(v.gain_left);
    const __m256i gr = _mm256_set1_epi32(v.gain_right);
    const __m256i step8 = _mm256_set1_epi32(static_cast<int32_t>(v.delta * 8));
    const __m256i rstep8 = _mm256_set1_epi32(static_cast<int32_t>(v.rdelta * 8));
    __m256i lanes = first_lanes(v.pos, v.delta);
    __m256i rlanes = Ring ? first_lanes(v.rpos, v.rdelta) : _mm256_setzero_si256();
    for (uint32_t k = 0; k < n; k += 8) {
        __m256i s = samples_at(src, lanes);
        if constexpr (Ring) {
            s = _mm256_srai_epi32(_mm256_mullo_epi32(s, samples_at(rsrc, rlanes)), 7);
            rlanes = next_lanes(rlanes, rstep8);
        }
        auto *l = reinterpret_cast<__m256i *>(left + k);
        auto *r = reinterpret_cast<__m256i *>(right + k);
        _mm256_storeu_si256(
            l, _mm256_add_epi32(_mm256_loadu_si256(l), _mm256_srai_epi32(_mm256_mullo_epi32(s, gl), 7)));
        _mm256_storeu_si256(
            r, _mm256_add_epi32(_mm256_loadu_si256(r), _mm256_srai_epi32(_mm256_mullo_epi32(s, gr), 7)));
        lanes = next_lanes(lanes, step8);
    }
}

} // namespace

bool cpu_has_avx2()
{
    // Safe even when first asked from a constructor of another file.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

void add_voice_avx2(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    v.pos = wrap(v.pos);
    if (v.rsrc) {
        v.rpos = wrap(v.rpos);
        add_lanes<true>(v, n, left, right);
        v.rpos = position_after(v.rpos, v.rdelta, n);
    } else {
        add_lanes<false>(v, n, left, right);
    }
    v.pos = position_after(v.pos, v.delta, n);
}

} // namespace orv::mix

#else // other processors mix with the portable kernel only

namespace orv::mix
{

bool cpu_has_avx2()
{
    return false;
}
void add_voice_avx2(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    add_voice_scalar(v, n, left, right);
}

} // namespace orv::mix

#endif
