// The portable mixing kernel: the loop split into runs that cannot pass the
// end of a wave loop, so the inner passes test nothing.
#include "mix_voice.h"

#include <algorithm>

namespace orv::mix
{
namespace
{

// Samples that can be read from pos on before the position leaves the loop.
uint32_t run_length(uint32_t pos, uint32_t delta)
{
    return delta == 0 ? UINT32_MAX : (loop_last - pos) / delta + 1;
}

} // namespace

void add_voice_scalar(voice_state &v, uint32_t n, int32_t *left, int32_t *right)
{
    const int8_t *const src = v.src;
    const int8_t *const rsrc = v.rsrc;
    const uint32_t delta = v.delta, rdelta = v.rdelta;
    const int32_t gl = v.gain_left, gr = v.gain_right;
    uint32_t pos = v.pos, rpos = v.rpos;
    uint32_t k = 0;
    while (k < n) {
        pos = wrap(pos);
        uint32_t run = std::min(n - k, run_length(pos, delta));
        if (rsrc) {
            rpos = wrap(rpos);
            run = std::min(run, run_length(rpos, rdelta));
        }
        const uint32_t end = k + run;
        if (rsrc) {
            for (; k < end; ++k) {
                const int32_t s = (src[pos >> 16] * rsrc[rpos >> 16]) >> 7;
                left[k] += (s * gl) >> 7;
                right[k] += (s * gr) >> 7;
                pos += delta;
                rpos += rdelta;
            }
        } else {
            for (; k < end; ++k) {
                const int32_t s = src[pos >> 16];
                left[k] += (s * gl) >> 7;
                right[k] += (s * gr) >> 7;
                pos += delta;
            }
        }
    }
    v.pos = pos;
    v.rpos = rpos;
}

void add_voices_scalar(voice_state &a, voice_state &b, uint32_t n, int32_t *left, int32_t *right)
{
    add_voice_scalar(a, n, left, right);
    add_voice_scalar(b, n, left, right);
}

} // namespace orv::mix
