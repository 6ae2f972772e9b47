// Playing a session through the sound device ("ahi.device").
#pragma once

#include <cstdio>

#include "options.h"
#include "session.h"

namespace orvplay
{

// NoDevice: it did not open; DeviceLost: it failed while playing and did
// not open again.
enum class LiveResult { Done, NextFile, PreviousFile, Quit, Interrupted, NoDevice, DeviceLost };

// The ALSA PCMs that play, as aplay -L lists them: a name a line, and its
// description indented below.
void list_devices(FILE *out);

// What --help says of live play: its keys, or that it is not built.
extern const char *const live_play_help;

// status: show the status line; keys: take keys from the terminal on stdin.
LiveResult play_live(Session &session, const Options &options, bool status, bool keys);

} // namespace orvplay
