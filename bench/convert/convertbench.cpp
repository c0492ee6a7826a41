// Times the BGRX -> NV12 conversion of a 1920x1080 frame: libyuv's
// ARGBToNV12 against the engine's converter on each path this processor can
// run. A whole frame does not fit in the L2 cache, so that figure is mostly
// memory traffic; the in-cache figure (the first rows over and over) shows the
// arithmetic alone. Usage: convertbench [frames]
#include "capture/colorconvert.h"

#include <libyuv.h>

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// The in-cache figure converts only the first 16 rows: 16 × 1920 × 4 = 122880 source bytes, small
// enough to stay cached between calls.
constexpr int kWidth = 1920, kHeight = 1080, kStripRows = 16;

struct Frame
{
    // NV12 is a full-size Y plane plus one interleaved UV row for every two picture rows, so uv
    // holds 1920 × 1080 / 2 = 1036800 bytes.
    std::vector<uint8_t> y = std::vector<uint8_t>(size_t(kWidth) * kHeight);
    std::vector<uint8_t> uv = std::vector<uint8_t>(size_t(kWidth) * kHeight / 2);
    bool operator==(const Frame &o) const { return y == o.y && uv == o.uv; }
};

using Convert = std::function<void(const uint8_t *, Frame &, int rows)>;

// Best of several rounds (the figure least disturbed by other load), per frame.
double nsPerFrame(const Convert &convert, const uint8_t *src, int frames, int rows)
{
    // The frames are split over 7 rounds with at least one call each; 2000 frames give 285 calls a
    // round.
    const int rounds = 7, perRound = std::max(1, frames / rounds);
    Frame out;
    double best = 1e300;
    // One call before the rounds is left out of the timing, so the first round does not pay for
    // first use.
    convert(src, out, rows);
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            convert(src, out, rows);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / perRound);
    }
    // Scales a strip's time to a whole frame so both figures compare: with 16 rows the best time
    // is multiplied by 1080 / 16 = 67.5.
    return best * kHeight / rows;
}

// What any one-pass converter must at least spend: load every source byte and
// store the NV12 bytes, with no arithmetic.
__attribute__((target("avx2"))) void touchOnly(const uint8_t *src, Frame &f, int rows)
{
    // Takes rows in pairs, as 4:2:0 does, so rows must be even (1080 and 16 are); each pair writes
    // two Y rows and one UV row.
    for (int r = 0; r < rows; r += 2) {
        const uint8_t *a = src + size_t(r) * kWidth * 4, *b = a + kWidth * 4;
        uint8_t *y0 = f.y.data() + size_t(r) * kWidth, *y1 = y0 + kWidth, *uv = f.uv.data() + size_t(r / 2) * kWidth;
        // Each step covers 32 pixels: four 32-byte loads per source row (128 bytes) and three
        // 32-byte stores; 1920 / 32 gives 60 steps a row.
        for (int x = 0; x < kWidth; x += 32) {
            __m256i t = _mm256_setzero_si256(), u = t;
            for (int i = 0; i < 4; ++i) {
                // The loads are combined with OR into the stored values, so none of them is left
                // unused.
                t = _mm256_or_si256(t, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 4 * x) + i));
                u = _mm256_or_si256(u, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + 4 * x) + i));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(y0 + x), t);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(y1 + x), u);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(uv + x), _mm256_xor_si256(t, u));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // At least 7 frames, so each of the 7 rounds has at least one.
    const int frames = argc > 1 ? std::max(7, std::atoi(argv[1])) : 2000;
    std::vector<uint8_t> src(size_t(kWidth) * kHeight * 4);
    // A fixed seed gives the same source bytes, and so the same outputs, on every run.
    std::mt19937 rng(42);
    for (auto &b : src)
        b = uint8_t(rng());

    const Convert libyuvConvert = [](const uint8_t *s, Frame &f, int rows) {
        libyuv::ARGBToNV12(s, kWidth * 4, f.y.data(), kWidth, f.uv.data(), kWidth, kWidth, rows);
    };
    Frame want;
    // libyuv's whole-frame output is the reference every engine path is compared with byte for
    // byte.
    libyuvConvert(src.data(), want, kHeight);
    const double libyuvWhole = nsPerFrame(libyuvConvert, src.data(), frames, kHeight);
    // Four times as many calls for the strip, whose calls are far shorter.
    const double libyuvCached = nsPerFrame(libyuvConvert, src.data(), frames * 4, kStripRows);

    std::printf("1920x1080 BGRX -> NV12, ns per frame, best of 7 rounds\n");
    std::printf("%-24s %12s %8s %12s %8s\n", "", "whole frame", "", "in cache", "");
    std::printf("%-24s %12.0f %8s %12.0f\n", "libyuv ARGBToNV12", libyuvWhole, "", libyuvCached);

    const struct
    {
        scnlib::ConvertPath path;
        const char *name;
    } paths[] = {{scnlib::ConvertPath::Avx512, "AVX-512"},
                 {scnlib::ConvertPath::Avx2, "AVX2"},
                 {scnlib::ConvertPath::Plain, "plain"}};
    bool allSame = true;
    for (const auto &p : paths) {
        const Convert fused = [&p](const uint8_t *s, Frame &f, int rows) {
            scnlib::bgraToNv12Using(p.path, s, kWidth * 4, f.y.data(), kWidth, f.uv.data(), kWidth, kWidth, rows);
        };
        Frame got;
        const std::string name =
            std::string("fused ") + p.name + (p.path == scnlib::bestConvertPath() ? " (engine)" : "");
        // A false return is taken as the path not running on this processor; otherwise this call
        // fills got for the comparison.
        if (!scnlib::bgraToNv12Using(p.path, src.data(), kWidth * 4, got.y.data(), kWidth, got.uv.data(), kWidth,
                                     kWidth, kHeight)) {
            std::printf("%-24s not available on this processor\n", name.c_str());
            continue;
        }
        const bool same = got == want;
        allSame = allSame && same;
        // The plain path gets a tenth of the calls, 200 for 2000 frames.
        const int n = p.path == scnlib::ConvertPath::Plain ? frames / 10 : frames;
        const double whole = nsPerFrame(fused, src.data(), n, kHeight);
        const double cached = nsPerFrame(fused, src.data(), n * 4, kStripRows);
        std::printf("%-24s %12.0f %7.2fx %12.0f %7.2fx%s\n", name.c_str(), whole, libyuvWhole / whole, cached,
                    libyuvCached / cached, same ? "" : "  OUTPUT DIFFERS FROM LIBYUV");
    }
    // touchOnly is built for AVX2, so the floor is measured only where AVX2 runs.
    if (__builtin_cpu_supports("avx2"))
        std::printf("%-24s %12.0f %8s %12.0f   (loads and stores only)\n", "memory floor",
                    nsPerFrame(touchOnly, src.data(), frames, kHeight), "",
                    nsPerFrame(touchOnly, src.data(), frames * 4, kStripRows));
    std::printf("in cache: the first %d rows converted over and over, times %d/%d\n", kStripRows, kHeight, kStripRows);
    std::printf("output identical to libyuv: %s\n", allSame ? "yes" : "NO");
    // Status 1 when any available path's output differs from libyuv's.
    return allSame ? 0 : 1;
}
