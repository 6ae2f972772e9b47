// What the module holds, and the library's version.
#include "player_internal.h"

namespace
{

// ISO-8859-1 is the first 256 code points: one or two UTF-8 bytes each.
std::string utf8_of(const char *latin1)
{
    std::string text;
    // The bytes are read as unsigned because plain char may be signed: a byte such as 0xE9 would
    // then be negative, pass the test for ASCII and go out as a lone, malformed byte.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(latin1); *p; p++) {
        if (*p < 0x80) {
            text += static_cast<char>(*p);
        } else {
            // The top two bits go into the lead byte and the low six into the second. 0xE9 gives
            // 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | *p >> 6);
            text += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return text;
}

} // namespace

namespace orv
{

void convert_names(orv_player &p)
{
    const orv_tune *ht = p.tune;
    // The assignment drops any earlier list and puts the song's name at index 0, so that each
    // instrument pushed after it lands at its own number. The name getters below index by that.
    p.utf8_names.assign(1, utf8_of(ht->ht_Name));
    for (uint32_t nr = 1; nr <= ht->ht_InstrumentNr; nr++)
        p.utf8_names.push_back(utf8_of(ht->ht_Instruments[nr].ins_Name));
}

} // namespace orv

extern "C" {

uint32_t orv_player_version(void)
{
    return ORV_PLAYER_VERSION;
}

const char *orv_player_version_text(void)
{
#define ORV_TEXT(x) #x
// The second macro is needed because # does not expand its argument: going through it turns the
// version macros into their numbers first. The adjacent literals then join into one constant
// string.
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
    // Opening writes three characters into four zeroed ones, so the text is terminated.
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

const char *orv_player_name_utf8(const orv_player *player)
{
    return player->utf8_names[0].c_str();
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
    // Instruments count from 1. Number 0 is refused here as in the UTF-8 getter, where it would
    // return the song's name.
    if (nr < 1 || nr > player->tune->ht_InstrumentNr)
        return nullptr;
    return player->tune->ht_Instruments[nr].ins_Name;
}

const char *orv_player_instrument_name_utf8(const orv_player *player, uint32_t nr)
{
    if (nr < 1 || nr > player->tune->ht_InstrumentNr)
        return nullptr;
    // The pointer belongs to the player's string and ends with the player.
    return player->utf8_names[nr].c_str();
}
}
