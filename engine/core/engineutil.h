// Pure helpers of the engine: capture rectangle, colour encodings, time text.
#pragma once

#include <cstdint>
#include <string>

namespace scnlib {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The area to capture from a region given with right and bottom inclusive on a
// screen of screenW x screenH: all zero or inverted means the whole screen;
// otherwise it is clamped to the screen and width and height are rounded down
// to even numbers (the encoder needs them). Empty when nothing of it is left.
Rect captureRect(int left, int top, int right, int bottom, int screenW, int screenH);

// 0x00BBGGRR (red lowest) -> 0x00RRGGBB.
inline uint32_t colorrefToRgb(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// 0x00RRGGBB -> opaque 0xAARRGGBB.
inline uint32_t rgbToArgb(uint32_t c) { return 0xFF000000u | (c & 0xFFFFFF); }

// "HH:MM:SS" of a duration in milliseconds (hours keep growing past 99).
std::wstring formatRecTime(int64_t ms);

// Frame rate rule: 60, 30 and 24 as given; others within 1..120, else 30.
double normaliseFrameRate(double fps);
// Quality rule: 13, 23, 33; other values go to the nearest of them.
int normaliseQuality(int quality);

} // namespace scnlib
