// What the player's worker needs from the replayer beyond the plain calls
// it makes itself: opening with a readable error, and the playback state,
// durations and channel meters as single numbers.
#include "orv_player.h"

#include <emscripten.h>

namespace
{

orv_player_error last_error;

} // namespace

extern "C" {

// A player for the module, at 48000 Hz with the default stereo setting
// (as orvplay renders), or null; web_player_error then says why.
EMSCRIPTEN_KEEPALIVE orv_player *web_player_open(const void *data, size_t size)
{
    return orv_player_open_memory(data, size, 48000, 1, &last_error);
}

EMSCRIPTEN_KEEPALIVE const char *web_player_error(void)
{
    return last_error.reason_text[0] ? last_error.reason_text : last_error.message;
}

// The largest module the library opens, so the page can refuse a bigger
// file before reading it.
EMSCRIPTEN_KEEPALIVE size_t web_player_max_module_size(void)
{
    return ORV_PLAYER_MAX_MODULE_SIZE;
}

// One field of the playback state: 0 subsong, 1 position, 2 row, 3 speed,
// 4 ends, 5 finished, 6 the seconds handed out so far, 7 those frames.
EMSCRIPTEN_KEEPALIVE double web_player_state(const orv_player *player, int field)
{
    orv_player_state s;
    orv_player_get_state(player, &s);
    switch (field) {
    case 0:
        return s.subsong;
    case 1:
        return s.position;
    case 2:
        return s.row;
    case 3:
        return s.speed;
    case 4:
        return s.ends;
    case 5:
        return s.finished;
    case 6:
        return s.seconds;
    default:
        return static_cast<double>(s.frame);
    }
}

// Length of one play of the subsong in seconds, negated when the song has
// not ended within the library's cap (the length is then the cap); NaN
// when there is no such subsong.
EMSCRIPTEN_KEEPALIVE double web_player_duration(orv_player *player, uint32_t subsong)
{
    orv_player_duration d;
    if (!orv_player_get_duration(player, subsong, &d))
        return __builtin_nan("");
    return d.ended ? d.seconds : -d.seconds;
}

// The channel's mixed volume 0..64, plus 256 while it is not heard (muted
// or left out by a solo); -1 for a channel the module lacks.
EMSCRIPTEN_KEEPALIVE int web_player_channel(const orv_player *player, uint32_t channel)
{
    orv_player_channel c;
    if (!orv_player_get_channel(player, channel, &c))
        return -1;
    return static_cast<int>(c.volume) + (c.muted ? 256 : 0);
}
}
