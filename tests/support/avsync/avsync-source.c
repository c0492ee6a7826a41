/* avsync-source: flashes a window over the whole screen and beeps through the
 * sound server at the same moment, again and again, so that a recording of
 * the screen and its sound shows how far apart the two land.
 *
 *   avsync-source [--period S] [--start S] [--seconds S] [--quiet FROM,TO]...
 *
 * Beeps (100 ms of 1 kHz) start at START, START+PERIOD, ... seconds; none
 * within a --quiet window (where a test stalls the sound server, so that the
 * time a beep is heard cannot be known). The beep is written into a playback
 * stream; it is heard when the stream's latency has passed, and the flash is
 * drawn white at that moment and black again 150 ms later.
 * The audio thread writes the stream and schedules flashes; the main thread
 * owns the X connection and draws them. */
#include <math.h>
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

#include "xscreen.h"

#define RATE 48000
#define BLOCK (RATE / 200) /* 5 ms */
#define BEEP_SAMPLES (RATE / 10)
#define MAX_QUIET 8

static double period = 0.77, start = 1.0, seconds = 10;
static double quiet[MAX_QUIET][2];
static int quietCount;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
static double flashes[4096];
static int flashCount, finished;

static void sleepUntil(double t)
{
    struct timespec ts;
    ts.tv_sec = (time_t)t;
    ts.tv_nsec = (long)((t - (double)ts.tv_sec) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL);
}

static int isQuiet(double t)
{
    for (int i = 0; i < quietCount; ++i)
        if (t >= quiet[i][0] - 0.3 && t <= quiet[i][1] + 0.5)
            return 1;
    return 0;
}

static double t0;

static void *audioThread(void *arg)
{
    (void)arg;
    pa_sample_spec spec = {PA_SAMPLE_S16LE, RATE, 1};
    pa_buffer_attr attr;
    memset(&attr, 0xff, sizeof attr);
    attr.tlength = RATE / 50 * 2; /* 20 ms: the flash follows the write closely */
    int err = 0;
    pa_simple *s = pa_simple_new(NULL, "avsync-source", PA_STREAM_PLAYBACK, NULL, "beeps", &spec, NULL, &attr, &err);
    if (!s) {
        fprintf(stderr, "avsync-source: no sound server: %s\n", pa_strerror(err));
        exit(1);
    }
    int16_t block[BLOCK];
    double next = start;
    int beepPos = -1;
    for (;;) {
        double t = xscreenNow() - t0;
        if (t > seconds)
            break;
        if (beepPos < 0 && t >= next) {
            next += period;
            if (!isQuiet(t)) {
                /* Everything written so far is heard before this block. */
                pa_usec_t latency = pa_simple_get_latency(s, &err);
                pthread_mutex_lock(&lock);
                if (flashCount < 4096)
                    flashes[flashCount++] = xscreenNow() + latency / 1e6;
                pthread_cond_signal(&cond);
                pthread_mutex_unlock(&lock);
                beepPos = 0;
            }
        }
        for (int i = 0; i < BLOCK; ++i) {
            if (beepPos >= 0 && beepPos < BEEP_SAMPLES) {
                block[i] = (int16_t)(16000 * sin(2 * M_PI * 1000.0 * beepPos / RATE));
                ++beepPos;
            } else {
                block[i] = 0;
                if (beepPos >= BEEP_SAMPLES)
                    beepPos = -1;
            }
        }
        if (pa_simple_write(s, block, sizeof block, &err) < 0) {
            fprintf(stderr, "avsync-source: write failed: %s\n", pa_strerror(err));
            exit(1);
        }
    }
    pa_simple_free(s);
    pthread_mutex_lock(&lock);
    finished = 1;
    pthread_cond_signal(&cond);
    pthread_mutex_unlock(&lock);
    return NULL;
}

/* The whole window in one colour, drawn when this returns. */
static void fill(const XScreenWindow *screen, xcb_gcontext_t gc, uint32_t colour)
{
    xcb_change_gc(screen->conn, gc, XCB_GC_FOREGROUND, &colour);
    xcb_rectangle_t r = {0, 0, (uint16_t)screen->width, (uint16_t)screen->height};
    xcb_poly_fill_rectangle(screen->conn, screen->window, gc, 1, &r);
    xscreenSync(screen->conn);
}

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--period"))
            period = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--start"))
            start = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--quiet") && quietCount < MAX_QUIET
                 && sscanf(argv[i + 1], "%lf,%lf", &quiet[quietCount][0], &quiet[quietCount][1]) == 2)
            ++quietCount;
    }
    XScreenWindow screen;
    if (!xscreenOpen(&screen, "avsync-source"))
        return 1;
    const uint32_t black = screen.screen->black_pixel, white = screen.screen->white_pixel;
    xcb_gcontext_t gc = xcb_generate_id(screen.conn);
    xcb_create_gc(screen.conn, gc, screen.window, 0, NULL);
    fill(&screen, gc, black);

    t0 = xscreenNow();
    pthread_t audio;
    pthread_create(&audio, NULL, audioThread, NULL);
    int shown = 0;
    pthread_mutex_lock(&lock);
    for (;;) {
        while (shown == flashCount && !finished)
            pthread_cond_wait(&cond, &lock);
        if (shown == flashCount)
            break;
        double at = flashes[shown++];
        pthread_mutex_unlock(&lock);
        sleepUntil(at);
        fill(&screen, gc, white);
        printf("flash %.3f\n", at - t0);
        fflush(stdout);
        sleepUntil(at + 0.15);
        fill(&screen, gc, black);
        pthread_mutex_lock(&lock);
    }
    pthread_mutex_unlock(&lock);
    pthread_join(audio, NULL);
    xcb_disconnect(screen.conn);
    return 0;
}
