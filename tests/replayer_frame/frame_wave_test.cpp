// The square a voice renders and the wave sources a frame chooses.
#include "voice_fixture.h"

#include <cstring>

namespace
{

using FrameWave = VoiceTest;

// A square of width w is 128 - 2w samples of -128, then 2w samples of 127.
int8_t square_sample(int width, int index)
{
    // Width 1 gives 127 only at samples 126 and 127; width 32 splits the wave into halves of 64.
    return index < 128 - 2 * width ? -128 : 127;
}

// The position is scaled to the full wave by a shift of 5 - code, so code 3 with position 5 gives
// width 5 << 2 = 20. Above 32 the width is mirrored as 64 minus itself and the reverse flag is
// set: 40 becomes 24. Anything below 1 plays as width 1, as with position 0, or with code 2 and
// position 9, where 64 - 72 is negative.
TEST_F(FrameWave, SquareIsRenderedAtItsWidthAndDecimatedToTheWaveLength)
{
    struct {
        int code, pos, width, reverse;
    } const cases[] = {
        {0, 1, 32, 0},  {0, 0, 1, 0},   {1, 1, 16, 0},  {2, 9, 1, 1},   {3, 5, 20, 0},  {4, 12, 24, 0},
        {5, 20, 20, 0}, {5, 32, 32, 0}, {5, 33, 31, 1}, {5, 40, 24, 1}, {6, 20, 20, 0}, {7, 40, 24, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " pos " << c.pos);
        voice->vc_Waveform = 2;
        voice->vc_FilterPos = 32;
        voice->vc_WaveLength = static_cast<uint16_t>(c.code);
        voice->vc_SquarePos = static_cast<int16_t>(c.pos);
        // Cleared for each case, so that a 1 left by an earlier mirrored square cannot satisfy the
        // check.
        voice->vc_SquareReverse = 0;
        // The fill value shows whether the frame writes past the length that belongs to the code.
        std::memset(voice->vc_SquareTempBuffer, 0x55, sizeof voice->vc_SquareTempBuffer);
        frame();

        // Codes above 5 render like 5, the full 128 samples.
        const int code = c.code > 5 ? 5 : c.code;
        // Length times stride is 128 for each code: code 2 takes 16 samples, every eighth one of
        // the full wave.
        const int length = 4 << code;
        const int stride = 32 >> code;
        for (int i = 0; i < 128; ++i) {
            const int8_t expected = i < length ? square_sample(c.width, i * stride) : 0x55;
            ASSERT_EQ(voice->vc_SquareTempBuffer[i], expected) << "sample " << i;
        }
        EXPECT_EQ(voice->vc_SquareReverse, c.reverse);
        EXPECT_EQ(voice->vc_AudioSource, voice->vc_SquareTempBuffer);
    }
}

TEST_F(FrameWave, SquareFollowsTheFilterPosition)
{
    voice->vc_Waveform = 2;
    voice->vc_FilterPos = 10;
    voice->vc_WaveLength = 3;
    // With code 3 the position becomes 5 << 2 = 20, the width looked up below.
    voice->vc_SquarePos = 5;
    frame();
    // Filter position 10 is set 9, and widths are stored from 1 in blocks of 128 samples, so width
    // 20 is block 19. Code 3 keeps every fourth sample, 32 in all.
    const int8_t *square = waves + 9 * WAVE_SET_SIZE + SET_SQUARES + (20 - 1) * 128;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(voice->vc_SquareTempBuffer[i], square[i * 4]) << "sample " << i;
    // The rendered square is played as it is, not moved to another set.
    EXPECT_EQ(voice->vc_AudioSource, voice->vc_SquareTempBuffer);
}

TEST_F(FrameWave, PlantedSquareSwitchesTheVoiceAndPositionZeroPlaysUnfiltered)
{
    // A width from a step effect before any instrument start: filter position 0.
    voice->vc_FilterPos = 0;
    // The voice is not on a square yet; this request alone has to switch it to waveform 2. The
    // frame then clears the request, so that it is served once.
    voice->vc_PlantSquare = 1;
    voice->vc_WaveLength = 5;
    voice->vc_SquarePos = 20;
    frame();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(voice->vc_SquareTempBuffer[i], square_sample(20, i)) << "sample " << i;
    EXPECT_EQ(voice->vc_Waveform, 2);
    EXPECT_EQ(voice->vc_PlantSquare, 0);
    EXPECT_EQ(voice->vc_NewWaveform, 1);
    // SetUp leaves this slot null. The source is picked through the tune's table, so the slot has
    // to point at the buffer just rendered.
    EXPECT_EQ(ht->ht_WaveformTab[2], voice->vc_SquareTempBuffer);
    EXPECT_EQ(voice->vc_AudioSource, voice->vc_SquareTempBuffer);
}

// The waves of one kind lie behind each other with lengths 4, 8, 16 and so on, so code 2 starts at
// 4 + 8 = 12 and code 5 at 124, which code 7 uses too. Positions 1 to 63 select set position - 1,
// while 0 falls back to the unfiltered set.
TEST_F(FrameWave, WaveSourceIsPickedFromTheFilterPositionsSet)
{
    struct {
        int waveform, code, filter_pos, offset;
    } const cases[] = {
        {0, 0, 32, unfiltered_triangles},
        {0, 2, 32, unfiltered_triangles + 12},
        {1, 5, 1, SET_SAWTOOTHS + 124},
        {1, 3, 63, 62 * WAVE_SET_SIZE + SET_SAWTOOTHS + 28},
        {0, 7, 32, unfiltered_triangles + 124},
        {0, 1, 0, unfiltered_triangles + 4},
        {3, 0, 40, 39 * WAVE_SET_SIZE + SET_WHITENOISE + 128},
    };
    for (const auto &c : cases) {
        // The noise case expects the first random start, 128, so the random state has to be the
        // reset one.
        SetUp();
        SCOPED_TRACE(testing::Message()
                     << "waveform " << c.waveform << " code " << c.code << " filter " << c.filter_pos);
        voice->vc_NewWaveform = 1;
        voice->vc_Waveform = static_cast<uint8_t>(c.waveform);
        voice->vc_WaveLength = static_cast<uint16_t>(c.code);
        voice->vc_FilterPos = static_cast<int16_t>(c.filter_pos);
        frame();
        EXPECT_EQ(voice->vc_AudioSource - waves, c.offset);
    }
}

// The sequence is fixed by the reset state. A frame takes its offset from the state as it finds it
// and then advances it: the second state listed, 0xB324040E, ends in 0x40E = 1038, which is the
// offset of the third frame. Offsets are made even, so 0x1B = 27 from the first state becomes 26.
TEST_F(FrameWave, NoiseTakesANewRandomStartEveryFrame)
{
    voice->vc_Waveform = 3;
    voice->vc_FilterPos = 32;
    const std::vector<int> offsets = {128, 26, 1038, 1050, 1058};
    // The third state is negative: its shift fills the top byte with ones.
    const std::vector<uint32_t> states = {0x180BF81B, 0xB324040E, 0xFFBF1C1A, 0x000BB722, 0xBA0C034F};
    for (size_t i = 0; i < offsets.size(); ++i) {
        frame();
        // Noise raises the flag by itself, as nothing in this test asks for a new waveform.
        EXPECT_EQ(voice->vc_NewWaveform, 1);
        EXPECT_EQ(voice->vc_AudioSource - (waves + unfiltered_noise), offsets[i]) << "frame " << i;
        EXPECT_EQ(static_cast<uint32_t>(voice->vc_WNRandom), states[i]) << "frame " << i;
    }
}

// The ring knows only waveforms 0 and 1, so 2 is lowered to 1 in the voice itself. The filter
// position of 10 has no effect on its source. Code 3 starts at 28, and code 6 shares the start of
// code 5 at 124.
TEST_F(FrameWave, RingSourceIsAnUnfilteredTriangleOrSawtooth)
{
    voice->vc_FilterPos = 10;
    voice->vc_RingNewWaveform = 1;
    voice->vc_RingWaveform = 2;
    voice->vc_WaveLength = 3;
    frame();
    EXPECT_EQ(voice->vc_RingWaveform, 1);
    EXPECT_EQ(voice->vc_RingAudioSource, waves + unfiltered_sawtooths + 28);

    // vc_RingNewWaveform is not raised a second time; the check relies on the next frame choosing
    // the source again all the same.
    voice->vc_RingWaveform = 0;
    voice->vc_WaveLength = 6;
    frame();
    EXPECT_EQ(voice->vc_RingAudioSource, waves + unfiltered_triangles + 124);
}

} // namespace
