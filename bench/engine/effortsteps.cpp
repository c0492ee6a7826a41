// Codes a file of raw NV12 pictures (the engine's SCNLIB_X264_DUMP) with
// x264 once per candidate effort, the way the engine would: opened with the
// engine's settings plus the candidate's open-time options, warmed up, then
// moved to the candidate's analysis through x264_encoder_reconfig. Prints
// the encoder thread's CPU time per picture (best of the runs), the coded
// size and x264's luma SSIM, so that the effort table's figures can be
// measured again on any machine. Single-threaded by default, as the engine's
// encoder at up to 1080p30.
//
//   effortsteps DUMP WIDTH HEIGHT FPS RUNS NAME|CRF|OPEN|RECONFIG...
// OPEN and RECONFIG are x264 options "name=value:name=value" (either may be
// empty); OPEN goes over "superfast" and the engine's tuning.
#include <cstdint>

#include <x264.h>

#include "encode/x264encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char *const kEngineTuning = "bframes=0:scenecut=0:weightp=0:ipratio=1.6:deblock=-1,-1:threads=1:sync-lookahead=0";

double lastSsim = 0;

void logSsim(void *, int, const char *fmt, va_list ap)
{
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, ap);
    if (const char *s = std::strstr(line, "SSIM Mean Y:"))
        lastSsim = std::atof(s + 12);
}

// The engine's own reading of an option string, so that a candidate means
// here what it would mean in the engine's table.
bool parseOptions(x264_param_t &p, const std::string &text)
{
    std::string error;
    if (!scnlib::applyTuning(p, text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

double threadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Result
{
    double ms = 0;
    long long bytes = 0;
    double ssim = 0;
};

bool codeOnce(const std::vector<uint8_t> &pictures, int w, int h, int fps, double crf, const std::string &open,
              const std::string &reconfig, Result &r)
{
    x264_param_t p;
    x264_param_default_preset(&p, "superfast", nullptr);
    if (!parseOptions(p, kEngineTuning) || !parseOptions(p, open))
        return false;
    p.i_width = w;
    p.i_height = h;
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = uint32_t(fps);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = uint32_t(fps);
    p.b_vfr_input = 0;
    p.i_keyint_max = fps * 10 + 1;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = float(crf);
    p.analyse.b_ssim = 1;
    p.pf_log = logSsim;
    p.i_log_level = X264_LOG_INFO;
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    x264_t *enc = x264_encoder_open(&p);
    if (!enc)
        return false;
    x264_encoder_parameters(enc, &p);
    if (!parseOptions(p, reconfig) || x264_encoder_reconfig(enc, &p) != 0) {
        x264_encoder_close(enc);
        return false;
    }
    const size_t frameBytes = size_t(w) * size_t(h) * 3 / 2;
    const int count = int(pictures.size() / frameBytes);
    x264_picture_t in, out;
    x264_nal_t *nal = nullptr;
    int nals = 0;
    // The first pictures' time is left out: x264 makes and first touches
    // its frame buffers then, which the engine pays in its warm-up.
    const int untimed = std::min(3, count - 1);
    double begin = 0;
    r.bytes = 0;
    for (int i = 0; i <= count; ++i) {
        if (i == untimed)
            begin = threadCpuMs();
        int size;
        if (i < count) {
            x264_picture_init(&in);
            in.img.i_csp = X264_CSP_NV12;
            in.img.i_plane = 2;
            in.img.plane[0] = const_cast<uint8_t *>(pictures.data() + size_t(i) * frameBytes);
            in.img.i_stride[0] = w;
            in.img.plane[1] = in.img.plane[0] + size_t(w) * size_t(h);
            in.img.i_stride[1] = w;
            in.i_pts = i;
            size = x264_encoder_encode(enc, &nal, &nals, &in, &out);
        } else {
            size = 0;
            while (x264_encoder_delayed_frames(enc) > 0) {
                int s = x264_encoder_encode(enc, &nal, &nals, nullptr, &out);
                if (s > 0)
                    r.bytes += s;
            }
        }
        if (size < 0) {
            x264_encoder_close(enc);
            return false;
        }
        r.bytes += size;
    }
    r.ms = (threadCpuMs() - begin) / (count - untimed);
    x264_encoder_close(enc);
    r.ssim = lastSsim;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s DUMP WIDTH HEIGHT FPS RUNS NAME|CRF|OPEN|RECONFIG...\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), fps = std::atoi(argv[4]), runs = std::atoi(argv[5]);
    std::vector<uint8_t> pictures;
    if (FILE *f = std::fopen(argv[1], "rb")) {
        std::fseek(f, 0, SEEK_END);
        pictures.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(pictures.data(), 1, pictures.size(), f) != pictures.size())
            pictures.clear();
        std::fclose(f);
    }
    if (pictures.size() < size_t(w) * size_t(h) * 3 / 2) {
        std::fprintf(stderr, "cannot read pictures from %s\n", argv[1]);
        return 1;
    }
    for (int a = 6; a < argc; ++a) {
        std::string spec = argv[a];
        std::vector<std::string> f;
        size_t pos = 0;
        for (int k = 0; k < 3; ++k) {
            size_t bar = spec.find('|', pos);
            f.push_back(spec.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
            pos = bar == std::string::npos ? spec.size() : bar + 1;
        }
        f.push_back(spec.substr(std::min(pos, spec.size())));
        Result best;
        best.ms = 1e9;
        for (int r = 0; r < std::max(1, runs); ++r) {
            Result one;
            if (!codeOnce(pictures, w, h, fps, std::atof(f[1].c_str()), f[2], f[3], one)) {
                std::fprintf(stderr, "%s: x264 refused the settings\n", f[0].c_str());
                return 1;
            }
            best.bytes = one.bytes;
            best.ssim = one.ssim;
            best.ms = std::min(best.ms, one.ms);
        }
        std::printf("%-24s crf %-5s %6.2f ms/picture %10lld bytes SSIM %.7f\n", f[0].c_str(), f[1].c_str(), best.ms,
                    best.bytes, best.ssim);
        std::fflush(stdout);
    }
    return 0;
}
