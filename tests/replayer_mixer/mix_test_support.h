// Shared helpers of the mixer tests: a zeroed tune on the heap, voices set
// up by hand, and the mixer's algorithm written out plainly as the reference.
#pragma once

#include "orv_replay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace mixtest
{

// All voices, not just the tune's channels, get their own buffer as source and a step of 1, since
// reference_mix divides by the step. Ring sources stay null, which means no ring modulation. The
// sources point into this tune, so a copy of it still reads the first tune's buffers.
inline std::unique_ptr<orv_tune> zeroed_tune(uint16_t channels, int32_t gain = 256)
{
    auto ht = std::make_unique<orv_tune>();
    ht->ht_Channels = channels;
    ht->ht_mixgain = gain;
    ht->ht_Frequency = 48000;
    ht->ht_SpeedMultiplier = 1;
    for (orv_voice &v : ht->ht_Voices) {
        v.vc_MixSource = v.vc_VoiceBuffer;
        v.vc_Delta = 1;
    }
    return ht;
}

// delta and pos are 16.16 fixed point: 0x10000 is one wave sample per output sample. For
// reference_mix, keep delta above 0 and pos below two loops, 0x5000000.
inline void set_voice(orv_voice &v, uint8_t vol, uint32_t panl, uint32_t panr, uint32_t delta,
                      uint32_t pos = 0)
{
    v.vc_VoiceVolume = vol;
    v.vc_PanMultLeft = panl;
    v.vc_PanMultRight = panr;
    v.vc_Delta = delta;
    v.vc_SamplePos = pos;
}

// The non-null source is what turns ring modulation on; rdelta must not be 0 either.
inline void ring_on(orv_voice &v, uint32_t rdelta, uint32_t rpos = 0)
{
    v.vc_RingMixSource = v.vc_RingVoiceBuffer;
    v.vc_RingDelta = rdelta;
    v.vc_RingSamplePos = rpos;
}

// Interleaved stereo output of one orv_mixchunk call.
struct Stereo {
    std::vector<int16_t> frames; // left, right, left, right, ...
    int16_t left(size_t k) const { return frames[2 * k]; }
    int16_t right(size_t k) const { return frames[2 * k + 1]; }
};

inline Stereo mix(orv_tune *ht, uint32_t samples)
{
    Stereo out{std::vector<int16_t>(2 * size_t{samples})};
    auto *base = reinterpret_cast<int8_t *>(out.frames.data());
    orv_mixchunk(ht, samples, base, base + 2, 4);
    return out;
}

// The mixer as its definition states it: runs bounded by the nearest loop end
// of any voice, voices summed per sample in index order; sums saturated.
inline void reference_mix(orv_tune *ht, uint32_t samples, int16_t *left, int16_t *right, int32_t step)
{
    // Both loops test at the bottom, so a count of 0 would still write a frame and then wrap loops
    // round.
    if (samples == 0)
        return;
    const uint32_t chans = ht->ht_Channels;
    const int8_t *src[16], *rsrc[16];
    uint32_t delta[16], rdelta[16], pos[16], rpos[16];
    int32_t vol[16], panl[16], panr[16];
    for (uint32_t i = 0; i < chans; ++i) {
        const orv_voice &v = ht->ht_Voices[i];
        src[i] = v.vc_MixSource;
        rsrc[i] = v.vc_RingMixSource;
        delta[i] = v.vc_Delta;
        rdelta[i] = v.vc_RingDelta;
        pos[i] = v.vc_SamplePos;
        rpos[i] = v.vc_RingSamplePos;
        vol[i] = v.vc_VoiceVolume;
        panl[i] = static_cast<int32_t>(v.vc_PanMultLeft);
        panr[i] = static_cast<int32_t>(v.vc_PanMultRight);
    }
    do {
        uint32_t loops = samples;
        for (uint32_t i = 0; i < chans; ++i) {
            // One subtraction is enough only below 0x5000000. It keeps the fraction: 0x280FFFF
            // becomes 0xFFFF.
            if (pos[i] > 0x27FFFFF)
                pos[i] -= 0x2800000;
            // Reads left before this voice passes its end: from 0 at step 0x10000, 639 + 1 = 640;
            // from 0x27FFFFF, 0 + 1 = 1.
            loops = std::min(loops, (0x27FFFFF - pos[i]) / delta[i] + 1);
            if (rsrc[i]) {
                if (rpos[i] > 0x27FFFFF)
                    rpos[i] -= 0x2800000;
                loops = std::min(loops, (0x27FFFFF - rpos[i]) / rdelta[i] + 1);
            }
        }
        samples -= loops;
        do {
            int32_t a = 0, b = 0;
            for (uint32_t i = 0; i < chans; ++i) {
                const int32_t s = src[i][pos[i] >> 16];
                int32_t j;
                if (!rsrc[i]) {
                    j = s * vol[i];
                } else {
                    // -128 times -128 gives 128 here, one more than int8_t holds, so the product
                    // stays in 32 bits.
                    j = ((s * rsrc[i][rpos[i] >> 16]) >> 7) * vol[i];
                    rpos[i] += rdelta[i];
                }
                // Shifting voice by voice matters: two products of -1 add up to -2, but shifted
                // after summing they would give -1.
                a += (panl[i] * j) >> 7;
                b += (panr[i] * j) >> 7;
                pos[i] += delta[i];
            }
            a = (ht->ht_mixgain * a) >> 8;
            b = (ht->ht_mixgain * b) >> 8;
            *left = static_cast<int16_t>(std::clamp(a, -32768, 32767));
            *right = static_cast<int16_t>(std::clamp(b, -32768, 32767));
            left += step;
            right += step;
        } while (--loops);
    } while (samples);
    // Positions go back unwrapped, perhaps past the loop end; the next call wraps them before
    // reading.
    for (uint32_t i = 0; i < chans; ++i) {
        ht->ht_Voices[i].vc_SamplePos = pos[i];
        ht->ht_Voices[i].vc_RingSamplePos = rpos[i];
    }
}

} // namespace mixtest
