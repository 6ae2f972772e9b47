// The signals that end a tool, and what runs before they do.
#pragma once

#include <csignal>

namespace tool_io
{

// An async-signal-safe action, such as giving the terminal back.
using EndingCleanup = void (*)();

// From now on every catchable signal whose default action ends the process
// first removes the temporary file being written and runs the cleanup set
// below, then ends the process by the same signal, so that the parent sees
// how it ended. Signals already ignored (nohup) stay ignored, and `spared`
// (0 for none) keeps the handler it has. SIGXFSZ is ignored instead: a write
// beyond the file size limit then fails with EFBIG and is reported.
void catch_ending_signals(int spared = 0);

// At most one at a time; nullptr removes it.
void set_ending_cleanup(EndingCleanup cleanup);

// Holds the asynchronous ending signals off in the calling thread while it
// lives (faults and SIGPIPE still arrive at once); a thread started
// meanwhile keeps them held for good.
class EndingSignalsHeld
{
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;

  private:
#ifdef _WIN32
    // Windows: Ctrl-C and Ctrl-Break wait until the last hold ends.
#else
    sigset_t saved_;
#endif
};

} // namespace tool_io
