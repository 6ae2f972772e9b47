// What the mixer makes of the song fixtures and of random voices, as one
// checksum per case, so that the WebAssembly build's output can be held
// against the native build's: the same program compiled for both must print
// the same lines.
//   render_fixtures
// Cases: each fixture for 60 s as the tests render it; at 8000 Hz, where
// every step is six times as long and eight samples mostly lie too far apart
// for one load; and at a sixteen-fold output gain. Then random voice states,
// ring modulation and gains up to 23 bits included, mixed directly.
#include "orv_replay.h"
#include "song_fixtures.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{

// FNV-1a over the output bytes.
struct Checksum {
    uint64_t h = 0xcbf29ce484222325u;
    void add(const std::vector<int8_t> &bytes)
    {
        for (const int8_t b : bytes) {
            h ^= static_cast<uint8_t>(b);
            h *= 0x100000001b3u;
        }
    }
};

uint64_t render_song(const songs::Fixture &f, uint32_t rate, int32_t gain_times)
{
    const std::vector<uint8_t> bytes = modwriter::write(f.build());
    orv_tune *ht = orv_LoadTuneMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), rate, 1);
    if (!ht) {
        std::fprintf(stderr, "render_fixtures: %s does not load\n", f.name);
        std::exit(1);
    }
    ht->ht_mixgain *= gain_times;
    std::vector<int8_t> frame(rate / 50 * 4);
    Checksum sum;
    for (int k = 0; k < 60 * 50; ++k) {
        orv_DecodeFrame(ht, frame.data(), frame.data() + 2, 4);
        sum.add(frame);
    }
    orv_FreeTune(ht);
    return sum.h;
}

// The raw engine's numbers only: the distributions differ between the
// standard libraries of the two builds.
uint64_t random_voices()
{
    std::mt19937 rng(2024);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto ht = std::make_unique<orv_tune>();
    ht->ht_Channels = ORV_VOICES;
    ht->ht_Frequency = 48000;
    ht->ht_SpeedMultiplier = 1;
    for (orv_voice &v : ht->ht_Voices) {
        for (int8_t &b : v.vc_VoiceBuffer)
            b = static_cast<int8_t>(rng());
        for (int8_t &b : v.vc_RingVoiceBuffer)
            b = static_cast<int8_t>(rng());
        v.vc_MixSource = v.vc_VoiceBuffer;
    }
    Checksum sum;
    for (int round = 0; round < 300; ++round) {
        ht->ht_mixgain = static_cast<int32_t>(pick(4) ? pick(512) : pick(1 << 14));
        for (orv_voice &v : ht->ht_Voices) {
            // Mostly steps the lane kernels take, now and then one beyond.
            const uint32_t most = pick(8) ? 0x30000 : pick(8) ? 0x500000 : 0x600000;
            v.vc_Delta = pick(most + 1);
            v.vc_SamplePos = pick(0x2800000 + v.vc_Delta);
            v.vc_VoiceVolume = static_cast<uint8_t>(pick(256));
            v.vc_PanMultLeft = pick(4) ? pick(256) : pick(1 << 14);
            v.vc_PanMultRight = pick(4) ? pick(256) : pick(1 << 14);
            v.vc_RingMixSource = pick(2) ? v.vc_RingVoiceBuffer : nullptr;
            v.vc_RingDelta = pick(most + 1);
            v.vc_RingSamplePos = pick(0x2800000 + v.vc_RingDelta);
        }
        ht->ht_Channels = 1 + pick(ORV_VOICES);
        const uint32_t n = 1 + pick(1500);
        std::vector<int8_t> out(4 * n);
        orv_mixchunk(ht.get(), n, out.data(), out.data() + 2, 4);
        sum.add(out);
    }
    return sum.h;
}

} // namespace

int main()
{
    orv_InitReplayer();
    for (const songs::Fixture &f : songs::all_fixtures()) {
        std::printf("%s 48000 Hz: %016" PRIx64 "\n", f.name, render_song(f, 48000, 1));
        std::printf("%s 8000 Hz: %016" PRIx64 "\n", f.name, render_song(f, 8000, 1));
        std::printf("%s 48000 Hz, 16 times the gain: %016" PRIx64 "\n", f.name, render_song(f, 48000, 16));
    }
    std::printf("random voices: %016" PRIx64 "\n", random_voices());
    return 0;
}
