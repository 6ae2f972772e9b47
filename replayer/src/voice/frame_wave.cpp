// Which bytes of the waveform memory a voice plays: the square it renders
// for itself, the ring-modulation wave and the wave source of the tick.
#include "exec.h"
#include "frame_stages.h"
#include "voice_wave.h"

namespace orv
{

void render_square(orv_tune *ht, orv_voice *voice)
{
    // A width set by a step effect switches any waveform to the square.
    if (voice->vc_Waveform != 2 && voice->vc_PlantSquare == 0)
        return;
    const int code = wave_length_code(voice);
    const int8_t *src = waves + filter_wave_set(voice) * WAVE_SET_SIZE + SET_SQUARES;

    // vc_SquarePos is scaled to the voice's wave length; scaled back up it is
    // the width of a 128-sample square. Widths above half mirror back, and
    // anything at or below 0 plays width 1.
    int width = voice->vc_SquarePos * (1 << (longest_wave_code - code));
    if (width > 32) {
        width = 64 - width;
        voice->vc_SquareReverse = 1;
    }
    if (width > 0)
        src += (width - 1) * 128;

    ht->ht_WaveformTab[2] = voice->vc_SquareTempBuffer;
    const int stride = 32 >> code;
    const int length = 4 << code;
    if (stride == 1) {
        CopyMem(src, voice->vc_SquareTempBuffer, static_cast<uint32_t>(length));
    } else {
        for (int i = 0; i < length; ++i)
            voice->vc_SquareTempBuffer[i] = src[i * stride];
    }
    voice->vc_NewWaveform = 1;
    voice->vc_Waveform = 2;
    voice->vc_PlantSquare = 0;
}

void select_ring_source(const orv_tune *ht, orv_voice *voice)
{
    if (!voice->vc_RingNewWaveform)
        return;
    // Only the triangle and the sawtooth can modulate; the ring wave is never
    // filtered.
    if (voice->vc_RingWaveform > 1)
        voice->vc_RingWaveform = 1;
    voice->vc_RingAudioSource = ht->ht_WaveformTab[voice->vc_RingWaveform] + Offsets[wave_length_code(voice)];
}

void select_wave_source(const orv_tune *ht, orv_voice *voice)
{
    if (!voice->vc_NewWaveform)
        return;
    const int waveform = voice->vc_Waveform;
    int8_t *src = ht->ht_WaveformTab[waveform];
    // The square buffer was rendered from the filtered set already.
    if (waveform != 2)
        src += (filter_wave_set(voice) - UNFILTERED_SET) * WAVE_SET_SIZE;
    if (waveform <= 1)
        src += Offsets[wave_length_code(voice)];
    if (waveform == 3) {
        // An even start of at most 1278 keeps the 640 bytes copied from it
        // inside the 1920-sample noise wave.
        const auto state = static_cast<uint32_t>(voice->vc_WNRandom);
        src += state & 0x4FE;
        voice->vc_WNRandom = static_cast<int32_t>(next_noise_state(state));
    }
    voice->vc_AudioSource = src;
}

} // namespace orv
