/* xanimate: keeps the X screen busy with moving coloured blocks, so that
 * screen recordings in tests and benchmarks have changing content.
 *
 *   xanimate [--fps N] [--blocks N] [--seconds S]
 *
 * Draws into a window that covers the whole screen (override-redirect, so no
 * window manager moves it) until killed or the time is up. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    double fps = 60, seconds = 1e9;
    int blocks = 48;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--fps"))
            fps = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--blocks"))
            blocks = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
    }
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xanimate: no X display\n");
        return 1;
    }
    xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    int w = s->width_in_pixels, h = s->height_in_pixels;
    xcb_window_t win = xcb_generate_id(c);
    uint32_t vals[2] = {s->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, vals);
    xcb_map_window(c, win);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, win, 0, NULL);
    xcb_flush(c);
    double start = now();
    unsigned seed = 1;
    for (long frame = 0;; ++frame) {
        double t = now() - start;
        if (t > seconds)
            break;
        /* A sweeping band plus blocks that wander over the screen. */
        uint32_t band = 0x202020 + ((frame * 3) & 0x3f) * 0x010101;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &band);
        xcb_rectangle_t bar = {(int16_t)((frame * 8) % w), 0, 16, (uint16_t)h};
        xcb_poly_fill_rectangle(c, win, gc, 1, &bar);
        for (int b = 0; b < blocks; ++b) {
            seed = seed * 1103515245u + 12345u;
            uint32_t color = (seed >> 8) & 0xffffff;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &color);
            int bx = (int)((b * 397 + frame * (3 + b % 7)) % (w > 160 ? w - 160 : 1));
            int by = (int)((b * 211 + frame * (2 + b % 5)) % (h > 100 ? h - 100 : 1));
            xcb_rectangle_t r = {(int16_t)bx, (int16_t)by, 160, 100};
            xcb_poly_fill_rectangle(c, win, gc, 1, &r);
        }
        xcb_flush(c);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* wait for the server */
        double next = start + (frame + 1) / fps, left = next - now();
        if (left > 0) {
            struct timespec ts = {(time_t)left, (long)((left - (time_t)left) * 1e9)};
            nanosleep(&ts, NULL);
        }
    }
    xcb_disconnect(c);
    return 0;
}
