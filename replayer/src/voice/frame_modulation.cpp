// Square-width and filter-position sweeps: both bounce between two limits,
// and both slide in without turning when they start outside them.
#include "frame_stages.h"

namespace orv
{
namespace
{

// On the first update after the sweep was switched on, a position outside
// the limits heads into them.
template <typename Flag>
void enter_limits(Flag &init, int16_t &sliding_in, int16_t &sign, int pos, int lo, int hi)
{
    if (!init)
        return;
    init = 0;
    if (pos <= lo) {
        sliding_in = 1;
        sign = 1;
    } else if (pos >= hi) {
        sliding_in = 1;
        sign = -1;
    }
}

// At a limit the sweep turns, except on its first arrival after sliding in.
void turn_at_limit(int16_t &sliding_in, int16_t &sign, int pos, int lo, int hi)
{
    if (pos != lo && pos != hi)
        return;
    if (sliding_in)
        sliding_in = 0;
    else
        sign = static_cast<int16_t>(-sign);
}

} // namespace

void modulate_square(orv_voice *voice)
{
    if (voice->vc_Waveform != 2 || voice->vc_SquareOn == 0)
        return;
    if (--voice->vc_SquareWait > 0)
        return;
    const int lo = voice->vc_SquareLowerLimit;
    const int hi = voice->vc_SquareUpperLimit;
    int pos = voice->vc_SquarePos;
    enter_limits(voice->vc_SquareInit, voice->vc_SquareSlidingIn, voice->vc_SquareSign, pos, lo, hi);
    turn_at_limit(voice->vc_SquareSlidingIn, voice->vc_SquareSign, pos, lo, hi);
    pos += voice->vc_SquareSign;
    voice->vc_SquarePos = static_cast<int16_t>(pos);
    voice->vc_PlantSquare = 1;
    // A speed of 0 needs no special case: the next decrement is already <= 0.
    voice->vc_SquareWait = voice->vc_Instrument->ins_SquareSpeed;
}

void modulate_filter(orv_voice *voice)
{
    if (!voice->vc_FilterOn)
        return;
    if (--voice->vc_FilterWait > 0)
        return;
    const int lo = voice->vc_FilterLowerLimit;
    const int hi = voice->vc_FilterUpperLimit;
    int pos = voice->vc_FilterPos;
    enter_limits(voice->vc_FilterInit, voice->vc_FilterSlidingIn, voice->vc_FilterSign, pos, lo, hi);

    // Speeds 0, 1 and 2 move several positions per update, faster ones one
    // position every few ticks.
    const int speed = voice->vc_FilterSpeed;
    const int moves = speed < 3 ? 5 - speed : 1;
    for (int i = 0; i < moves; ++i) {
        turn_at_limit(voice->vc_FilterSlidingIn, voice->vc_FilterSign, pos, lo, hi);
        pos += voice->vc_FilterSign;
    }
    if (pos <= 0)
        pos = 1;
    else if (pos > WAVE_SET_COUNT)
        pos = WAVE_SET_COUNT;
    voice->vc_FilterPos = static_cast<int16_t>(pos);
    voice->vc_NewWaveform = 1;

    const int wait = speed - 3;
    voice->vc_FilterWait = static_cast<int16_t>(wait <= 0 ? 1 : wait);
}

} // namespace orv
