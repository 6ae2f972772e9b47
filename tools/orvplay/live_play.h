// Playing a session through the sound device ("ahi.device").
#pragma once

#include "options.h"
#include "session.h"

namespace orvplay
{

enum class LiveResult { Done, NextFile, Quit, NoDevice };

// status: show the status line and take keys (stdout and stdin are a
// terminal and not -q).
LiveResult play_live(Session &session, const Options &options, bool status);

} // namespace orvplay
