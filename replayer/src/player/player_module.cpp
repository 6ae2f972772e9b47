// What the module holds, and the library's version.
#include "player_internal.h"

extern "C" {

uint32_t orv_player_version(void)
{
    return ORV_PLAYER_VERSION;
}

const char *orv_player_version_text(void)
{
#define ORV_TEXT(x) #x
#define ORV_VERSION_TEXT(a, b, c) ORV_TEXT(a) "." ORV_TEXT(b) "." ORV_TEXT(c)
    return ORV_VERSION_TEXT(ORV_PLAYER_VERSION_MAJOR, ORV_PLAYER_VERSION_MINOR, ORV_PLAYER_VERSION_PATCH);
#undef ORV_VERSION_TEXT
#undef ORV_TEXT
}

uint32_t orv_player_rate(const orv_player *player)
{
    return player->rate;
}

const char *orv_player_format(const orv_player *player)
{
    return player->format.data();
}

uint32_t orv_player_format_version(const orv_player *player)
{
    return player->format_version;
}

const char *orv_player_name(const orv_player *player)
{
    return player->tune->ht_Name;
}

uint32_t orv_player_channels(const orv_player *player)
{
    return player->tune->ht_Channels;
}

uint32_t orv_player_positions(const orv_player *player)
{
    return player->tune->ht_PositionNr;
}

uint32_t orv_player_track_length(const orv_player *player)
{
    return player->tune->ht_TrackLength;
}

uint32_t orv_player_tracks(const orv_player *player)
{
    return player->tune->ht_TrackNr + 1u;
}

uint32_t orv_player_speed_multiplier(const orv_player *player)
{
    return player->tune->ht_SpeedMultiplier;
}

uint32_t orv_player_restart(const orv_player *player)
{
    return player->tune->ht_Restart;
}

uint32_t orv_player_instrument_count(const orv_player *player)
{
    return player->tune->ht_InstrumentNr;
}

const char *orv_player_instrument_name(const orv_player *player, uint32_t nr)
{
    if (nr < 1 || nr > player->tune->ht_InstrumentNr)
        return nullptr;
    return player->tune->ht_Instruments[nr].ins_Name;
}
}
