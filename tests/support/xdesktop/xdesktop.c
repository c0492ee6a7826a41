/* xdesktop: a desktop of one colour for tests that read the screen.
 *
 *   xdesktop RRGGBB
 *
 * Maps a window as large as the first screen below every other window. Its
 * colour is its X background, so the server itself paints whatever another
 * window uncovers, at once, with no client drawing it (as a root colour does);
 * unlike the root's colour, a compositing manager shows it too (xcompmgr
 * paints a root without a picture grey). Override-redirect, so no window
 * manager frames or raises it. Prints "ready" once the server has mapped it,
 * then stays until killed. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "xscreen.h"

int main(int argc, char **argv)
{
    char *end = NULL;
    const unsigned long rgb = argc == 2 ? strtoul(argv[1], &end, 16) : 0;
    if (argc != 2 || !end || *end || rgb > 0xffffff) {
        fprintf(stderr, "usage: xdesktop RRGGBB\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xdesktop: no X display\n");
        return 1;
    }
    xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (s->root_depth != 24) {
        fprintf(stderr, "xdesktop: the screen's depth is %d, not 24\n", s->root_depth);
        return 1;
    }
    const xcb_window_t win = xcb_generate_id(c);
    /* A 24-bit TrueColor pixel is the colour itself. */
    const uint32_t values[2] = {(uint32_t)rgb, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    /* Below every window mapped before it; later ones are mapped above it. */
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, win, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(c, win);
    xcb_configure_window(c, win, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xscreenSync(c);
    printf("ready\n");
    fflush(stdout);
    for (;;)
        pause();
}
