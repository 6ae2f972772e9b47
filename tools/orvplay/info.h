// orvplay --info: what a module holds.
#pragma once

#include <cstdio>
#include <string>

#include "orv_player.h"

namespace orvplay
{

// "m:ss.cc", or "h:mm:ss.cc" from an hour on.
std::string format_time(double seconds);

void print_info(FILE *out, const std::string &file, orv_player *player);

} // namespace orvplay
