// Voice audio setup: volume, the step for a planted period and the rendered loops.
#include "voice_fixture.h"

#include <cstring>
#include <numeric>

namespace
{

using AudioSetup = VoiceTest;

TEST_F(AudioSetup, PlantedPeriodBecomesAStepThroughTheBuffer)
{
    struct {
        int period;
        double rate;
        uint32_t step;
    } const cases[] = {
        {3424, 48000, 1414},
        {428, 48000, 11314},
        {113, 48000, 42855},
        // The quotient is single precision: in double this would be 140558.
        {150, 11025, 140559},
        // Exactly one whole buffer per sample is kept; one more is reduced.
        {113, 49.044482421875, 0x2800000u},
        {113, 49.04448125256344, 1},
        // More than a whole buffer per sample: one buffer is taken off once.
        {113, 40, 9483827},
        // A quotient below 1 still steps.
        {113, 1e12, 1},
        // Beyond 32 bits the step is held at the largest value first.
        {113, 1e-6, 0xFFFFFFFFu - 0x2800000u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " rate " << c.rate);
        voice->vc_AudioPeriod = static_cast<int16_t>(c.period);
        voice->vc_PlantPeriod = 1;
        orv_set_audio(voice, c.rate);
        EXPECT_EQ(voice->vc_Delta, c.step);
        EXPECT_EQ(voice->vc_PlantPeriod, 0);
        EXPECT_EQ(voice->vc_VoicePeriod, c.period);
    }
}

TEST_F(AudioSetup, StepIsKeptUntilAPeriodIsPlanted)
{
    voice->vc_AudioPeriod = 428;
    voice->vc_PlantPeriod = 1;
    orv_set_audio(voice, 48000);
    voice->vc_AudioPeriod = 113;
    orv_set_audio(voice, 48000);
    EXPECT_EQ(voice->vc_Delta, 11314u);
    EXPECT_EQ(voice->vc_VoicePeriod, 428);
}

TEST_F(AudioSetup, VolumeIsTheLowByteOfTheFrameVolume)
{
    voice->vc_AudioVolume = 0x140;
    orv_set_audio(voice, 48000);
    EXPECT_EQ(voice->vc_VoiceVolume, 0x40);
}

TEST_F(AudioSetup, MutedVoiceGetsVolumeZeroAndKeepsItsStepAndBuffers)
{
    int8_t wave[128];
    std::iota(wave, wave + 128, 1);
    voice->vc_AudioSource = wave;
    voice->vc_RingAudioSource = wave;
    voice->vc_NewWaveform = voice->vc_RingNewWaveform = 1;
    voice->vc_PlantPeriod = voice->vc_RingPlantPeriod = 1;
    voice->vc_AudioPeriod = voice->vc_RingAudioPeriod = 428;
    voice->vc_AudioVolume = 64;
    voice->vc_VoiceVolume = 50;
    voice->vc_Delta = 777;
    voice->vc_TrackOn = 0;
    orv_voice before;
    std::memcpy(&before, voice, sizeof before);

    orv_set_audio(voice, 48000);

    EXPECT_EQ(voice->vc_VoiceVolume, 0);
    before.vc_VoiceVolume = 0;
    EXPECT_EQ(std::memcmp(&before, voice, sizeof before), 0);
}

// Every wave length fills exactly the 640 bytes the mixer plays; codes 6 and
// 7 render as the 128-sample wave.
TEST_F(AudioSetup, WaveIsRepeatedToFillThePlayedBuffer)
{
    int8_t wave[128];
    std::iota(wave, wave + 128, -60);
    for (int code = 0; code <= 7; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const int length = 4 << (code > 5 ? 5 : code);
        voice->vc_WaveLength = static_cast<uint16_t>(code);
        voice->vc_Waveform = static_cast<uint8_t>(code % 3);
        voice->vc_AudioSource = wave;
        voice->vc_RingAudioSource = wave + 128 - length;
        voice->vc_NewWaveform = voice->vc_RingNewWaveform = 1;
        voice->vc_MixSource = voice->vc_RingMixSource = nullptr;
        std::memset(voice->vc_VoiceBuffer, 0x55, sizeof voice->vc_VoiceBuffer);
        std::memset(voice->vc_RingVoiceBuffer, 0x55, sizeof voice->vc_RingVoiceBuffer);

        orv_set_audio(voice, 48000);

        for (int i = 0; i < 640; ++i) {
            ASSERT_EQ(voice->vc_VoiceBuffer[i], wave[i % length]) << "byte " << i;
            ASSERT_EQ(voice->vc_RingVoiceBuffer[i], wave[128 - length + i % length]) << "ring byte " << i;
        }
        EXPECT_EQ(voice->vc_VoiceBuffer[640], 0x55);
        EXPECT_EQ(voice->vc_RingVoiceBuffer[640], 0x55);
        EXPECT_EQ(voice->vc_MixSource, voice->vc_VoiceBuffer);
        EXPECT_EQ(voice->vc_RingMixSource, voice->vc_RingVoiceBuffer);
    }
}

TEST_F(AudioSetup, NoiseIsAStretchOfTheNoiseWave)
{
    const int8_t *noise = waves + unfiltered_noise + 1278;
    voice->vc_Waveform = 3;
    voice->vc_WaveLength = 0;
    voice->vc_AudioSource = const_cast<int8_t *>(noise);
    voice->vc_NewWaveform = 1;
    orv_set_audio(voice, 48000);
    EXPECT_EQ(std::memcmp(voice->vc_VoiceBuffer, noise, 640), 0);
}

TEST_F(AudioSetup, RingStepFollowsOnlyAPlantedRingPeriod)
{
    voice->vc_RingAudioPeriod = 3424;
    voice->vc_RingPlantPeriod = 1;
    orv_set_audio(voice, 48000);
    EXPECT_EQ(voice->vc_RingDelta, 1414u);
    EXPECT_EQ(voice->vc_RingPlantPeriod, 0);

    voice->vc_RingAudioPeriod = 113;
    orv_set_audio(voice, 48000);
    EXPECT_EQ(voice->vc_RingDelta, 1414u);
}

// A whole frame and its setup: the performance list picks the triangle and a
// note, and the buffer holds the 4-sample triangle 160 times.
TEST_F(AudioSetup, FrameAndSetupRenderTheShortTriangle)
{
    voice->vc_ADSRVolume = 64 * 256;
    voice->vc_NoteMaxVolume = 64;
    voice->vc_PerfSubVolume = 64;
    start_list(1, {entry(37, 1, 1)});
    frame();
    orv_set_audio(voice, 48000);

    const int8_t triangle[4] = {0, 127, 0, -128};
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ(voice->vc_VoiceBuffer[i], triangle[i % 4]) << "byte " << i;
    EXPECT_EQ(voice->vc_Delta, 11314u);
    EXPECT_EQ(voice->vc_VoiceVolume, 64);
}

} // namespace
