/*
 * Draws the pointer and its effects into a BGRX frame. Each frame, update() takes the pointer
 * state: it ages out old click rings and trail points, adds rings for new presses and a trail
 * point when the pointer moved, and returns the press count. draw() then paints the trail, the
 * highlight, the rings and the cursor picture in that order, so the cursor lies on top. Positions
 * are kept in screen coordinates and shifted by the frame's area only while drawing. The two free
 * functions do the pixel work and clip to the frame.
 */
#include "capture/overlay.h"

#include <algorithm>
#include <cmath>

namespace scnlib {

namespace {
// A ring lives this long, and over it draw() grows its radius from 8 to 30 and fades its alpha
// from 230 to 0.
constexpr int64_t kRingMs = 400;
// A trail point lives this long, and its segment's alpha falls from 200 to 0 over it.
constexpr int64_t kTrailMs = 500;
constexpr int kHighlightRadius = 22;

// A straight blend of a 0x00RRGGBB colour, low byte into px[0], which is blue in BGRX. For
// example, alpha 96 of a full channel over 0 gives (0*159 + 255*96)/255 = 96.
inline void blendPixel(uint8_t *px, uint32_t rgb, int alpha)
{
    int inv = 255 - alpha;
    px[0] = uint8_t((px[0] * inv + int(rgb & 0xFF) * alpha) / 255);
    px[1] = uint8_t((px[1] * inv + int((rgb >> 8) & 0xFF) * alpha) / 255);
    px[2] = uint8_t((px[2] * inv + int((rgb >> 16) & 0xFF) * alpha) / 255);
}
} // namespace

// The source is already multiplied by its alpha, so each channel is src + dst*(255-a)/255, capped
// at 255. For example, a=128, src 64 over 200 gives 64 + 25400/255 = 163. The loops are clipped to
// the frame, and src is indexed from the picture's own origin, so a picture at x = -5 starts at
// its column 5.
void blendPremultiplied(uint8_t *frame, int stride, int fw, int fh, int x, int y, const uint32_t *pic, int pw,
                        int ph)
{
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + pw, fw), y1 = std::min(y + ph, fh);
    for (int yy = y0; yy < y1; ++yy) {
        uint8_t *row = frame + size_t(yy) * stride;
        const uint32_t *src = pic + size_t(yy - y) * pw;
        for (int xx = x0; xx < x1; ++xx) {
            uint32_t s = src[xx - x];
            int a = int(s >> 24);
            // Fully transparent pixels leave the frame untouched.
            if (!a)
                continue;
            uint8_t *d = row + xx * 4;
            int inv = 255 - a;
            d[0] = uint8_t(std::min(255, int(s & 0xFF) + d[0] * inv / 255));
            d[1] = uint8_t(std::min(255, int((s >> 8) & 0xFF) + d[1] * inv / 255));
            d[2] = uint8_t(std::min(255, int((s >> 16) & 0xFF) + d[2] * inv / 255));
        }
    }
}

void drawDisc(uint8_t *frame, int stride, int fw, int fh, int cx, int cy, int radius, int thickness,
              uint32_t rgb, int alpha)
{
    if (radius <= 0 || alpha <= 0)
        return;
    // With thickness 0, i2 is -1 and no d2 is below it, so the whole disc is filled. With radius
    // 10 and thickness 3, the inner radius is 7, and only pixels with 49 <= d2 <= 100 are painted.
    int r2 = radius * radius;
    int inner = thickness > 0 ? std::max(radius - thickness, 0) : 0;
    int i2 = thickness > 0 ? inner * inner : -1;
    for (int dy = -radius; dy <= radius; ++dy) {
        int y = cy + dy;
        if (y < 0 || y >= fh)
            continue;
        uint8_t *row = frame + size_t(y) * stride;
        for (int dx = -radius; dx <= radius; ++dx) {
            int x = cx + dx, d2 = dx * dx + dy * dy;
            if (x < 0 || x >= fw || d2 > r2 || d2 < i2)
                continue;
            blendPixel(row + x * 4, rgb, alpha);
        }
    }
}

int PointerOverlay::update(const PointerState &p, int64_t nowMs, const PointerOptions &o)
{
    // Both deques are pruned from the front only, stopping at the first entry young enough.
    while (!rings_.empty() && nowMs - rings_.front().t > kRingMs)
        rings_.pop_front();
    while (!trail_.empty() && nowMs - trail_.front().t > kTrailMs)
        trail_.pop_front();
    if (!p.valid)
        return 0;
    // Every press counts (one click sound each); one ring per button and frame.
    int left = p.pressCounts ? p.leftPresses : int(p.left && !wasLeft_);
    int right = p.pressCounts ? p.rightPresses : int(p.right && !wasRight_);
    if (o.clickRings && left)
        rings_.push_back({p.x, p.y, nowMs, o.leftColor});
    if (o.clickRings && right)
        rings_.push_back({p.x, p.y, nowMs, o.rightColor});
    int presses = left + right;
    wasLeft_ = p.left;
    wasRight_ = p.right;
    // A point is added only on movement, so a still pointer adds none, and the list is capped at
    // 256 points.
    if (o.moveTrail && (trail_.empty() || trail_.back().x != p.x || trail_.back().y != p.y))
        trail_.push_back({p.x, p.y, nowMs});
    if (trail_.size() > 256)
        trail_.pop_front();
    return presses;
}

void PointerOverlay::draw(uint8_t *frame, int stride, const Rect &area, const PointerState &p, int64_t nowMs,
                          const PointerOptions &o) const
{
    if (!p.valid)
        return;
    int fw = area.w, fh = area.h;
    if (o.moveTrail && trail_.size() > 1) {
        for (size_t i = 1; i < trail_.size(); ++i) {
            const TrailPoint &a = trail_[i - 1], &b = trail_[i];
            int age = int(nowMs - b.t);
            // The segment fades with the age of its newer point: at 250 ms, 200 - 250*200/500 =
            // 100.
            int alpha = std::max(0, 200 - age * 200 / int(kTrailMs));
            // Discs of radius 3 are placed about every 3 pixels along the longer axis. From (0,0)
            // to (30,10), steps is 30/3 + 1 = 11, which gives 12 discs about 2.7 px apart.
            int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 3 + 1;
            for (int s = 0; s <= steps; ++s) {
                int x = a.x + (b.x - a.x) * s / steps - area.x, y = a.y + (b.y - a.y) * s / steps - area.y;
                drawDisc(frame, stride, fw, fh, x, y, 3, 0, o.trailColor, alpha);
            }
        }
    }
    if (o.highlight)
        drawDisc(frame, stride, fw, fh, p.x - area.x, p.y - area.y, kHighlightRadius, 0, o.highlightColor,
                 96);
    for (const Ring &r : rings_) {
        int age = int(nowMs - r.t);
        // At an age of 200 ms, the radius is 8 + 200*22/400 = 19 and the alpha is 230 - 115 = 115.
        int radius = 8 + age * 22 / int(kRingMs);
        int alpha = std::max(0, 230 - age * 230 / int(kRingMs));
        drawDisc(frame, stride, fw, fh, r.x - area.x, r.y - area.y, radius, 3, r.color, alpha);
    }
    // The cursor picture's top-left is the hot spot minus its offset, then moved into frame
    // coordinates.
    if (o.cursor && !p.pixels.empty())
        blendPremultiplied(frame, stride, fw, fh, p.x - p.xhot - area.x, p.y - p.yhot - area.y,
                           p.pixels.data(), p.width, p.height);
}

} // namespace scnlib
