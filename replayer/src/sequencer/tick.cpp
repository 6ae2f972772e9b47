// The sequencer: one tick of row timing, position changes and song end.
#include "flow_commands.h"
#include "orv_sequencer.h"
#include "orv_voice.h"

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
        if (ht->ht_StepWaitFrames <= 0 && orv::end_row(*ht, *ht))
            ht->ht_GetNewPosition = 1;
    }
}
}
