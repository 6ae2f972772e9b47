// The tempo the output rate gives: a tick lasts a whole number of frames.
#include "player_internal.h"

extern "C" {

void orv_player_get_tempo(const orv_player *player, orv_player_tempo *out)
{
    const orv_tune *ht = player->tune;
    const uint32_t ticks = ht->ht_SpeedMultiplier;
    out->tick_frames = ht->ht_Frequency / 50 / ticks;
    out->exact_tick_frames = ht->ht_Frequency / (50.0 * ticks);
    out->fast_percent = (out->exact_tick_frames / out->tick_frames - 1) * 100;
}
}
