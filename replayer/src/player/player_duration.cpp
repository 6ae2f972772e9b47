// Subsong lengths, all measured together when the first is asked for, and
// kept.
#include <new>

#include "player_internal.h"

extern "C" {

bool orv_player_get_duration(orv_player *player, uint32_t subsong, orv_player_duration *out)
{
    if (subsong >= orv_player_subsong_count(player))
        return false;
    if (!player->durations[subsong]) {
        try {
            const std::vector<orv_player_duration> all = orv::measure_all(player->tune, player->rate);
            std::copy(all.begin(), all.end(), player->durations.begin());
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    *out = *player->durations[subsong];
    return true;
}
}
