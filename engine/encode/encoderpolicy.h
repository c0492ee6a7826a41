// The encoder policy: which x264 preset, options, CRF, key-frame interval and
// threads (or VAAPI QP) a quality level gets at a pixel rate. Pure functions,
// called once when a recording opens its encoder.
#pragma once

#include "encode/x264encoder.h"

#include <vector>

namespace scnlib {

// Encoder settings for a quality number at a pixel rate: chosen so that the
// software encoder keeps real time on two cores and writes files no larger
// than x264's defaults for its preset at the same SSIM.
struct VideoEncoderSettings {
    const char *preset;
    const char *tuning; // x264 options over the preset
    double crf;
    int keyint;
    int threads;
    int hardwareQp; // the VAAPI encoder's constant QP
    // Whether an idle machine may be given more effort than opened with (a
    // spare core beside a single encoding thread).
    bool effortAbove = false;
};
VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps);
// The x264 encoder's configuration for those settings at a size and rate.
X264Config x264Config(const VideoEncoderSettings &es, int width, int height, int rateNum, int rateDen);
// The steps of coding effort the running encoder moves between (0 the
// cheapest), from the effort x264 opened with; `start` is that one, and the
// steps above it are offered only when `above`.
struct EffortTable {
    std::vector<X264Effort> steps;
    int start = 0;
    int highest = 0; // the most an idle machine is given
};
EffortTable effortTable(const X264Effort &opened, bool above);
// A frame rate as a fraction: whole rates over 1, others (29.97) over 1001.
void frameRateFraction(double fps, int &num, int &den);
// Cores this process may run on.
int cpuCount();

} // namespace scnlib
