// orvplay --info: what a module holds.
#pragma once

#include <cstdio>
#include <string>

#include "orv_player.h"

namespace orvplay
{

// "m:ss.cc", or "h:mm:ss.cc" from an hour on.
std::string format_time(double seconds);

// A name from a module as it may go to a terminal: control characters
// (which could move the cursor or change colours) become '?'.
std::string printable(const char *name);

void print_info(FILE *out, const std::string &file, orv_player *player);

} // namespace orvplay
