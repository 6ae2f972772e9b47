/*
 * display.h - a hold on the display while the window opens.
 *
 * An X server resets when its last client leaves, and while it resets it
 * drops or refuses new connections. SDL's x11 drivers may open a connection
 * to see that the display is there, close it and open their own: on a server
 * with no other client (a bare Xvfb) that close sets off a reset, and SDL's
 * next open fails. A connection of the program's own, held until SDL has
 * its window, keeps the server from resetting under it.
 */
#ifndef KELVRA_DISPLAY_H
#define KELVRA_DISPLAY_H

#ifdef __cplusplus
extern "C" {
#endif

struct DisplayHold;

/* A connection to the X display that DISPLAY names, or null when there is
 * none to hold (no DISPLAY, no server, no X library, not on X). */
struct DisplayHold *HoldDisplay(void);
/* Closes the connection; null is allowed. */
void ReleaseDisplay(struct DisplayHold *hold);

#ifdef __cplusplus
}
#endif

#endif
