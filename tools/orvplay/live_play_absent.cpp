// Live play in a build without a sound device: orvplay still renders.
#include <cstdio>

#include "live_play.h"

namespace orvplay
{

const char *const live_play_help = "This orvplay was built without live play: it renders only.\n";

void list_devices(FILE *out)
{
    std::fputs("This orvplay was built without live play: it has no sound devices.\n", out);
}

LiveResult play_live(Session &, const Options &, bool, bool)
{
    std::fprintf(stderr, "orvplay: this orvplay was built without live play: render with --render or -o\n");
    return LiveResult::NoDevice;
}

} // namespace orvplay
