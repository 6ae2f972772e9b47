// Hands a voice's tick to the mixer: its volume, the step through its
// buffer for the planted period, and the wave loop rendered into the buffer.
#include "exec.h"
#include "float_rounding.h"
#include "orv_voice.h"
#include "voice_wave.h"

namespace
{

// 3546897 * 65536; a single-precision value holds it exactly.
constexpr float clock_constant = 232449441792.0f;
constexpr uint32_t whole_buffer = orv::voice_loop_bytes << 16;

uint32_t period_to_step(int16_t period, double freqf)
{
    [[maybe_unused]] const orv::double_precision held;
    const float quotient = orv::single(clock_constant / static_cast<float>(period));
    const double step = static_cast<double>(quotient) / freqf;
    // Truncation toward zero, clamped so that no rate converts a value
    // beyond 32 bits; below 1 (or not a number) it would be 0.
    uint32_t delta = 0;
    if (step >= 4294967295.0)
        delta = 0xFFFFFFFFu;
    else if (step >= 1.0)
        delta = static_cast<uint32_t>(step);
    if (delta > whole_buffer)
        delta -= whole_buffer;
    return delta == 0 ? 1 : delta;
}

// The steps through the buffers for newly planted periods.
void plant_period(orv_voice *voice, double freqf)
{
    if (voice->vc_PlantPeriod) {
        voice->vc_PlantPeriod = 0;
        voice->vc_VoicePeriod = voice->vc_AudioPeriod;
        voice->vc_Delta = period_to_step(voice->vc_AudioPeriod, freqf);
    }
}

void plant_ring_period(orv_voice *voice, double freqf)
{
    if (voice->vc_RingPlantPeriod) {
        voice->vc_RingPlantPeriod = 0;
        voice->vc_RingDelta = period_to_step(voice->vc_RingAudioPeriod, freqf);
    }
}

// Fills the first 640 bytes of buffer with back-to-back copies of the wave
// of the given length code. The wave is copied once and the filled part is
// then doubled: the same bytes as one copy per repetition, in a few calls.
void render_loop(const int8_t *wave, int8_t *buffer, int code)
{
    uint32_t filled = 4u << code;
    CopyMem(wave, buffer, filled);
    while (filled < orv::voice_loop_bytes) {
        const uint32_t rest = orv::voice_loop_bytes - filled;
        const uint32_t size = rest < filled ? rest : filled;
        CopyMem(buffer, buffer + filled, size);
        filled += size;
    }
}

void fill(int8_t *buffer, const int8_t *source, int code, bool noise)
{
    // Noise is a stretch of the long noise wave, not a repeated loop.
    if (noise)
        CopyMem(source, buffer, orv::voice_loop_bytes);
    else
        render_loop(source, buffer, code);
}

} // namespace

extern "C" {

void orv_fill_voice_buffer(int8_t *buffer, const int8_t *source, int code, bool noise)
{
    fill(buffer, source, code, noise);
}

void orv_set_audio(orv_voice *voice, double freqf)
{
    if (!voice->vc_TrackOn) {
        voice->vc_VoiceVolume = 0;
        return;
    }
    voice->vc_VoiceVolume = static_cast<uint8_t>(voice->vc_AudioVolume);

    plant_period(voice, freqf);
    const int code = orv::wave_length_code(voice);
    if (voice->vc_NewWaveform) {
        fill(voice->vc_VoiceBuffer, voice->vc_AudioSource, code, voice->vc_Waveform == 3);
        voice->vc_MixSource = voice->vc_VoiceBuffer;
    }

    plant_ring_period(voice, freqf);
    if (voice->vc_RingNewWaveform) {
        fill(voice->vc_RingVoiceBuffer, voice->vc_RingAudioSource, code, false);
        voice->vc_RingMixSource = voice->vc_RingVoiceBuffer;
    }
}

uint32_t orv_set_audio_unfilled(orv_voice *voice, double freqf)
{
    if (!voice->vc_TrackOn) {
        voice->vc_VoiceVolume = 0;
        return 0;
    }
    voice->vc_VoiceVolume = static_cast<uint8_t>(voice->vc_AudioVolume);
    plant_period(voice, freqf);
    plant_ring_period(voice, freqf);
    uint32_t due = 0;
    if (voice->vc_NewWaveform) {
        voice->vc_MixSource = voice->vc_VoiceBuffer;
        due |= ORV_FILL_VOICE;
    }
    if (voice->vc_RingNewWaveform) {
        voice->vc_RingMixSource = voice->vc_RingVoiceBuffer;
        due |= ORV_FILL_RING;
    }
    return due;
}
}
