/*
 * Pure helpers for the engine's capture area, its recording-time text and its frame-rate and
 * quality rules, each depending only on its arguments.
 */
#include "core/engineutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scnlib {

Rect captureRect(int left, int top, int right, int bottom, int screenW, int screenH)
{
    Rect r;
    if ((left == 0 && top == 0 && right == 0 && bottom == 0) || right < left || bottom < top) {
        r = {0, 0, screenW, screenH};
    } else {
        // Example: a region reaching x 1929 on a 1920-wide screen gives x1 = min(1930, 1920) =
        // 1920, while one starting at x 2000 gives a width of max(-80, 0) = 0 and so an empty
        // Rect.
        int x0 = std::max(left, 0), y0 = std::max(top, 0);
        // int64 so that right + 1 cannot overflow
        int64_t x1 = std::min<int64_t>(int64_t(right) + 1, screenW);
        int64_t y1 = std::min<int64_t>(int64_t(bottom) + 1, screenH);
        r = {x0, y0, int(std::max<int64_t>(x1 - x0, 0)), int(std::max<int64_t>(y1 - y0, 0))};
    }
    // Clearing bit 0 rounds down to even, so a 1366x767 screen gives 1366x766.
    r.w &= ~1;
    r.h &= ~1;
    if (r.empty())
        return Rect{};
    return r;
}

std::wstring formatRecTime(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    // Example: 3725000 ms is 3725 s, which prints as 01:02:05.
    int64_t s = ms / 1000;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%02lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                  (long long)(s % 60));
    return buf;
}

double normaliseFrameRate(double fps)
{
    // The negated test also sends NaN to 30.
    if (!(fps >= 1 && fps <= 120))
        return 30;
    return fps;
}

int normaliseQuality(int quality)
{
    const int levels[] = {13, 23, 33};
    // Ties keep 23: 18 and 28 are as far from 23 as from 13 or 33, and only a strictly smaller
    // distance replaces best.
    int best = 23;
    // In 64 bits: the distance from INT_MIN does not fit an int.
    for (int l : levels)
        if (std::llabs(int64_t(quality) - l) < std::llabs(int64_t(quality) - best))
            best = l;
    return best;
}

} // namespace scnlib
