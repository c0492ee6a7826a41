/* avsync-source: flashes a window over the whole screen and beeps through the
 * sound server at the same moment, again and again, so that a recording of
 * the screen and its sound shows how far apart the two land.
 *
 *   avsync-source [--period S] [--start S] [--seconds S] [--quiet FROM,TO]... [--held]
 *
 * Beeps (100 ms of 1 kHz) start at START, START+PERIOD, ... seconds, up to
 * half a second before the end; none while quiet: within a --quiet window, or
 * between SIGUSR1 and a second after the next SIGUSR2 (a test stalls the
 * sound server then, so the time a beep is heard cannot be known; signals
 * follow the stall itself however late a loaded machine makes it, and on a
 * busy machine the first beep within half a second of the sink's return was
 * heard 100-250 ms after its flash).
 * --held starts quiet, as after a SIGUSR1.
 * The beep is written into a playback stream; it is heard when the stream's
 * latency has passed, and the flash is drawn white at that moment and black
 * again 150 ms later. A small square in the top left corner changes every
 * 10 ms, so that every picture a recorder takes differs from the one before
 * and stays in its file: the step before a flash's picture then shows how
 * finely the recording sampled the screen there.
 * Prints "ready" once the signals are handled, then "flash T late MS" for each
 * flash (MS: how late the server had drawn it), and "drained" once a hold has
 * begun and everything written before it has been heard.
 * The audio thread writes the stream and schedules flashes; the main thread
 * owns the X connection and draws them and the square. */
#include <math.h>
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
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
#define TICK 0.01

static double period = 0.77, start = 1.0, seconds = 10;
static double quiet[MAX_QUIET][2];
static int quietCount;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cond; /* on the monotonic clock */
static double flashes[4096];
static int flashCount, finished;

/* Set by the signals (taken by the main thread only): held from SIGUSR1;
 * SIGUSR2 ends the hold a second later (heldUntilMs, since startMs). */
static double startMs;
static volatile sig_atomic_t held, heldUntilMs;

static int msSinceStart(void)
{
    return (int)(xscreenNow() * 1000 - startMs);
}

static void onSignal(int sig)
{
    if (sig == SIGUSR1) {
        held = 1;
    } else {
        heldUntilMs = msSinceStart() + 1000;
        held = 0;
    }
}

static int isQuiet(double t)
{
    if (held || msSinceStart() < heldUntilMs)
        return 1;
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
    int beepPos = -1, drainedOnce = held; /* nothing written yet to drain */
    for (;;) {
        double t = xscreenNow() - t0;
        if (t > seconds && beepPos < 0) /* a beep under way is written whole */
            break;
        if (beepPos < 0 && t >= next) {
            next += period;
            /* None in the last half second: a playback stream's end moved
             * the beep just before it by about 50 ms in the sink's monitor. */
            if (!isQuiet(t) && t < seconds - 0.5) {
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
        /* Held, and the beep under way written whole: once all of it has
         * been heard, say so, so that a test stalls the sink only then. */
        if (held && !drainedOnce && beepPos < 0) {
            if (pa_simple_drain(s, &err) < 0) {
                fprintf(stderr, "avsync-source: drain failed: %s\n", pa_strerror(err));
                exit(1);
            }
            drainedOnce = 1;
            printf("drained\n");
            fflush(stdout);
        } else if (!held) {
            drainedOnce = 0;
        }
    }
    /* The last beep is heard whole before the flashes end. */
    pa_simple_drain(s, &err);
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
    startMs = xscreenNow() * 1000;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, NULL);
    sigaction(SIGUSR2, &sa, NULL);
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &condAttr);
    for (int i = 1; i < argc; ++i) {
        const char *value = i + 1 < argc ? argv[i + 1] : "";
        if (!strcmp(argv[i], "--held")) {
            held = 1;
            continue;
        }
        if (!strcmp(argv[i], "--period"))
            period = atof(value);
        else if (!strcmp(argv[i], "--start"))
            start = atof(value);
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(value);
        else if (!strcmp(argv[i], "--quiet") && quietCount < MAX_QUIET
                 && sscanf(value, "%lf,%lf", &quiet[quietCount][0], &quiet[quietCount][1]) == 2)
            ++quietCount;
        ++i;
    }
    XScreenWindow screen;
    if (!xscreenOpen(&screen, "avsync-source"))
        return 1;
    const uint32_t black = screen.screen->black_pixel, white = screen.screen->white_pixel;
    xcb_gcontext_t gc = xcb_generate_id(screen.conn);
    xcb_create_gc(screen.conn, gc, screen.window, 0, NULL);
    fill(&screen, gc, black);

    printf("ready\n");
    fflush(stdout);

    t0 = xscreenNow();
    /* The audio thread never takes the signals: its writes and latency
     * queries are not to be cut short. */
    sigset_t usr, before;
    sigemptyset(&usr);
    sigaddset(&usr, SIGUSR1);
    sigaddset(&usr, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr, &before);
    pthread_t audio;
    pthread_create(&audio, NULL, audioThread, NULL);
    pthread_sigmask(SIG_SETMASK, &before, NULL);
    int shown = 0, tickOn = 0;
    double nextTick = t0, whiteUntil = 0;
    const uint32_t tickColours[2] = {0x101010, 0x202020};
    const xcb_rectangle_t tickSquare = {0, 0, 16, 16};
    pthread_mutex_lock(&lock);
    while (!finished || shown < flashCount || whiteUntil > 0) {
        const double now = xscreenNow();
        double due = nextTick;
        if (shown < flashCount && flashes[shown] < due)
            due = flashes[shown];
        if (whiteUntil > 0 && whiteUntil < due)
            due = whiteUntil;
        if (now < due) {
            struct timespec ts;
            ts.tv_sec = (time_t)due;
            ts.tv_nsec = (long)((due - (double)ts.tv_sec) * 1e9);
            pthread_cond_timedwait(&cond, &lock, &ts);
            continue;
        }
        const int flashNow = shown < flashCount && now >= flashes[shown];
        const double at = flashNow ? flashes[shown++] : 0;
        pthread_mutex_unlock(&lock);
        if (whiteUntil > 0 && now >= whiteUntil) {
            fill(&screen, gc, black);
            whiteUntil = 0;
        }
        if (flashNow) {
            fill(&screen, gc, white);
            printf("flash %.3f late %.1f\n", at - t0, (xscreenNow() - at) * 1000);
            fflush(stdout);
            whiteUntil = at + 0.15;
        }
        if (now >= nextTick) {
            tickOn = !tickOn;
            xcb_change_gc(screen.conn, gc, XCB_GC_FOREGROUND, &tickColours[tickOn]);
            xcb_poly_fill_rectangle(screen.conn, screen.window, gc, 1, &tickSquare);
            xcb_flush(screen.conn);
            nextTick = now + TICK;
        }
        pthread_mutex_lock(&lock);
    }
    pthread_mutex_unlock(&lock);
    pthread_join(audio, NULL);
    xcb_disconnect(screen.conn);
    return 0;
}
