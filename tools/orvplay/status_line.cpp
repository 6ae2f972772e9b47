#include "status_line.h"

#include <cstdio>

#include "info.h"
#include "terminal_text.h"

namespace orvplay
{

std::string status_line(const orv_player *player, const StatusInfo &info, size_t width)
{
    orv_player_state st;
    orv_player_get_state(player, &st);

    char head[160];
    // Indexes from 0, as the module text numbers them; counts say "of".
    char gain[32] = "";
    if (info.gain_db != 0)
        std::snprintf(gain, sizeof gain, " vol %+.0f dB", info.gain_db);
    std::snprintf(head, sizeof head, "%s sub %u of %u pos %03d of %u row %02d spd %d %s / %s%s |",
                  info.paused ? "PAUSED" : ">>", st.subsong, orv_player_subsong_count(player), st.position,
                  orv_player_positions(player), st.row, st.speed, format_time(info.played).c_str(),
                  info.total > 0 ? format_time(info.total).c_str() : "?", gain);
    std::string line = head;
    // One level character per channel, from its volume; 'm' for a channel
    // that is not heard (muted, or left out by a solo).
    static const char levels[] = " .:-=+*#@";
    orv_player_channel channel;
    for (uint32_t c = 0; orv_player_get_channel(player, c, &channel); c++)
        line += channel.muted ? 'm' : levels[(channel.volume > 64 ? 64 : channel.volume) * 8 / 64];
    line += "| ";
    line += tool_io::printable(orv_player_name_utf8(player));
    return cut_to_width(line, width);
}

} // namespace orvplay
