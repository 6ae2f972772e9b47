// The stereo mixer: sums the voices' wave loops into signed 16-bit samples.
#include "mix_voice.h"
#include "orv_replay.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

using orv::mix::voice_state;

// Output samples summed per pass; a multiple of 8 for the wide kernel.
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

// The wide kernel reads a little past a sample index, which only the voice's
// own buffers leave room for.
bool wide_ok(const orv_voice &vc, const voice_state &v)
{
    return orv::mix::cpu_has_avx2() && v.src == vc.vc_VoiceBuffer &&
           (!v.rsrc || v.rsrc == vc.vc_RingVoiceBuffer) && orv::mix::fits_avx2(v);
}

// The gain applied, saturated to 16 bits rather than wrapped.
void store(int8_t *at, int32_t sum, int32_t gain)
{
    const int64_t scaled = (int64_t{gain} * sum) >> 8;
    const int16_t sample = static_cast<int16_t>(std::clamp<int64_t>(scaled, INT16_MIN, INT16_MAX));
    std::memcpy(at, &sample, sizeof sample);
}

} // namespace

extern "C" {

void orv_mixchunk(orv_tune *ht, uint32_t samples, int8_t *buf1, int8_t *buf2, int32_t bufmod)
{
    if (samples == 0)
        return;
    const uint32_t chans = std::min<uint32_t>(ht->ht_Channels, ORV_VOICES);
    std::array<voice_state, ORV_VOICES> voices;
    std::array<bool, ORV_VOICES> wide;
    for (uint32_t i = 0; i < chans; ++i) {
        voices[i] = snapshot(ht->ht_Voices[i]);
        wide[i] = wide_ok(ht->ht_Voices[i], voices[i]);
    }
    const int32_t gain = ht->ht_mixgain;
    alignas(32) std::array<int32_t, block> left, right;
    while (samples > 0) {
        const uint32_t n = std::min(samples, block);
        const uint32_t groups = (n + 7) / 8 * 8;
        std::fill_n(left.data(), groups, 0);
        std::fill_n(right.data(), groups, 0);
        for (uint32_t i = 0; i < chans; ++i) {
            if (wide[i])
                orv::mix::add_voice_avx2(voices[i], n, left.data(), right.data());
            else
                orv::mix::add_voice_scalar(voices[i], n, left.data(), right.data());
        }
        for (uint32_t k = 0; k < n; ++k) {
            store(buf1, left[k], gain);
            store(buf2, right[k], gain);
            buf1 += bufmod;
            buf2 += bufmod;
        }
        samples -= n;
    }
    for (uint32_t i = 0; i < chans; ++i) {
        ht->ht_Voices[i].vc_SamplePos = voices[i].pos;
        ht->ht_Voices[i].vc_RingSamplePos = voices[i].rpos;
    }
}
}
