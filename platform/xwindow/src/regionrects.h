// XWindow, inside the layer: a region of logical pixels as the X rectangles
// of a shape, in device pixels (scaled by the ratio and rounded outwards).
#pragma once

#include <QRegion>

#include <X11/Xlib.h>

#include <cmath>
#include <vector>

namespace xwindow {

inline std::vector<XRectangle> deviceRectangles(const QRegion &region, qreal devicePixelRatio)
{
    std::vector<XRectangle> rects;
    for (const QRect &r : region) {
        XRectangle x;
        x.x = static_cast<short>(std::floor(r.x() * devicePixelRatio));
        x.y = static_cast<short>(std::floor(r.y() * devicePixelRatio));
        x.width = static_cast<unsigned short>(std::ceil(r.width() * devicePixelRatio));
        x.height = static_cast<unsigned short>(std::ceil(r.height() * devicePixelRatio));
        rects.push_back(x);
    }
    return rects;
}

} // namespace xwindow
