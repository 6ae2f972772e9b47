// The voices' buffers in a silent replay: a voice that sounds fills its
// 640-byte buffer again every tick, though nobody reads it until the next
// mix or snapshot. The replay notes what each buffer is to hold and fills
// it only then, from the same bytes.
#include <algorithm>
#include <cstring>

#include "mix_voice.h"
#include "player_internal.h"
#include "voice_wave.h"

namespace
{

// A step at most this long cannot carry a position inside the loop past 32 bits.
constexpr uint32_t longest_exact_step = UINT32_MAX - orv::mix::loop_size + 1;

// Bytes that stay as they are until the buffer is filled again: the
// waveform memory, or the voice's own square, which only the voice's own
// tick changes, and then fills the buffer again.
bool lasting(const orv_voice &v, const int8_t *source)
{
    return (source >= waves && source < waves + WAVES_SIZE) ||
           (source >= v.vc_SquareTempBuffer && source < v.vc_SquareTempBuffer + sizeof v.vc_SquareTempBuffer);
}

void fill(int8_t *buffer, const orv::WaveFill &f)
{
    if (f.source)
        orv_fill_voice_buffer(buffer, f.source, f.code, f.noise);
    else
        std::memset(buffer, 0, orv::voice_loop_bytes);
}

// A buffer to be filled later, or now where its source may change before
// then (the fills no longer describe the buffers then).
void note(orv_player &p, const orv_voice &v, const orv::WaveFill &f, int8_t *buffer, uint32_t bit)
{
    if (lasting(v, f.source)) {
        p.fills.pending |= bit;
        return;
    }
    fill(buffer, f);
    p.fills.pending &= ~bit;
    p.fills.known = false;
}

} // namespace

namespace orv
{

void silent_tick(orv_player &p)
{
    orv_tune *ht = p.tune;
    const uint32_t chans = std::min<uint32_t>(ht->ht_Channels, ORV_VOICES);
    uint32_t noise_before[ORV_VOICES];
    for (uint32_t c = 0; c < chans; ++c)
        noise_before[c] = static_cast<uint32_t>(ht->ht_Voices[c].vc_WNRandom);
    orv_play_course(ht);
    const double freq = ht->ht_Frequency;
    RoundCounts &counts = p.rounds.counting;
    for (uint32_t c = 0; c < chans; ++c) {
        orv_voice &v = ht->ht_Voices[c];
        const uint32_t due = orv_set_audio_unfilled(&v, freq);
        counts.wide_step |= v.vc_Delta > longest_exact_step || v.vc_RingDelta > longest_exact_step;
        if (!due)
            continue;
        VoiceFills &f = p.fills.made[c];
        const auto code = static_cast<uint8_t>(wave_length_code(&v));
        if (due & ORV_FILL_VOICE) {
            f.wave = WaveFill{v.vc_AudioSource, noise_before[c], code, v.vc_Waveform == 3};
            counts.fills[c]++;
            counts.noise_steps[c] += f.wave.noise;
            note(p, v, f.wave, v.vc_VoiceBuffer, 1u << (2 * c));
        }
        if (due & ORV_FILL_RING) {
            f.ring = WaveFill{v.vc_RingAudioSource, 0, code, false};
            note(p, v, f.ring, v.vc_RingVoiceBuffer, 2u << (2 * c));
        }
    }
}

void settle_fills(orv_player &p)
{
    for (uint32_t bits = p.fills.pending; bits; bits &= bits - 1) {
        const auto bit = static_cast<uint32_t>(__builtin_ctz(bits));
        orv_voice &v = p.tune->ht_Voices[bit / 2];
        const VoiceFills &f = p.fills.made[bit / 2];
        if (bit & 1)
            fill(v.vc_RingVoiceBuffer, f.ring);
        else
            fill(v.vc_VoiceBuffer, f.wave);
    }
    p.fills.pending = 0;
}

void reset_fills(orv_player &p)
{
    p.fills.made.fill(VoiceFills{});
    p.fills.pending = 0;
    p.fills.known = true;
}

} // namespace orv
