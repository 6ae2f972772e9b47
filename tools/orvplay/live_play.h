// Playing a session through the sound device ("ahi.device").
#pragma once

#include "options.h"
#include "session.h"

namespace orvplay
{

enum class LiveResult { Done, NextFile, PreviousFile, Quit, Interrupted, NoDevice };

// What --help says of live play: its keys, or that it is not built.
extern const char *const live_play_help;

// status: show the status line; keys: take keys from the terminal on stdin.
LiveResult play_live(Session &session, const Options &options, bool status, bool keys);

} // namespace orvplay
