// Gain, saturation and the 16-bit store of the mixed sums.
//
// The vector versions scale in single precision, which is exact here: a sum
// and its product with the gain are whole numbers, exact below 2^24, and the
// product's 16-bit result only depends on it there; beyond, rounding keeps
// magnitude at least 2^24 and the sign, so clamping to +-2^24 saturates alike.
// The clamped product is thus always a whole number, so converting it to an
// integer by rounding or by truncating gives the same.
#include "mix_output.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif
#ifdef ORV_NEON_KERNEL
#include <arm_neon.h>
#endif

namespace orv::mix
{
namespace
{

void store(int8_t *at, int32_t sum, int32_t gain)
{
    const int64_t scaled = (int64_t{gain} * sum) >> 8;
    const int16_t sample = static_cast<int16_t>(std::clamp<int64_t>(scaled, INT16_MIN, INT16_MAX));
    std::memcpy(at, &sample, sizeof sample);
}

void write_scalar(const int32_t *left, const int32_t *right, uint32_t from, uint32_t n, int32_t gain,
                  int8_t *buf1, int8_t *buf2, int32_t bufmod)
{
    for (uint32_t k = from; k < n; ++k) {
        store(buf1 + std::ptrdiff_t{bufmod} * k, left[k], gain);
        store(buf2 + std::ptrdiff_t{bufmod} * k, right[k], gain);
    }
}

#if defined(__x86_64__) || defined(__i386__)

constexpr float clamp_limit = 16777216.0f; // 2^24

ORV_SSE2 inline __m128i scaled_sse2(const int32_t *sums, __m128 gain)
{
    const __m128 x =
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sums))), gain);
    const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-clamp_limit)), _mm_set1_ps(clamp_limit));
    return _mm_srai_epi32(_mm_cvtps_epi32(held), 8);
}

// Four stereo frames per pass; returns how many frames it wrote.
ORV_SSE2 uint32_t write_sse2(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *out)
{
    const __m128 g = _mm_set1_ps(static_cast<float>(gain));
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i l = scaled_sse2(left + k, g);
        const __m128i r = scaled_sse2(right + k, g);
        const __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * k), frames);
    }
    return k;
}

ORV_AVX2 inline __m256i scaled_avx2(const int32_t *sums, __m256 gain)
{
    const __m256 x =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sums))), gain);
    const __m256 held =
        _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-clamp_limit)), _mm256_set1_ps(clamp_limit));
    return _mm256_srai_epi32(_mm256_cvtps_epi32(held), 8);
}

// Eight stereo frames per pass. Unpacking and packing work within 128-bit
// halves, which leaves frames 0-3 in the low half and 4-7 in the high one.
ORV_AVX2 uint32_t write_avx2(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *out)
{
    const __m256 g = _mm256_set1_ps(static_cast<float>(gain));
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i l = scaled_avx2(left + k, g);
        const __m256i r = scaled_avx2(right + k, g);
        const __m256i frames = _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * k), frames);
    }
    return k;
}

#endif

#ifdef __wasm_simd128__

// In 32-bit integers, as WebAssembly's float conversions are slow: a sum
// whose product with the gain reaches magnitude 2^24 saturates, so holding
// the sums to the least such magnitude first changes no result and keeps
// every product within 32 bits.
inline v128_t scaled_simd128(const int32_t *sums, v128_t gain, v128_t held)
{
    const v128_t s = wasm_i32x4_min(wasm_i32x4_max(wasm_v128_load(sums), wasm_i32x4_neg(held)), held);
    return wasm_i32x4_shr(wasm_i32x4_mul(s, gain), 8);
}

// Four stereo frames per pass; returns how many frames it wrote.
uint32_t write_simd128(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *out)
{
    if (gain <= 0) // never from the loaders or the player
        return 0;
    const v128_t g = wasm_i32x4_splat(gain);
    const v128_t held = wasm_i32x4_splat(static_cast<int32_t>(((int64_t{1} << 24) + gain - 1) / gain));
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const v128_t l = scaled_simd128(left + k, g, held);
        const v128_t r = scaled_simd128(right + k, g, held);
        const v128_t frames = wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(l, r, 0, 4, 1, 5),
                                                      wasm_i32x4_shuffle(l, r, 2, 6, 3, 7));
        wasm_v128_store(out + 4 * k, frames);
    }
    return k;
}

#endif

#ifdef ORV_NEON_KERNEL

// In integers: the 64-bit products shifted and saturated to 32 bits, then
// to 16, are the exact results saturated to 16 bits.
ORV_NEON inline int16x4_t scaled_neon(const int32_t *sums, int32x2_t gain)
{
    const int32x4_t s = vld1q_s32(sums);
    return vqmovn_s32(vcombine_s32(vqshrn_n_s64(vmull_s32(vget_low_s32(s), gain), 8),
                                   vqshrn_n_s64(vmull_s32(vget_high_s32(s), gain), 8)));
}

// Four stereo frames per pass, interleaved by the store; returns how many
// frames it wrote.
ORV_NEON uint32_t write_neon(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *out)
{
    const int32x2_t g = vdup_n_s32(gain);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const int16x4x2_t frames = {{scaled_neon(left + k, g), scaled_neon(right + k, g)}};
        vst2_s16(reinterpret_cast<int16_t *>(out + 4 * k), frames);
    }
    return k;
}

#endif

} // namespace

void write_output(const int32_t *left, const int32_t *right, uint32_t n, int32_t gain, int8_t *buf1,
                  int8_t *buf2, int32_t bufmod, kernel widest)
{
    uint32_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (bufmod == 4 && buf2 == buf1 + 2) {
        if (widest >= kernel::avx2)
            done = write_avx2(left, right, n, gain, buf1);
        if (widest >= kernel::sse2)
            done += write_sse2(left + done, right + done, n - done, gain, buf1 + 4 * done);
    }
#elif defined(__wasm_simd128__)
    if (bufmod == 4 && buf2 == buf1 + 2 && widest == kernel::simd128)
        done = write_simd128(left, right, n, gain, buf1);
#elif defined(ORV_NEON_KERNEL)
    if (bufmod == 4 && buf2 == buf1 + 2 && widest == kernel::neon)
        done = write_neon(left, right, n, gain, buf1);
#else
    (void)widest;
#endif
    write_scalar(left, right, done, n, gain, buf1, buf2, bufmod);
}

} // namespace orv::mix
