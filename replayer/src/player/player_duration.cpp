// Subsong lengths, measured when first asked for and kept.
#include "player_internal.h"

extern "C" {

bool orv_player_get_duration(orv_player *player, uint32_t subsong, orv_player_duration *out)
{
    if (subsong >= orv_player_subsong_count(player))
        return false;
    std::optional<orv_player_duration> &cached = player->durations[subsong];
    if (!cached) {
        orv_player_duration d = orv::measure(player->tune, subsong);
        d.seconds = static_cast<double>(d.frames) / player->rate;
        cached = d;
    }
    *out = *cached;
    return true;
}
}
