/* The full-screen test window, the round trip and the clock of xscreen.h. */
#include "xscreen.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Writes into out only when it returns 1; on 0, out is left as it was. */
int xscreenOpen(XScreenWindow *out, const char *program)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "%s: no X display\n", program);
        return 0;
    }
    xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t win = xcb_generate_id(c);
    /* The values follow the mask's bit order, with the background pixel before override-redirect:
       a black background, then override-redirect set to true. */
    uint32_t vals[2] = {s->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      vals);
    /* The map request is only buffered here, and nothing in this function flushes it; a caller
       that needs the window on screen calls xscreenSync. */
    xcb_map_window(c, win);
    out->conn = c;
    out->screen = s;
    out->window = win;
    out->width = s->width_in_pixels;
    out->height = s->height_in_pixels;
    return 1;
}

void xscreenSync(xcb_connection_t *c)
{
    /* GetInputFocus is a request with a reply, and the server answers requests in order, so
       waiting for its reply means every earlier request on this connection has been handled. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
}

double xscreenNow(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* For example, 5 s and 250000000 ns give 5.25; the monotonic clock does not jump when the wall
       clock is set. */
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
