// Pointer and pointer effects drawn into a captured BGRX frame.
#pragma once

#include "capture/xcapture.h"
#include "core/engineutil.h"

#include <cstdint>
#include <deque>

namespace scnlib {

struct PointerOptions {
    bool cursor = true, highlight = false, clickRings = false, moveTrail = false, clickSound = false;
    uint32_t highlightColor = 0, leftColor = 0, rightColor = 0, trailColor = 0; // 0x00RRGGBB
};

class PointerOverlay {
public:
    // Follows the pointer at time nowMs; returns the number of new button presses.
    int update(const PointerState &p, int64_t nowMs, const PointerOptions &o);
    // Whether the drawing changes with time alone (click rings, a fading trail).
    bool animating() const { return !rings_.empty() || trail_.size() > 1; }
    // Draws into frame (area = the frame's place on the screen).
    void draw(uint8_t *frame, int stride, const Rect &area, const PointerState &p, int64_t nowMs,
              const PointerOptions &o) const;

private:
    struct Ring {
        int x, y;
        int64_t t;
        uint32_t color;
    };
    struct TrailPoint {
        int x, y;
        int64_t t;
    };
    bool wasLeft_ = false, wasRight_ = false;
    std::deque<Ring> rings_;
    std::deque<TrailPoint> trail_;
};

// Blends an 0xAARRGGBB premultiplied picture at (x, y) of the frame.
void blendPremultiplied(uint8_t *frame, int stride, int fw, int fh, int x, int y, const uint32_t *pic, int pw,
                        int ph);
// Fills a disc (or a ring of the given thickness when thickness > 0) with colour at alpha 0..255.
void drawDisc(uint8_t *frame, int stride, int fw, int fh, int cx, int cy, int radius, int thickness,
              uint32_t rgb, int alpha);

} // namespace scnlib
