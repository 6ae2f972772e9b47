// orvplay -o: a session rendered into a 16-bit stereo WAV file.
#pragma once

#include <atomic>
#include <string>

#include "session.h"

namespace orvplay
{

// Returns false after printing why (the file is then removed).
// Stops (and removes the file) when stop becomes true.
bool render_wav(Session &session, const Options &options, const std::string &out, bool progress,
                const std::atomic<bool> &stop);

} // namespace orvplay
