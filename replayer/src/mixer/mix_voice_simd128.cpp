// The WebAssembly SIMD kernel: eight consecutive output samples of one voice
// at a time in two halves of four lanes, each lane wrapping its own
// position. The result equals the portable kernel's bit for bit.
#include "mix_voice.h"

#ifdef __wasm_simd128__

#include <wasm_simd128.h>

namespace orv::mix
{
namespace
{

// Read positions of four samples, first to first + 3 steps on from a
// position inside the loop; a step of at most loop_size / 8 passes the end once.
v128_t lanes_from(uint32_t pos, uint32_t delta, uint32_t first)
{
    const v128_t x = wasm_i32x4_add(wasm_i32x4_splat(static_cast<int32_t>(pos)),
                                    wasm_i32x4_mul(wasm_i32x4_make(first, first + 1, first + 2, first + 3),
                                                   wasm_i32x4_splat(static_cast<int32_t>(delta))));
    return wasm_u32x4_min(x, wasm_i32x4_sub(x, wasm_i32x4_splat(loop_size)));
}

inline v128_t next_lanes(v128_t lanes, v128_t step8)
{
    const v128_t x = wasm_i32x4_add(lanes, step8);
    return wasm_u32x4_min(x, wasm_i32x4_sub(x, wasm_i32x4_splat(loop_size)));
}

// The signed bytes at eight positions as 16-bit lanes. Mostly the eight lie
// within 16 bytes from the first: one load and a swizzle of those. Else each
// is read on its own.
inline v128_t samples_at(const int8_t *src, v128_t lo, v128_t hi)
{
    const v128_t at_lo = wasm_u32x4_shr(lo, 16), at_hi = wasm_u32x4_shr(hi, 16);
    const uint32_t first = wasm_u32x4_extract_lane(at_lo, 0);
    // Without a wrap the indexes rise, so the last is the farthest; a wrap
    // before it leaves it below the first, far off as unsigned.
    if (wasm_u32x4_extract_lane(at_hi, 3) - first < 16) {
        const v128_t from = wasm_i32x4_splat(static_cast<int32_t>(first));
        const v128_t off_lo = wasm_i32x4_sub(at_lo, from), off_hi = wasm_i32x4_sub(at_hi, from);
        // Offsets below 16 narrow to bytes unchanged.
        const v128_t picks =
            wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(off_lo, off_hi), wasm_i16x8_splat(0));
        return wasm_i16x8_extend_low_i8x16(wasm_i8x16_swizzle(wasm_v128_load(src + first), picks));
    }
    return wasm_i16x8_make(src[wasm_u32x4_extract_lane(at_lo, 0)], src[wasm_u32x4_extract_lane(at_lo, 1)],
                           src[wasm_u32x4_extract_lane(at_lo, 2)], src[wasm_u32x4_extract_lane(at_lo, 3)],
                           src[wasm_u32x4_extract_lane(at_hi, 0)], src[wasm_u32x4_extract_lane(at_hi, 1)],
                           src[wasm_u32x4_extract_lane(at_hi, 2)], src[wasm_u32x4_extract_lane(at_hi, 3)]);
}

// One voice's read positions and gains while it is mixed.
struct lanes_of {
    const int8_t *src, *rsrc;
    v128_t gl, gr, step8, rstep8, lo, hi, rlo, rhi;
};

template <bool Ring> inline lanes_of lanes_for(const voice_state &v)
{
    const v128_t none = wasm_i32x4_splat(0);
    return lanes_of{v.src,
                    v.rsrc,
                    wasm_i32x4_splat(v.gain_left),
                    wasm_i32x4_splat(v.gain_right),
                    wasm_i32x4_splat(static_cast<int32_t>(v.delta * 8)),
                    wasm_i32x4_splat(static_cast<int32_t>(v.rdelta * 8)),
                    lanes_from(v.pos, v.delta, 0),
                    lanes_from(v.pos, v.delta, 4),
                    Ring ? lanes_from(v.rpos, v.rdelta, 0) : none,
                    Ring ? lanes_from(v.rpos, v.rdelta, 4) : none};
}

// The voice's next eight samples as 16-bit lanes, ring-modulated where it rings.
template <bool Ring> inline v128_t next_samples(lanes_of &x)
{
    v128_t s = samples_at(x.src, x.lo, x.hi);
    x.lo = next_lanes(x.lo, x.step8);
    x.hi = next_lanes(x.hi, x.step8);
    if constexpr (Ring) {
        // Products of two bytes fit 16 bits, and so do they shifted back.
        s = wasm_i16x8_shr(wasm_i16x8_mul(s, samples_at(x.rsrc, x.rlo, x.rhi)), 7);
        x.rlo = next_lanes(x.rlo, x.rstep8);
        x.rhi = next_lanes(x.rhi, x.rstep8);
    }
    return s;
}

// The sums' eight lanes, and what a voice adds to them.
struct eight {
    v128_t lo, hi;
};

inline eight load8(const int32_t *at)
{
    return {wasm_v128_load(at), wasm_v128_load(at + 4)};
}

inline void store8(int32_t *at, eight x)
{
    wasm_v128_store(at, x.lo);
    wasm_v128_store(at + 4, x.hi);
}

inline eight plus_scaled(eight sum, v128_t s, v128_t gain)
{
    const v128_t lo = wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_extend_low_i16x8(s), gain), 7);
    const v128_t hi = wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_extend_high_i16x8(s), gain), 7);
    return {wasm_i32x4_add(sum.lo, lo), wasm_i32x4_add(sum.hi, hi)};
}

template <bool... Rings> struct lane_loop;

template <bool Ring> struct lane_loop<Ring> {
    static void add(const voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        lanes_of a = lanes_for<Ring>(v);
        for (uint32_t k = 0; k < n; k += 8) {
            const v128_t s = next_samples<Ring>(a);
            store8(left + k, plus_scaled(load8(left + k), s, a.gl));
            store8(right + k, plus_scaled(load8(right + k), s, a.gr));
        }
    }
};

template <bool RingA, bool RingB> struct lane_loop<RingA, RingB> {
    static void add(const voice_state &va, const voice_state &vb, uint32_t n, int32_t *left, int32_t *right)
    {
        lanes_of a = lanes_for<RingA>(va), b = lanes_for<RingB>(vb);
        for (uint32_t k = 0; k < n; k += 8) {
            const v128_t sa = next_samples<RingA>(a), sb = next_samples<RingB>(b);
            store8(left + k, plus_scaled(plus_scaled(load8(left + k), sa, a.gl), sb, b.gl));
            store8(right + k, plus_scaled(plus_scaled(load8(right + k), sa, a.gr), sb, b.gr));
        }
    }
};

} // namespace

void add_voice_simd128(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::one(v, n, left, right);
}

void add_voices_simd128(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::two(a, b, n, left, right);
}

} // namespace orv::mix

#else // elsewhere the portable kernel stands in

namespace orv::mix
{

void add_voice_simd128(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    add_voice_scalar(v, n, left, right);
}
void add_voices_simd128(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    add_voices_scalar(a, b, n, left, right);
}

} // namespace orv::mix

#endif
