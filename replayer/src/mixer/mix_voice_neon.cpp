// The NEON mixing kernel of ARM processors: eight consecutive output samples
// of one voice at a time in two halves of four lanes, each lane wrapping its
// own position, as the WebAssembly kernel does. Always there on 64-bit ARM;
// 32-bit ARM chooses it where the processor has NEON. The result equals the
// portable kernel's bit for bit.
#include "mix_voice.h"

#ifdef ORV_NEON_KERNEL

#include <arm_neon.h>
#ifdef __arm__
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace orv::mix
{
namespace
{

// Read positions of four samples, first to first + 3 steps on from a
// position inside the loop; a step of at most loop_size / 8 passes the end once.
ORV_NEON uint32x4_t lanes_from(uint32_t pos, uint32_t delta, uint32_t first)
{
    const uint32_t steps[4] = {first, first + 1, first + 2, first + 3};
    const uint32x4_t x = vmlaq_n_u32(vdupq_n_u32(pos), vld1q_u32(steps), delta);
    return vminq_u32(x, vsubq_u32(x, vdupq_n_u32(loop_size)));
}

ORV_NEON inline uint32x4_t next_lanes(uint32x4_t lanes, uint32x4_t step8)
{
    const uint32x4_t x = vaddq_u32(lanes, step8);
    return vminq_u32(x, vsubq_u32(x, vdupq_n_u32(loop_size)));
}

// The eight bytes of near picked by offsets below 16.
ORV_NEON inline int8x8_t pick16(int8x16_t near, uint8x8_t offsets)
{
#ifdef __aarch64__
    return vqtbl1_s8(near, offsets);
#else
    const int8x8x2_t halves = {{vget_low_s8(near), vget_high_s8(near)}};
    return vtbl2_s8(halves, vreinterpret_s8_u8(offsets));
#endif
}

// The signed bytes at eight positions as 16-bit lanes. Mostly the eight lie
// within 16 bytes from the first: one load and a table lookup of those. Else
// each is read on its own.
ORV_NEON inline int16x8_t samples_at(const int8_t *src, uint32x4_t lo, uint32x4_t hi)
{
    // A position's sample index is its upper half: the odd 16-bit lanes.
    const uint16x8_t at = vuzpq_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi)).val[1];
    const uint16_t first = vgetq_lane_u16(at, 0);
    const uint16x8_t offsets = vsubq_u16(at, vdupq_n_u16(first));
    // Without a wrap the indexes rise, so the last is the farthest; a wrap
    // before it leaves it below the first, far off as unsigned.
    if (vgetq_lane_u16(offsets, 7) < 16)
        return vmovl_s8(pick16(vld1q_s8(src + first), vmovn_u16(offsets)));
    uint16_t index[8];
    vst1q_u16(index, at);
    int8_t bytes[8];
    for (int k = 0; k < 8; ++k)
        bytes[k] = src[index[k]];
    return vmovl_s8(vld1_s8(bytes));
}

// One voice's read positions and gains while it is mixed.
struct lanes_of {
    const int8_t *src, *rsrc;
    int32x4_t gl, gr;
    uint32x4_t step8, rstep8, lo, hi, rlo, rhi;
};

template <bool Ring> ORV_NEON inline lanes_of lanes_for(const voice_state &v)
{
    const uint32x4_t none = vdupq_n_u32(0);
    return lanes_of{v.src,
                    v.rsrc,
                    vdupq_n_s32(v.gain_left),
                    vdupq_n_s32(v.gain_right),
                    vdupq_n_u32(v.delta * 8),
                    vdupq_n_u32(v.rdelta * 8),
                    lanes_from(v.pos, v.delta, 0),
                    lanes_from(v.pos, v.delta, 4),
                    Ring ? lanes_from(v.rpos, v.rdelta, 0) : none,
                    Ring ? lanes_from(v.rpos, v.rdelta, 4) : none};
}

// The voice's next eight samples as 16-bit lanes, ring-modulated where it rings.
template <bool Ring> ORV_NEON inline int16x8_t next_samples(lanes_of &x)
{
    int16x8_t s = samples_at(x.src, x.lo, x.hi);
    x.lo = next_lanes(x.lo, x.step8);
    x.hi = next_lanes(x.hi, x.step8);
    if constexpr (Ring) {
        // Products of two bytes fit 16 bits, and so do they shifted back.
        s = vshrq_n_s16(vmulq_s16(s, samples_at(x.rsrc, x.rlo, x.rhi)), 7);
        x.rlo = next_lanes(x.rlo, x.rstep8);
        x.rhi = next_lanes(x.rhi, x.rstep8);
    }
    return s;
}

// The sums' eight lanes, and what a voice adds to them: (s * gain) >> 7.
struct eight {
    int32x4_t lo, hi;
};

ORV_NEON inline eight load8(const int32_t *at)
{
    return {vld1q_s32(at), vld1q_s32(at + 4)};
}

ORV_NEON inline void store8(int32_t *at, eight x)
{
    vst1q_s32(at, x.lo);
    vst1q_s32(at + 4, x.hi);
}

ORV_NEON inline eight plus_scaled(eight sum, int16x8_t s, int32x4_t gain)
{
    return {vsraq_n_s32(sum.lo, vmulq_s32(vmovl_s16(vget_low_s16(s)), gain), 7),
            vsraq_n_s32(sum.hi, vmulq_s32(vmovl_s16(vget_high_s16(s)), gain), 7)};
}

template <bool... Rings> struct lane_loop;

template <bool Ring> struct lane_loop<Ring> {
    ORV_NEON static void add(const voice_state &v, uint32_t n, int32_t *left, int32_t *right)
    {
        lanes_of a = lanes_for<Ring>(v);
        for (uint32_t k = 0; k < n; k += 8) {
            const int16x8_t s = next_samples<Ring>(a);
            store8(left + k, plus_scaled(load8(left + k), s, a.gl));
            store8(right + k, plus_scaled(load8(right + k), s, a.gr));
        }
    }
};

template <bool RingA, bool RingB> struct lane_loop<RingA, RingB> {
    ORV_NEON static void add(const voice_state &va, const voice_state &vb, uint32_t n, int32_t *left,
                             int32_t *right)
    {
        lanes_of a = lanes_for<RingA>(va), b = lanes_for<RingB>(vb);
        for (uint32_t k = 0; k < n; k += 8) {
            const int16x8_t sa = next_samples<RingA>(a), sb = next_samples<RingB>(b);
            store8(left + k, plus_scaled(plus_scaled(load8(left + k), sa, a.gl), sb, b.gl));
            store8(right + k, plus_scaled(plus_scaled(load8(right + k), sa, a.gr), sb, b.gr));
        }
    }
};

} // namespace

bool cpu_has_neon()
{
#ifdef __aarch64__
    return true;
#else
    static const bool has = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
    return has;
#endif
}

void add_voice_neon(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::one(v, n, left, right);
}

void add_voices_neon(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    lane_kernel<lane_loop>::two(a, b, n, left, right);
}

} // namespace orv::mix

#else // other processors mix with the portable kernel only

namespace orv::mix
{

bool cpu_has_neon()
{
    return false;
}
void add_voice_neon(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    add_voice_scalar(v, n, left, right);
}
void add_voices_neon(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    add_voices_scalar(a, b, n, left, right);
}

} // namespace orv::mix

#endif
