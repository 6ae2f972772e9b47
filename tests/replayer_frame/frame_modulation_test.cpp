// Square-width and filter-position sweeps.
#include "voice_fixture.h"

namespace
{

using FrameModulation = VoiceTest;

// One sweep, used for the square and the filter alike. init asks the frame to pick the direction
// from where the start lies against the limits, sign is the direction before the first frame, and
// positions holds the expected position after each frame.
struct SweepCase {
    const char *name;
    int lo, hi, start, init, sign, speed;
    std::vector<int> positions;
};

// A sweep that slides in passes the first limit it meets and turns only at the next: from 1 with
// limits 4 and 7 it climbs through 4 to 7 and then comes back. A start on a limit counts as
// sliding in, so it moves away from that limit. Strictly between the limits init changes nothing
// and the given sign stays.
TEST_F(FrameModulation, SquareSweepSlidesInAndTurnsAtItsLimits)
{
    const SweepCase cases[] = {
        {"from below, sliding in", 4, 7, 1, 1, 0, 1, {2, 3, 4, 5, 6, 7, 6, 5, 4, 5}},
        {"from above, sliding in", 4, 7, 10, 1, 0, 1, {9, 8, 7, 6, 5, 4, 5, 6}},
        {"from the lower limit", 4, 7, 4, 1, 0, 1, {5, 6, 7, 6, 5, 4, 5}},
        {"from the upper limit", 4, 7, 7, 1, 0, 1, {6, 5, 4, 5}},
        {"between the limits keeps its sign", 4, 7, 5, 1, -1, 1, {4, 5, 6, 7, 6}},
        {"speed 3 moves every third frame", 4, 7, 5, 0, 1, 3, {6, 6, 6, 7, 7, 7, 6}},
        {"speed 0 moves every frame", 4, 7, 5, 0, 1, 0, {6, 7, 6, 5}},
    };
    for (const SweepCase &c : cases) {
        // A fresh voice drops the wait and the sliding-in state that the previous case left
        // behind.
        SetUp();
        SCOPED_TRACE(c.name);
        voice->vc_Waveform = 2;
        voice->vc_SquareOn = 1;
        voice->vc_SquareInit = static_cast<int16_t>(c.init);
        voice->vc_SquareSign = static_cast<int16_t>(c.sign);
        voice->vc_SquareLowerLimit = static_cast<int16_t>(c.lo);
        voice->vc_SquareUpperLimit = static_cast<int16_t>(c.hi);
        voice->vc_SquarePos = static_cast<int16_t>(c.start);
        // The square's speed is read from the instrument, whereas the filter's is a field of the
        // voice. SetUp does not clear the instruments, so each case has to write it.
        instrument->ins_SquareSpeed = static_cast<uint8_t>(c.speed);
        voice->vc_WaveLength = 2;
        EXPECT_EQ(frames(static_cast<int>(c.positions.size()), [&] { return voice->vc_SquarePos; }),
                  c.positions);
    }
}

// The sweep needs both a square voice and vc_SquareOn. The first half has only the flag, the
// second only the waveform.
TEST_F(FrameModulation, SquareSweepRunsOnlyOnASquareVoice)
{
    voice->vc_SquareOn = 1;
    voice->vc_SquarePos = 5;
    voice->vc_SquareSign = 1;
    voice->vc_SquareUpperLimit = 9;
    frame();
    EXPECT_EQ(voice->vc_SquarePos, 5);
    // The wait is not counted down either, so a voice that turns square later starts its sweep
    // without a leftover count.
    EXPECT_EQ(voice->vc_SquareWait, 0);

    voice->vc_Waveform = 2;
    voice->vc_SquareOn = 0;
    frame();
    EXPECT_EQ(voice->vc_SquarePos, 5);
}

// Below speed 3 a frame makes 5 - speed single moves; from 3 on it makes one move every speed - 3
// frames, but at least every frame. The limits are tested before each single move: from 38 with an
// upper limit of 40 the five moves are 39, 40, 39, 38, 37 in that manner, so a turn may fall
// inside a frame. After the moves the position is held within 1..63, whatever the limits are.
TEST_F(FrameModulation, FilterSweepMovesBySpeedAndStaysInsideTheWaveSets)
{
    const SweepCase cases[] = {
        {"speed 0 moves 5 a frame", 1, 63, 32, 0, 1, 0, {37, 42, 47, 52}},
        {"speed 1 moves 4 a frame", 1, 63, 32, 0, 1, 1, {36, 40, 44, 48}},
        {"speed 2 moves 3 a frame", 1, 63, 32, 0, 1, 2, {35, 38, 41, 44}},
        {"speed 3 moves 1 a frame", 1, 63, 32, 0, 1, 3, {33, 34, 35, 36}},
        {"speed 5 moves 1 every 2 frames", 1, 63, 32, 0, 1, 5, {33, 33, 34, 34}},
        {"turns inside a frame's moves", 10, 40, 32, 0, 1, 0, {37, 38, 33}},
        {"slides in from below", 20, 40, 5, 1, 0, 0, {10, 15, 20, 25}},
        {"slides in from above", 10, 20, 30, 1, 1, 3, {29, 28}},
        {"held at 63 above the sets", 1, 100, 61, 0, 1, 0, {63, 63}},
        {"held at 1 below the sets", 0, 63, 5, 0, -1, 0, {1, 4}},
    };
    for (const SweepCase &c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        voice->vc_FilterOn = 1;
        voice->vc_FilterInit = static_cast<uint8_t>(c.init);
        voice->vc_FilterSign = static_cast<int16_t>(c.sign);
        voice->vc_FilterLowerLimit = static_cast<int16_t>(c.lo);
        voice->vc_FilterUpperLimit = static_cast<int16_t>(c.hi);
        voice->vc_FilterPos = static_cast<int16_t>(c.start);
        voice->vc_FilterSpeed = static_cast<int16_t>(c.speed);
        EXPECT_EQ(frames(static_cast<int>(c.positions.size()), [&] { return voice->vc_FilterPos; }),
                  c.positions);
    }
}

// The voice is left on its reset waveform, so the sweep is seen to work without a square. Speed 3
// makes one move, from 32 to 33, and position p plays from set p - 1, hence set 32.
TEST_F(FrameModulation, FilterSweepRenewsTheWaveOfAnyWaveform)
{
    voice->vc_FilterOn = 1;
    voice->vc_FilterSign = 1;
    voice->vc_FilterUpperLimit = 63;
    voice->vc_FilterPos = 32;
    voice->vc_FilterSpeed = 3;
    frame();
    // The position picks the wave set, so a move has to raise this flag for the source to be
    // chosen again.
    EXPECT_EQ(voice->vc_NewWaveform, 1);
    EXPECT_EQ(voice->vc_AudioSource, waves + 32 * WAVE_SET_SIZE + SET_TRIANGLES);
}

} // namespace
