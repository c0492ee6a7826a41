/* What the programs that draw the screen for recording tests (xanimate,
 * avsync-source) share: a window over the whole first screen of the X
 * display, a round trip to the server, the monotonic clock. The window's
 * connection belongs to the thread that opened it; the clock, to any. */
#pragma once

#include <xcb/xcb.h>

typedef struct
{
    xcb_connection_t *conn;
    xcb_screen_t *screen;
    xcb_window_t window;
    int width, height;
} XScreenWindow;

/* Connects to $DISPLAY and maps a black window as large as the first screen
 * (override-redirect, so no window manager moves it). 0 without a display,
 * after a line on stderr that names the program. */
int xscreenOpen(XScreenWindow *out, const char *program);

/* A round trip: the server has handled (drawn) all sent before it returns. */
void xscreenSync(xcb_connection_t *c);

/* Seconds on the monotonic clock. */
double xscreenNow(void);
