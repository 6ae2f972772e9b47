// The stereo mixer: sums the voices' wave loops into signed 16-bit samples.
#include "mix_output.h"
#include "mix_voice.h"
#include "orv_mixer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace
{

using orv::mix::add_pair_fn;
using orv::mix::kernel;
using orv::mix::voice_state;
using add_voice = orv::mix::add_voice_fn;

// Output samples summed per pass; a multiple of 16 for the vector kernels.
constexpr uint32_t block = 512;

voice_state snapshot(const orv_voice &vc)
{
    const uint32_t vol = vc.vc_VoiceVolume;
    return voice_state{vc.vc_MixSource,
                       vc.vc_RingMixSource,
                       vc.vc_SamplePos,
                       vc.vc_Delta,
                       vc.vc_RingSamplePos,
                       vc.vc_RingDelta,
                       static_cast<int32_t>(vol * vc.vc_PanMultLeft),
                       static_cast<int32_t>(vol * vc.vc_PanMultRight)};
}

// The vector kernels read a little past a sample index, which only the
// voice's own buffers leave room for.
add_voice choose(const orv_voice &vc, const voice_state &v, kernel widest)
{
    const bool own = v.src == vc.vc_VoiceBuffer && (!v.rsrc || v.rsrc == vc.vc_RingVoiceBuffer);
    if (!own || !orv::mix::fits_lanes(v))
        return orv::mix::add_voice_scalar;
    if (widest == kernel::avx512 && orv::mix::fits_lanes16(v))
        return orv::mix::add_voice_avx512;
    if (widest >= kernel::avx2)
        return orv::mix::add_voice_avx2;
    if (widest == kernel::simd128)
        return orv::mix::add_voice_simd128;
    if (widest == kernel::neon)
        return orv::mix::add_voice_neon;
    if (widest == kernel::sse2 && orv::mix::fits_sse2(v))
        return orv::mix::add_voice_sse2;
    return orv::mix::add_voice_scalar;
}

// One kernel call per block: a voice, or two where the kernel mixes pairs.
struct mix_pass {
    add_voice one;
    add_pair_fn two; // null: one voice
    uint32_t a, b;
};

} // namespace

extern "C" {

void orv_mixchunk(orv_tune *ht, uint32_t samples, int8_t *buf1, int8_t *buf2, int32_t bufmod)
{
    if (samples == 0)
        return;
    const kernel widest = orv::mix::widest_kernel();
    const uint32_t chans = std::min<uint32_t>(ht->ht_Channels, ORV_VOICES);
    std::array<voice_state, ORV_VOICES> voices;
    // Voices are summed in any order, as integers; those a pairing kernel
    // takes are paired in order of channels.
    std::array<mix_pass, ORV_VOICES> passes;
    uint32_t count = 0;
    int32_t open = -1; // a pass of one voice that a second may join
    for (uint32_t i = 0; i < chans; ++i) {
        voices[i] = snapshot(ht->ht_Voices[i]);
        const add_voice one = choose(ht->ht_Voices[i], voices[i], widest);
        const add_pair_fn two = orv::mix::pair_form(one);
        if (two && open >= 0 && passes[open].one == one) {
            passes[open].two = two;
            passes[open].b = i;
            open = -1;
            continue;
        }
        if (two)
            open = static_cast<int32_t>(count);
        passes[count++] = mix_pass{one, nullptr, i, 0};
    }
    const int32_t gain = ht->ht_mixgain;
    alignas(32) std::array<int32_t, block> left, right;
    for (uint32_t done = 0; done < samples;) {
        const uint32_t n = std::min(samples - done, block);
        const uint32_t groups = (n + 15) / 16 * 16;
        std::fill_n(left.data(), groups, 0);
        std::fill_n(right.data(), groups, 0);
        for (uint32_t p = 0; p < count; ++p) {
            const mix_pass &m = passes[p];
            if (m.two)
                m.two(voices[m.a], voices[m.b], n, left.data(), right.data());
            else
                m.one(voices[m.a], n, left.data(), right.data());
        }
        const std::ptrdiff_t at = std::ptrdiff_t{bufmod} * done;
        orv::mix::write_output(left.data(), right.data(), n, gain, buf1 + at, buf2 + at, bufmod, widest);
        done += n;
    }
    for (uint32_t i = 0; i < chans; ++i) {
        ht->ht_Voices[i].vc_SamplePos = voices[i].pos;
        ht->ht_Voices[i].vc_RingSamplePos = voices[i].rpos;
    }
}
}
