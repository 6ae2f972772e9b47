// The one-line display of the live player.
#pragma once

#include <cstdint>
#include <string>

#include "orv_player.h"

namespace orvplay
{

struct StatusInfo {
    double played = 0; // seconds heard so far
    double total = 0;  // length of one play; 0 = unknown
    bool paused = false;
    double gain_db = 0; // shown when not 0
};

// At most `width` characters (the terminal's width), no line end.
std::string status_line(const orv_player *player, const StatusInfo &info, size_t width);

} // namespace orvplay
