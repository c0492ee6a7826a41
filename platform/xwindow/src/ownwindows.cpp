// XWindow, our own windows: the platform check, the compositor check, the
// round trip, input shapes and the unmap of an iconified window without a
// window manager, on Qt's own X connection (GUI thread).

#include "xwindow.h"

#include <QX11Info>

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include "regionrects.h"

bool isX11Platform()
{
    return QX11Info::isPlatformX11();
}

bool compositingManagerRunning()
{
    return QX11Info::isPlatformX11() && QX11Info::isCompositingManagerRunning();
}

void syncWithServer()
{
    if (QX11Info::isPlatformX11())
        XSync(QX11Info::display(), False); // Qt's xcb requests share Xlib's connection and go first
}

void setInputShape(WId window, const QRegion &region, qreal devicePixelRatio)
{
    if (!QX11Info::isPlatformX11() || !window)
        return;
    std::vector<XRectangle> rects = xwindow::deviceRectangles(region, devicePixelRatio);
    XShapeCombineRectangles(QX11Info::display(), static_cast<Window>(window), ShapeInput, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    XFlush(QX11Info::display());
}

void unmapIconified(WId window)
{
    if (!QX11Info::isPlatformX11() || !window)
        return;
    XUnmapWindow(QX11Info::display(), static_cast<Window>(window));
    XFlush(QX11Info::display());
}
