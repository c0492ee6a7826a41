// The encoder policy's table: measured on screen content (a still editor
// screen, its text scrolling, moving blocks; `xanimate --scene`) with x264's
// SSIM at equal or better than x264's own defaults for the preset at the
// quality level's CRF. `bench/engine/engine-vs-ffmpeg.sh` (target
// bench_engine) reproduces the sizes, SSIM and CPU figures quoted here.
#include "encode/encoderpolicy.h"

#include <algorithm>
#include <cmath>
#include <sched.h>
#include <thread>

namespace scnlib {

namespace {

// Pixels per second one encoding thread keeps up with, about half a core
// (bench_engine: x264 is about 88% of the engine's CPU at 1080p on two cores),
// with x264's superfast preset and with its ultrafast one (about 0.65 of the
// work per picture).
constexpr double kSuperfastPixelRate = 1920.0 * 1080 * 30 * 1.2;
constexpr double kUltrafastPixelRate = kSuperfastPixelRate * 1.5;
constexpr double kKeyFrameSeconds = 10;

} // namespace

int cpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void frameRateFraction(double fps, int &num, int &den)
{
    double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-6) {
        num = int(whole);
        den = 1;
    } else {
        num = int(std::lround(fps * 1001));
        den = 1001;
    }
}

VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps)
{
    VideoEncoderSettings s;
    const double pixelRate = double(width) * height * fps;
    const int step = quality <= 13 ? -5 : quality >= 33 ? 5 : 0;
    // A key frame every 10 s. On a still or slowly changing screen a key
    // frame costs as much as hundreds of the frames between (about 200 kB
    // against 0.2 to 2 kB at 1080p), so their number decides the file's size;
    // x264's own default is 250 frames (8.3 s at 30 fps). A seek decodes at
    // most 10 s of pictures from the key frame before it; a file cut off by
    // a kill still plays to its last half-second fragment, which need not
    // start with a key frame.
    // (One frame more than 10 s: a recording of exactly 10 s, whose last
    // frame shows the moment of the stop, ends without a second key frame.)
    // A key frame every 2 s made still-screen files 2.4 times x264's
    // default size.
    s.keyint = std::max(1, int(std::lround(fps * kKeyFrameSeconds))) + 1;
    if (pixelRate <= kSuperfastPixelRate) {
        // Recording runs beside the programs being recorded: the superfast
        // preset without B-frames, scene-cut detection or weighted prediction.
        // Nothing then needs x264's lookahead, so no frames wait in it (less
        // memory, even encode calls), and one thread keeps up: no hand-overs
        // and no frames held for other threads. With the long key-frame
        // interval, CRF 1.5 lower than the quality level's and key frames
        // coded finer (ipratio 1.6 against 1.4: a still screen shows its key
        // frame for 10 s), files are smaller than x264's superfast defaults
        // at the same CRF, B-frames and scene cuts included, at no lower SSIM
        // on a still screen, scrolling text and moving blocks. B-frames with
        // a CRF to match gave the same sizes at the same SSIM. Deblocking
        // one step weaker (as x264's film tuning) keeps edges sharp: on
        // moving blocks 1.5-2.5% smaller at a higher SSIM, at no cost in time
        // (at the default strength the files were 0.99-1.0 of the defaults').
        // Measured with the x264 program on the same captured 10 s, size
        // against superfast defaults at CRF 18/23/28, SSIM equal or higher:
        // still 0.49/0.47/0.49, scrolling 0.78/0.78/0.79, blocks
        // 0.992/0.995/0.995 at the default deblocking, 0.975/0.984/0.989
        // (SSIM +0.0002 to +0.0004) one step weaker; two steps gained about
        // 1% more on blocks, but one step (x264's own for film) keeps the
        // filter for games and video played on the screen. The veryfast
        // preset with its 10-frame rate-control lookahead missed frames at
        // 1080p30 on a busy two-core machine.
        s.preset = "superfast";
        s.tuning = "bframes=0:scenecut=0:weightp=0:ipratio=1.6:deblock=-1,-1";
        s.crf = 21.5 + step;
        s.threads = 1;
        // With a second core the capture and the recorded programs need not
        // share the encoder's: an idle machine may code finer (effortTable).
        s.effortAbove = cpuCount() >= 2;
    } else {
        // Beyond that superfast would take most of a two-core machine
        // (1080p60: about 0.9 of a core). Ultrafast with CABAC back on costs
        // about 0.65 of it per picture; at CRF 2 below the quality level's
        // its files are about 0.88 of x264's ultrafast defaults at a higher
        // SSIM (0.5 below matched SSIM on the same pictures, but recorded
        // live at 60 fps fell 0.0005 short). Its deblocking stays off: on
        // screen pictures it lowered SSIM and cost 20% more. Against
        // ultrafast defaults at 60 fps, at CRF 0.5 below the level:
        // 0.82/0.82/0.81 at SSIM +0.0001 to +0.0008 on the same pictures;
        // the live benchmark (1080p60) had it 0.0005 short, hence CRF 2 below
        // (0.88 of the size, SSIM +0.001). One frame thread per 1.5 times
        // superfast's share (two at 1080p60, three for 4K at 30), with
        // sync-lookahead 0: a single thread at 1080p60 repeated a few frames
        // now and then; slices cost about 20% more CPU than frame threads on
        // two cores.
        s.preset = "ultrafast";
        s.tuning = "cabac=1";
        s.crf = 21 + step;
        const int wanted = int(std::ceil(pixelRate / kUltrafastPixelRate));
        s.threads = std::clamp(wanted, 1, std::min(cpuCount(), 8));
    }
    // The hardware encoder's constant QP, as measured before.
    s.hardwareQp = (pixelRate <= kSuperfastPixelRate ? 23 : 26) + step;
    return s;
}

EffortTable effortTable(const X264Effort &opened, bool above)
{
    // Steps below the opened settings, taken while the encoder cannot keep
    // the frame rate (EffortControl): a coarser CRF. Measured on 90 pictures
    // of the moving blocks at 1080p30 (the engine's own dump, coded by
    // ffmpeg's libx264 in one thread, best of ten runs on a loaded machine),
    // against the opened superfast settings at CRF 21.5 (14.1 ms a picture,
    // 1.25 MB, SSIM 0.99828):
    //   CRF +2: 0.78 of the time, 0.92 of the size, SSIM 0.99743
    //   CRF +4: no faster than +2 within the noise, 0.84, SSIM 0.99605
    //   CRF +6: 0.76 of the time, 0.76 of the size, SSIM 0.99411
    // Tried and left out: analysis without the 4x4/8x8 partitions and 8x8
    // transform (ultrafast's) was 1.17 of the size at a lower SSIM and no
    // faster within the noise; deblocking off saved no time (the file was
    // 2% smaller at SSIM +0.0001, but it is the opened setting's business);
    // i8x8 alone 1.28 of the size.
    struct Step {
        double crfAbove, cost;
    };
    static constexpr Step kLower[] = {{6, 0.76}, {2, 0.78}};
    EffortTable t;
    for (const Step &s : kLower) {
        X264Effort e = opened;
        e.crf = opened.crf + s.crfAbove;
        e.cost = s.cost;
        t.steps.push_back(e);
    }
    t.start = t.highest = int(t.steps.size());
    t.steps.push_back(opened);
    if (!above)
        return t;
    // The step above, for an idle machine with a spare core: hex search,
    // subpixel refinement with rate-distortion (6), trellis on the final
    // coefficients, psychovisual tuning off (it trades SSIM for looks) and
    // deblocking a step weaker than opened (two below x264's default), at CRF 0.8 below the opened one. Measured
    // with bench/engine/effortsteps (x264 in one thread, moved to the step
    // through reconfig as here; best of three, loaded machine) on the
    // engine's dumps of 1080p30 screens, against the opened settings:
    //   moving blocks, 120 pictures: 0.897 of the size, SSIM +0.000003,
    //     2.4 times the time (26.9 against 11.2 ms a picture)
    //   moving blocks, another 90: 0.903, SSIM +0.00015, 2.1-2.8 times
    //   scrolling text: 0.94, SSIM +0.00001, 1.75 times
    //   a still editor (its key frame): 1.00, SSIM +0.0005, 1.65 times
    // Tried on the same pictures: subme 4 with trellis (1.6-1.9 times) was
    // 0.92-0.93 at SSIM -0.00003 to -0.0002; subme 7 and 8 the same as 6
    // (P frames only) or 1% smaller for 10% more; three reference frames
    // with mixed references 1% smaller for 1.6 times the step's time;
    // trellis 2 and the multi-hexagon search no smaller; deblocking at the
    // opened strength 0.8% larger; AQ mode 0 or 2 larger at the same SSIM
    // (and x264 takes AQ only at open); chroma motion search off larger.
    // MB-tree with a 10-picture lookahead (open-time options, so for every
    // step) and subme 4 with trellis at CRF 17.7: 0.885 of the size at SSIM
    // +0.00014, 1.75 times (240 pictures of moving blocks), but scrolling
    // text lost SSIM (0.91 at -0.00009), and its lookahead holds ten
    // pictures back: on a still screen, coded once a second, the last ten
    // seconds would be missing from a file cut off by a kill. Without it, the
    // best found within 1.4 times was 0.93-0.94 of the size at equal SSIM
    // (subme 2 with trellis, psychovisual tuning off, deblocking -2 or -3).
    // A CRF 0.7 or 0.6 below the opened one instead of 0.8 (same machine,
    // lighter load): the 120 pictures 0.894 / 0.890 of the size but SSIM
    // -0.00003 / -0.00008 against the opened settings, the 90 pictures 0.8995
    // / 0.896 at +0.00012 / +0.0001; only 0.8 keeps the SSIM on every dump.
    // The cost in the engine itself (scnlib-record, 1080p30 moving blocks,
    // two cores at load 8-11): 21.8 against 10.8 ms a picture, 2.0 times;
    // effortsteps gave 1.7-2.3 on the four dumps at that load. At 2.4 the
    // step fitted below kRoomAbove only under 10.4 ms at the opened step, so
    // on that machine a 15 s file often took it late or not at all.
    X264Effort top = opened;
    top.me = 1; // X264_ME_HEX
    top.subme = 6;
    top.trellis = 1;
    top.psyRd = top.psyTrellis = 0;
    top.deblockStrength = opened.deblockStrength - 1;
    top.crf = opened.crf - 0.8;
    top.cost = 2.1;
    t.highest = int(t.steps.size());
    t.steps.push_back(top);
    return t;
}

X264Config x264Config(const VideoEncoderSettings &es, int width, int height, int rateNum, int rateDen)
{
    X264Config c;
    c.width = width;
    c.height = height;
    c.rateNum = rateNum;
    c.rateDen = rateDen;
    c.preset = es.preset;
    c.tuning = es.tuning;
    c.crf = es.crf;
    c.keyint = es.keyint;
    c.threads = es.threads;
    return c;
}

} // namespace scnlib
