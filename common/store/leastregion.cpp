// The least region a region recording takes (see leastregion.h).
#include "store/leastregion.h"

#include <algorithm>

namespace {

// One axis: [low, high] grown to the least side away from anchor (towards
// high when the two are one pixel), then moved inside [min, max] (and no
// longer than that span).
void growAxis(int &low, int &high, int anchor, int min, int max)
{
    if (high - low + 1 >= kLeastRegionSide)
        return;
    const int least = std::min(kLeastRegionSide, max - min + 1);
    if (anchor == high && anchor != low)
        low = high - least + 1;
    else
        high = low + least - 1;
    if (high > max) {
        low -= high - max;
        high = max;
    }
    if (low < min) {
        high += min - low;
        low = min;
    }
}

} // namespace

QRect grownToLeastRegion(const QRect &rect, const QPoint &anchor, const QRect &bounds)
{
    int left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    growAxis(left, right, anchor.x(), bounds.left(), bounds.right());
    growAxis(top, bottom, anchor.y(), bounds.top(), bounds.bottom());
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
