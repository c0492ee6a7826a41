/* xanimate: screen content for recording tests and benchmarks.
 *
 *   xanimate [--scene blocks|still|scroll] [--fps N] [--blocks N] [--speed PX]
 *            [--seconds S]
 *
 * blocks: moving coloured blocks and a sweeping band, every frame different.
 * still: a detailed desktop that never changes (an editor's side bar and
 * dense code text, a photo-like picture).
 * scroll: the same editor whose text scrolls up by PX pixels per frame
 * (default 2, at 60 fps 120 pixels a second), the side bar still.
 * Draws into a window that covers the whole screen (override-redirect, so no
 * window manager moves it) until killed or the time is up. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

#include "xscreen.h"

#define SIDEBAR 300
#define LINE 15

/* Text of line n of an endless source file, and its colour. */
static int codeLine(long n, char *buf, size_t size, uint32_t *colour)
{
    static const char *words[] = {"value", "count", "frame",   "buffer", "stride", "width",  "height", "offset",
                                  "limit", "total", "picture", "packet", "sample", "result", "index"};
    static const uint32_t colours[] = {0xd4d4d4, 0x569cd6, 0xce9178, 0x6a9955, 0xdcdcaa, 0x9cdcfe, 0xc586c0};
    unsigned h = (unsigned)n * 2654435761u;
    int indent = (int)(h >> 28) % 5 * 4;
    const char *a = words[(h >> 8) % 15], *b = words[(h >> 12) % 15], *c = words[(h >> 16) % 15];
    *colour = colours[(h >> 20) % 7];
    switch ((h >> 4) % 6) {
    case 0: return snprintf(buf, size, "%*s// %s %s of the %s, line %ld", indent, "", a, b, c, n);
    case 1:
        return snprintf(buf, size, "%*sif (%s_%ld > %s) { %s += compute(%s, %ld); }", indent, "", a, n % 97, b, c, a,
                        n);
    case 2: return snprintf(buf, size, "%*sconst int %s = %s * %s + %ld; // %s", indent, "", a, b, c, n * 7 % 1000, c);
    case 3:
        return snprintf(buf, size, "%*sfor (size_t i = 0; i < %s.size(); ++i) %s[i] = %s(i, \"%s\");", indent, "", a, b,
                        c, a);
    case 4: return snprintf(buf, size, "%*sreturn %s(%s, %s, %ld);", indent, "", a, b, c, n % 13);
    default: return 0; /* an empty line */
    }
}

static void fill(xcb_connection_t *c, xcb_window_t win, xcb_gcontext_t gc, uint32_t colour, int x, int y, int w, int h)
{
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    xcb_rectangle_t r = {(int16_t)x, (int16_t)y, (uint16_t)w, (uint16_t)h};
    xcb_poly_fill_rectangle(c, win, gc, 1, &r);
}

/* Text lines first..last of the editor at y = line * LINE - offset. */
static void drawLines(xcb_connection_t *c, xcb_window_t win, xcb_gcontext_t gc, long first, long last, long offset)
{
    uint32_t bg = 0x1e1e1e;
    xcb_change_gc(c, gc, XCB_GC_BACKGROUND, &bg);
    for (long n = first; n <= last; ++n) {
        char buf[256];
        uint32_t colour;
        int len = codeLine(n, buf, sizeof buf, &colour);
        int y = (int)(n * LINE - offset);
        fill(c, win, gc, bg, SIDEBAR, y, 4000, LINE);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        char num[16];
        int nl = snprintf(num, sizeof num, "%5ld", n + 1);
        xcb_image_text_8(c, (uint8_t)nl, win, gc, SIDEBAR + 4, (int16_t)(y + 12), num);
        if (len > 0)
            xcb_image_text_8(c, (uint8_t)(len > 255 ? 255 : len), win, gc, SIDEBAR + 50, (int16_t)(y + 12), buf);
        /* Long lines: a second statement after the first. */
        if (len > 0 && n % 3 == 0)
            xcb_image_text_8(c, (uint8_t)(len > 255 ? 255 : len), win, gc, SIDEBAR + 50 + 6 * (len + 4),
                             (int16_t)(y + 12), buf);
    }
}

/* The side bar: a file tree. */
static void drawSidebar(xcb_connection_t *c, xcb_window_t win, xcb_gcontext_t gc, int h)
{
    fill(c, win, gc, 0x252526, 0, 0, SIDEBAR, h);
    uint32_t bg = 0x252526;
    xcb_change_gc(c, gc, XCB_GC_BACKGROUND, &bg);
    for (int i = 0; i * 20 + 20 < h; ++i) {
        char buf[64];
        uint32_t colour = i % 7 == 0 ? 0xe8e8e8 : 0xa0a0a0;
        int len = snprintf(buf, sizeof buf, "%*s%s%d.%s", (i % 7 == 0) ? 1 : 4, "", i % 7 == 0 ? "folder_" : "file_", i,
                           i % 7 == 0 ? "d" : (i % 2 ? "cpp" : "h"));
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        xcb_image_text_8(c, (uint8_t)len, win, gc, 8, (int16_t)(i * 20 + 16), buf);
    }
}

/* A photo-like picture: smooth colours with fine grain. */
static void drawPicture(xcb_connection_t *c, xcb_window_t win, xcb_gcontext_t gc, const xcb_screen_t *s, int x, int y)
{
    enum { PW = 480, PH = 320 };
    static uint32_t px[PW * 40];
    unsigned seed = 7;
    for (int band = 0; band < PH; band += 40) {
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < PW; ++i) {
                seed = seed * 1103515245u + 12345u;
                int g = (int)((seed >> 16) % 24);
                int r = 60 + i * 150 / PW + g, gr = 90 + (band + j) * 120 / PH + g, b = 160 - i * 80 / PW + g;
                px[j * PW + i] = (uint32_t)(r << 16 | gr << 8 | b);
            }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, gc, PW, 40, (int16_t)x, (int16_t)(y + band), 0, s->root_depth,
                      sizeof px, (const uint8_t *)px);
    }
}

int main(int argc, char **argv)
{
    double fps = 60, seconds = 1e9;
    int blocks = 48, speed = 2;
    const char *scene = "blocks";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--scene"))
            scene = argv[i + 1];
        else if (!strcmp(argv[i], "--speed"))
            speed = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--fps"))
            fps = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--blocks"))
            blocks = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
    }
    XScreenWindow screen;
    if (!xscreenOpen(&screen, "xanimate"))
        return 1;
    xcb_connection_t *c = screen.conn;
    const xcb_screen_t *s = screen.screen;
    const xcb_window_t win = screen.window;
    const int w = screen.width, h = screen.height;
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 5, "fixed");
    uint32_t gcvals[2] = {font, 0};
    xcb_create_gc(c, gc, win, XCB_GC_FONT | XCB_GC_GRAPHICS_EXPOSURES, gcvals);
    int text = strcmp(scene, "still") == 0 || strcmp(scene, "scroll") == 0;
    if (text) {
        drawSidebar(c, win, gc, h);
        drawLines(c, win, gc, 0, h / LINE, 0);
        if (!strcmp(scene, "still"))
            drawPicture(c, win, gc, s, w - 560, 120);
    }
    xcb_flush(c);
    xscreenSync(c);
    double start = xscreenNow();
    unsigned seed = 1;
    for (long frame = 0;; ++frame) {
        double t = xscreenNow() - start;
        if (t > seconds)
            break;
        if (!strcmp(scene, "still")) {
            struct timespec ts = {0, 100 * 1000 * 1000};
            nanosleep(&ts, NULL);
            continue;
        }
        if (!strcmp(scene, "scroll")) {
            /* Up by speed pixels; the lines that come into view drawn below. */
            long offset = (frame + 1) * speed;
            xcb_copy_area(c, win, win, gc, SIDEBAR, (int16_t)speed, SIDEBAR, 0, (uint16_t)(w - SIDEBAR),
                          (uint16_t)(h - speed));
            drawLines(c, win, gc, (offset + h - speed) / LINE, (offset + h) / LINE, offset);
            xcb_flush(c);
            xscreenSync(c);
            double next = start + (frame + 1) / fps, left = next - xscreenNow();
            if (left > 0) {
                struct timespec ts = {(time_t)left, (long)((left - (time_t)left) * 1e9)};
                nanosleep(&ts, NULL);
            }
            continue;
        }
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
        xscreenSync(c); /* wait for the server */
        double next = start + (frame + 1) / fps, left = next - xscreenNow();
        if (left > 0) {
            struct timespec ts = {(time_t)left, (long)((left - (time_t)left) * 1e9)};
            nanosleep(&ts, NULL);
        }
    }
    xcb_disconnect(c);
    return 0;
}
