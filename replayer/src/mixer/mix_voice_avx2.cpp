// The wide mixing kernel: eight consecutive output samples of one voice at a
// time. Each lane wraps its own position, so no run boundaries are needed;
// the result equals the portable kernel's bit for bit.
#include "mix_voice.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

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

// One voice's read positions and gains while it is mixed.
struct lanes_of {
    const int8_t *src, *rsrc;
    __m256i gl, gr, step8, rstep8, lanes, rlanes;
};

template <bool Ring> ORV_AVX2 inline lanes_of lanes_for(const voice_state &v)
{
    return lanes_of{v.src,
                    v.rsrc,
                    _mm256_set1_epi32(v.gain_left),
                    _mm256_set1_epi32(v.gain_right),
                    _mm256_set1_epi32(static_cast<int32_t>(v.delta * 8)),
                    _mm256_set1_epi32(static_cast<int32_t>(v.rdelta * 8)),
                    first_lanes(v.pos, v.delta),
                    Ring ? first_lanes(v.rpos, v.rdelta) : _mm256_setzero_si256()};
}

// The voice's next eight samples, ring-modulated where it rings.
template <bool Ring> ORV_AVX2 inline __m256i next_samples(lanes_of &x)
{
    __m256i s = samples_at(x.src, x.lanes);
    x.lanes = next_lanes(x.lanes, x.step8);
    if constexpr (Ring) {
        s = _mm256_srai_epi32(_mm256_mullo_epi32(s, samples_at(x.rsrc, x.rlanes)), 7);
        x.rlanes = next_lanes(x.rlanes, x.rstep8);
    }
    return s;
}

ORV_AVX2 inline __m256i scaled(__m256i s, __m256i gain)
{
    return _mm256_srai_epi32(_mm256_mullo_epi32(s, gain), 7);
}

template <bool... Rings> struct lane_loop;

template <bool Ring> struct lane_loop<Ring> {
    ORV_AVX2 static void add(const voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        lanes_of a = lanes_for<Ring>(v);
        for (uint32_t k = 0; k < n; k += 8) {
            const __m256i s = next_samples<Ring>(a);
            auto *l = reinterpret_cast<__m256i *>(left + k);
            auto *r = reinterpret_cast<__m256i *>(right + k);
            _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), scaled(s, a.gl)));
            _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), scaled(s, a.gr)));
        }
    }
};

template <bool RingA, bool RingB> struct lane_loop<RingA, RingB> {
    ORV_AVX2 static void add(const voice_state &va, const voice_state &vb, uint32_t n, int32_t *left,
                             int32_t *right)
    {
        lanes_of a = lanes_for<RingA>(va), b = lanes_for<RingB>(vb);
        for (uint32_t k = 0; k < n; k += 8) {
            const __m256i sa = next_samples<RingA>(a), sb = next_samples<RingB>(b);
            auto *l = reinterpret_cast<__m256i *>(left + k);
            auto *r = reinterpret_cast<__m256i *>(right + k);
            _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(l), scaled(sa, a.gl)),
                                                    scaled(sb, b.gl)));
            _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(r), scaled(sa, a.gr)),
                                                    scaled(sb, b.gr)));
        }
    }
};

} // namespace

bool cpu_has_avx2()
{
    // Safe even when first asked from a constructor of another file.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

void add_voice_avx2(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::one(v, n, left, right);
}

void add_voices_avx2(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::two(a, b, n, left, right);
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
void add_voices_avx2(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    add_voices_scalar(a, b, n, left, right);
}

} // namespace orv::mix

#endif
