// The rules of a song's course: the step effects that move the position or
// change the speed (0, B, D, F), the note delay ED that holds a row's
// effects back, and the end of a row. The sequencer runs them on the tune;
// the duration scan runs the same ones on its own copy of the course
// fields, a record with the tune's field names. An effect that steers the
// course is added here, and both follow.
#pragma once

#include "command_table.h"
#include "orv_sequencer.h"

namespace orv
{

// Two digits as written by the composer, without checking that they are decimal.
constexpr int32_t decimal_param(int32_t param)
{
    return (param >> 4 & 0x0F) * 10 + (param & 0x0F);
}

// Effect 0 gives the next position jump its hundreds, 1 to 9; 0 is nothing.
constexpr bool sets_hundreds(int32_t param)
{
    return (param & 0x0F) >= 1 && (param & 0x0F) <= 9;
}

template <typename Course> void position_jump_hundreds(Course &c, int32_t param, uint8_t)
{
    if (sets_hundreds(param))
        c.ht_PosJump = static_cast<uint16_t>(param & 0x0F);
}

template <typename Course> void position_jump(Course &c, int32_t param, uint8_t)
{
    c.ht_PosJump = static_cast<uint16_t>(c.ht_PosJump * 100 + decimal_param(param));
    c.ht_PatternBreak = 1;
    if (c.ht_PosJump <= c.ht_PosNr)
        c.ht_SongEndReached = 1;
}

template <typename Course> void pattern_break(Course &c, int32_t param, uint8_t track_length)
{
    c.ht_PosJump = static_cast<uint16_t>(c.ht_PosNr + 1);
    c.ht_PosJumpNote = static_cast<uint16_t>(decimal_param(param));
    c.ht_PatternBreak = 1;
    // Rows past the track's length, or past the stored rows, start the next track.
    if (c.ht_PosJumpNote > track_length || c.ht_PosJumpNote >= ORV_MAX_STEPS)
        c.ht_PosJumpNote = 0;
}

template <typename Course> void set_speed(Course &c, int32_t param, uint8_t)
{
    c.ht_Tempo = static_cast<int16_t>(param);
    if (param == 0)
        c.ht_SongEndReached = 1;
}

template <typename Course> using flow_handler = void (*)(Course &c, int32_t param, uint8_t track_length);

// All act in the first pass, before the instrument starts.
template <typename Course>
constexpr command_row<flow_handler<Course>> flow_effects[] = {
    {0x0, ORV_PASS_1, position_jump_hundreds<Course>},
    {0xB, ORV_PASS_1, position_jump<Course>},
    {0xD, ORV_PASS_1, pattern_break<Course>},
    {0xF, ORV_PASS_1, set_speed<Course>},
};

template <typename Course>
constexpr auto flow_index = index_rows<flow_handler<Course>>(flow_effects<Course>, ORV_PASS_1);

// Whether a column can steer the course: a flow effect that does
// something, or a note delay.
constexpr bool steers(int32_t fx, int32_t param)
{
    fx &= 0x0F;
    if (fx == 0)
        return sets_hundreds(param);
    return flow_index<orv_tune>[fx] != nullptr || step_effect_code(fx, param) == extended_code(0xD);
}

// A flow effect of one column, as the hook lets it act. False when the
// effect is none of them.
template <typename Course> bool run_flow_effect(Course &c, int32_t fx, int32_t param, uint8_t track_length)
{
    if (fx < 0 || fx > 0xF || !flow_index<Course>[fx])
        return false;
    if (report_command(fx, ORV_PASS_1, param))
        flow_index<Course>[fx](c, param, track_length);
    return true;
}

enum class delay_test { none, started, finished };

// Effect EDx in one column of a voice (a record with vc_NoteDelayOn and
// vc_NoteDelayWait). A delay already waiting is finished by the repeated
// call; a new one is only taken when it ends within the row.
template <typename Voice> delay_test note_delay(Voice &v, int16_t tempo, uint8_t fx, uint8_t param)
{
    if (step_effect_code(fx & 0x0F, param) != extended_code(0xD) ||
        !report_command(extended_code(0xD), ORV_IN_STEP, param))
        return delay_test::none;
    if (v.vc_NoteDelayOn) {
        v.vc_NoteDelayOn = 0;
        return delay_test::finished;
    }
    const int32_t wait = param & 0x0F;
    if (wait < tempo) {
        v.vc_NoteDelayWait = static_cast<int16_t>(wait);
        if (wait != 0) {
            v.vc_NoteDelayOn = 1;
            return delay_test::started;
        }
    }
    return delay_test::none;
}

// Whether the step's note delays hold the whole step back for now. The
// second column may not start a delay on the step that just ended one.
template <typename Voice> bool holds_back(Voice &v, int16_t tempo, const orv_step &step)
{
    const delay_test first = note_delay(v, tempo, step.stp_FX, step.stp_FXParam);
    if (first == delay_test::started)
        return true;
    return first != delay_test::finished &&
           note_delay(v, tempo, step.stp_FXb, step.stp_FXbParam) == delay_test::started;
}

// The end of a row's last tick: the next row, or the position a jump, a
// break or the end of the track asks for. True when the position changes.
template <typename Course> bool end_row(Course &c, const orv_tune &ht)
{
    if (!c.ht_PatternBreak) {
        ++c.ht_NoteNr;
        if (c.ht_NoteNr >= ht.ht_TrackLength) {
            c.ht_PosJump = static_cast<uint16_t>(c.ht_PosNr + 1);
            c.ht_PosJumpNote = 0;
            c.ht_PatternBreak = 1;
        }
    }
    if (!c.ht_PatternBreak)
        return false;
    c.ht_PatternBreak = 0;
    // Compared unsigned before it becomes the signed position: a jump
    // target beyond the list ends the song like one just past its end.
    if (c.ht_PosJump >= ht.ht_PositionNr) {
        c.ht_SongEndReached = 1;
        c.ht_PosNr = static_cast<int16_t>(ht.ht_Restart);
    } else {
        c.ht_PosNr = static_cast<int16_t>(c.ht_PosJump);
    }
    c.ht_NoteNr = static_cast<int16_t>(c.ht_PosJumpNote);
    c.ht_PosJumpNote = 0;
    c.ht_PosJump = 0;
    return true;
}

} // namespace orv
