#include "info.h"

#include <cmath>

namespace orvplay
{

std::string format_time(double seconds)
{
    const long centis = std::lround(std::max(seconds, 0.0) * 100);
    const long h = centis / 360000, m = centis / 6000 % 60, s = centis / 100 % 60, c = centis % 100;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", h, m, s, c);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", m, s, c);
    return text;
}

std::string printable(const char *name)
{
    std::string text = name;
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

void print_info(FILE *out, const std::string &file, orv_player *player)
{
    const orv_tune *ht = orv_player_tune(player);
    std::fprintf(out, "File:             %s\n", file.c_str());
    std::fprintf(out, "Format:           %s version %u\n", orv_player_format(player),
                 orv_player_format_version(player));
    std::fprintf(out, "Name:             %s\n", printable(ht->ht_Name).c_str());
    std::fprintf(out, "Channels:         %u\n", ht->ht_Channels);
    std::fprintf(out, "Positions:        %u\n", ht->ht_PositionNr);
    std::fprintf(out, "Track length:     %u\n", ht->ht_TrackLength);
    std::fprintf(out, "Tracks:           %u\n", ht->ht_TrackNr + 1u);
    std::fprintf(out, "Speed multiplier: %u (%u ticks a second)\n", ht->ht_SpeedMultiplier,
                 50u * ht->ht_SpeedMultiplier);
    std::fprintf(out, "Restart:          %u\n", ht->ht_Restart);
    std::fprintf(out, "Gain:             %d%%\n",
                 static_cast<int>(std::lround(ht->ht_mixgain * 100.0 / 256)));
    std::fprintf(out, "Stereo:           %d (pans %d and %d)\n", ht->ht_defstereo, ht->ht_defpanleft,
                 ht->ht_defpanright);
    const uint32_t subsongs = orv_player_subsong_count(player);
    std::fprintf(out, "Subsongs:         %u\n", subsongs);
    for (uint32_t s = 0; s < subsongs; s++) {
        const unsigned start = s == 0 ? 0u : ht->ht_Subsongs[s - 1];
        orv_player_duration d;
        std::string length = "unknown";
        if (orv_player_get_duration(player, s, &d))
            length = d.ended ? format_time(d.seconds) : "more than " + format_time(d.seconds);
        std::fprintf(out, "  %3u  position %3u  %s\n", s, start, length.c_str());
    }
    std::fprintf(out, "Instruments:      %u\n", ht->ht_InstrumentNr);
    for (unsigned i = 1; i <= ht->ht_InstrumentNr; i++)
        std::fprintf(out, "  %3u  %s\n", i, printable(ht->ht_Instruments[i].ins_Name).c_str());
}

} // namespace orvplay
