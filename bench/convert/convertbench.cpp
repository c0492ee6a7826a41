// Times one 1920x1080 BGRX -> NV12 conversion: libyuv's ARGBToNV12, the
// engine's fused converter and its plain fallback. Usage: convertbench [frames]
#include "colorconvert.h"

#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

using Convert = void (*)(const uint8_t *, uint8_t *, uint8_t *);

// Best of several rounds: the figure least disturbed by other load.
double nsPerFrame(Convert convert, const uint8_t *src, uint8_t *y, uint8_t *uv, int frames)
{
    const int rounds = 7, perRound = std::max(1, frames / rounds);
    double best = 1e300;
    convert(src, y, uv);
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            convert(src, y, uv);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / perRound);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::vector<uint8_t> src(size_t(kWidth) * kHeight * 4);
    std::mt19937 rng(42);
    for (auto &b : src)
        b = uint8_t(rng());
    std::vector<uint8_t> yA(size_t(kWidth) * kHeight), uvA(yA.size() / 2), yB(yA.size()), uvB(uvA.size());

    const Convert libyuvConvert = [](const uint8_t *s, uint8_t *y, uint8_t *uv) {
        libyuv::ARGBToNV12(s, kWidth * 4, y, kWidth, uv, kWidth, kWidth, kHeight);
    };
    const Convert fused = [](const uint8_t *s, uint8_t *y, uint8_t *uv) {
        scnlib::bgraToNv12(s, kWidth * 4, y, kWidth, uv, kWidth, kWidth, kHeight);
    };
    const Convert plain = [](const uint8_t *s, uint8_t *y, uint8_t *uv) {
        scnlib::bgraToNv12Plain(s, kWidth * 4, y, kWidth, uv, kWidth, kWidth, kHeight);
    };

    libyuvConvert(src.data(), yA.data(), uvA.data());
    fused(src.data(), yB.data(), uvB.data());
    const bool same = yA == yB && uvA == uvB;

    const double tLibyuv = nsPerFrame(libyuvConvert, src.data(), yA.data(), uvA.data(), frames);
    const double tFused = nsPerFrame(fused, src.data(), yB.data(), uvB.data(), frames);
    const double tPlain = nsPerFrame(plain, src.data(), yB.data(), uvB.data(), std::max(7, frames / 10));

    std::printf("1920x1080 BGRX -> NV12, %d frames, best of 7 rounds\n", frames);
    std::printf("  libyuv ARGBToNV12   %9.0f ns/frame\n", tLibyuv);
    std::printf("  fused (%s)      %9.0f ns/frame   %.2fx libyuv\n",
                __builtin_cpu_supports("avx2") ? "AVX2" : "plain", tFused, tLibyuv / tFused);
    std::printf("  plain fallback      %9.0f ns/frame   %.2fx libyuv\n", tPlain, tLibyuv / tPlain);
    std::printf("  output identical to libyuv: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
