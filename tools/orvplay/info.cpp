/*
 * Prints a module's properties as lines of text, and holds two small text helpers. print_info asks
 * the player for each value and writes it straight to the given stream, using format_time for
 * subsong lengths. cut_to_width is independent of both. The functions share no state.
 */
#include "info.h"

#include <algorithm>
#include <cmath>

#include "terminal_text.h"

namespace orvplay
{

std::string format_time(double seconds)
{
    // Rounded once, before the split, so a carry reaches every field: 59.999 s becomes 6000
    // hundredths and prints as 1:00.00, not 0:60.00. Negative times count as zero.
    const long centis = std::lround(std::max(seconds, 0.0) * 100);
    // For 3725.5 s, centis is 372550, giving h 1, m 62 % 60 = 2, s 3725 % 60 = 5 and c 50:
    // "1:02:05.50".
    const long h = centis / 360000, m = centis / 6000 % 60, s = centis / 100 % 60, c = centis % 100;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", h, m, s, c);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", m, s, c);
    return text;
}

std::string cut_to_width(const std::string &utf8, size_t width)
{
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls at the
    // first byte of character width + 1, so a width of 0 gives an empty string.
    for (size_t i = 0; i < utf8.size(); i++)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && characters++ == width)
            return utf8.substr(0, i);
    return utf8;
}

void print_info(FILE *out, const std::string &file, orv_player *player)
{
    std::fprintf(out, "File:             %s\n", tool_io::shown_name(file, out).c_str());
    std::fprintf(out, "Format:           %s version %u\n", orv_player_format(player),
                 orv_player_format_version(player));
    std::fprintf(out, "Name:             %s\n", tool_io::printable(orv_player_name_utf8(player)).c_str());
    std::fprintf(out, "Channels:         %u\n", orv_player_channels(player));
    std::fprintf(out, "Positions:        %u\n", orv_player_positions(player));
    std::fprintf(out, "Track length:     %u\n", orv_player_track_length(player));
    std::fprintf(out, "Tracks:           %u\n", orv_player_tracks(player));
    const uint32_t multiplier = orv_player_speed_multiplier(player);
    std::fprintf(out, "Speed multiplier: %u (%u ticks a second)\n", multiplier, 50u * multiplier);
    std::fprintf(out, "Restart:          %u\n", orv_player_restart(player));
    std::fprintf(out, "Gain:             %u%%\n", orv_player_gain(player));
    uint32_t left, right;
    orv_player_stereo_pans(player, &left, &right);
    std::fprintf(out, "Stereo:           %u (pans %u and %u)\n", orv_player_stereo(player), left, right);
    const uint32_t subsongs = orv_player_subsong_count(player);
    std::fprintf(out, "Subsongs:         %u\n", subsongs);
    for (uint32_t s = 0; s < subsongs; s++) {
        orv_player_duration d;
        // Stays "unknown" when the player gives no duration. If the song had not ended, the
        // seconds are only a lower bound, hence "more than".
        std::string length = "unknown";
        if (orv_player_get_duration(player, s, &d))
            length = d.ended ? format_time(d.seconds) : "more than " + format_time(d.seconds);
        std::fprintf(out, "  %3u  position %3d  %s\n", s, orv_player_subsong_start(player, s),
                     length.c_str());
    }
    const uint32_t instruments = orv_player_instrument_count(player);
    std::fprintf(out, "Instruments:      %u\n", instruments);
    // Instruments count from 1 and the last is included, unlike subsongs, which count from 0.
    for (uint32_t i = 1; i <= instruments; i++)
        std::fprintf(out, "  %3u  %s\n", i,
                     tool_io::printable(orv_player_instrument_name_utf8(player, i)).c_str());
}

} // namespace orvplay
