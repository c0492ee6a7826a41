#pragma once

#include <QPoint>
#include <QRect>

// The least region a region recording takes, shared by the region picker
// (which stores no smaller one) and the region frame (which shows no smaller
// one), so that what the frame shows and what the engine records are always
// the same rectangle. Physical pixels, as the recRegion keys hold them.
constexpr int kLeastRegionSide = 50;

// rect grown to at least kLeastRegionSide a side, away from the corner
// anchor (a corner of rect, which stays put), then moved back inside bounds
// where it would leave them; within bounds no larger than bounds. A rect
// already large enough comes back unchanged.
QRect grownToLeastRegion(const QRect &rect, const QPoint &anchor, const QRect &bounds);
