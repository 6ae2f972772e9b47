#include "status_line.h"

#include <cstdio>

#include "info.h"

namespace orvplay
{

std::string status_line(const orv_player *player, const StatusInfo &info, size_t width)
{
    const orv_tune *ht = orv_player_tune(player);
    orv_player_state st;
    orv_player_get_state(player, &st);

    char head[160];
    // Indexes from 0, as the module text numbers them; counts say "of".
    std::snprintf(head, sizeof head, "%s sub %u of %u pos %03d of %u row %02d spd %d %s / %s |",
                  info.paused ? "PAUSED" : ">>", st.subsong, orv_player_subsong_count(player), st.position,
                  ht->ht_PositionNr, st.row, st.speed, format_time(info.played).c_str(),
                  info.total > 0 ? format_time(info.total).c_str() : "?");
    std::string line = head;
    // One level character per channel, from its volume.
    static const char levels[] = " .:-=+*#@";
    for (unsigned c = 0; c < ht->ht_Channels; c++) {
        const unsigned v = ht->ht_Voices[c].vc_VoiceVolume;
        line += levels[(v > 64 ? 64 : v) * 8 / 64];
    }
    line += "| ";
    line += printable(ht->ht_Name);
    if (line.size() > width)
        line.resize(width);
    return line;
}

} // namespace orvplay
