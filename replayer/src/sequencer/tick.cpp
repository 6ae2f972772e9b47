// The sequencer: one tick of row timing, position changes and song end.
#include "orv_replay.h"

namespace
{

void fetch_position_tracks(orv_tune *ht)
{
    // The look-ahead after the last position is position 0, whatever the restart.
    const int32_t next = ht->ht_PosNr + 1 == ht->ht_PositionNr ? 0 : ht->ht_PosNr + 1;
    const orv_position &cur = ht->ht_Positions[ht->ht_PosNr];
    const orv_position &nxt = ht->ht_Positions[next];
    for (uint32_t i = 0; i < ht->ht_Channels; ++i) {
        orv_voice &v = ht->ht_Voices[i];
        v.vc_Track = cur.pos_Track[i];
        v.vc_Transpose = cur.pos_Transpose[i];
        v.vc_NextTrack = nxt.pos_Track[i];
        v.vc_NextTranspose = nxt.pos_Transpose[i];
    }
    ht->ht_GetNewPosition = 0;
}

void end_row(orv_tune *ht)
{
    if (!ht->ht_PatternBreak) {
        ++ht->ht_NoteNr;
        if (ht->ht_NoteNr >= ht->ht_TrackLength) {
            ht->ht_PosJump = static_cast<uint16_t>(ht->ht_PosNr + 1);
            ht->ht_PosJumpNote = 0;
            ht->ht_PatternBreak = 1;
        }
    }
    if (!ht->ht_PatternBreak)
        return;
    ht->ht_PatternBreak = 0;
    // Compared unsigned before it becomes the signed position: a jump
    // target beyond the list ends the song like one just past its end.
    if (ht->ht_PosJump >= ht->ht_PositionNr) {
        ht->ht_SongEndReached = 1;
        ht->ht_PosNr = static_cast<int16_t>(ht->ht_Restart);
    } else {
        ht->ht_PosNr = static_cast<int16_t>(ht->ht_PosJump);
    }
    ht->ht_NoteNr = static_cast<int16_t>(ht->ht_PosJumpNote);
    ht->ht_PosJumpNote = 0;
    ht->ht_PosJump = 0;
    ht->ht_GetNewPosition = 1;
}

} // namespace

extern "C" {

void orv_play_irq(orv_tune *ht)
{
    orv_play_course(ht);
    const double freq = ht->ht_Frequency;
    for (uint32_t i = 0; i < ht->ht_Channels; ++i)
        orv_set_audio(&ht->ht_Voices[i], freq);
}

void orv_play_course(orv_tune *ht)
{
    const uint32_t chans = ht->ht_Channels;
    if (ht->ht_StepWaitFrames <= 0) {
        if (ht->ht_GetNewPosition)
            fetch_position_tracks(ht);
        // Every step before any voice's per-tick update, so a later voice's
        // speed, volume or jump is in force when the updates run.
        for (uint32_t i = 0; i < chans; ++i)
            orv_process_step(ht, &ht->ht_Voices[i]);
        ht->ht_StepWaitFrames = ht->ht_Tempo;
    }
    for (uint32_t i = 0; i < chans; ++i)
        orv_process_frame(ht, &ht->ht_Voices[i]);
    ++ht->ht_PlayingTime;
    if (ht->ht_Tempo > 0) {
        --ht->ht_StepWaitFrames;
        if (ht->ht_StepWaitFrames <= 0)
            end_row(ht);
    }
}
}
