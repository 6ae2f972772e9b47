// orvplay --info: what a module holds.
#pragma once

#include <cstdio>
#include <string>

#include "orv_player.h"

namespace orvplay
{

// "m:ss.cc", or "h:mm:ss.cc" from an hour on.
std::string format_time(double seconds);

// The text cut to at most width characters, never inside one.
std::string cut_to_width(const std::string &utf8, size_t width);

void print_info(FILE *out, const std::string &file, orv_player *player);

} // namespace orvplay
