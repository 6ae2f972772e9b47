// The page's side of waiting (exec_web.js): the program's thread sleeps
// (Asyncify unwinds it back to the browser) until a signal is raised.
#pragma once

extern "C" {
// Returns after the next kelvra_wake, or at once if one came since the
// last sleep.
void kelvra_sleep(void);
// Wakes the sleeper, once the browser's current task is over.
void kelvra_wake(void);
}
