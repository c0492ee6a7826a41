// XWindow, the window manager: whether one runs, and the wait for its unmap
// of our iconified window, whose events come on a connection of our own,
// since Qt's event reader takes everything that arrives on Qt's. GUI thread
// (it flushes Qt's connection).
#include "xwindow.h"

#include "windowreads.h"
#include "xconnection.h"

#include <QDeadlineTimer>
#include <QX11Info>

#include <X11/Xlib.h>

#include <poll.h>

using xwindow::isMapped;
using xwindow::windowManagerOn;
using xwindow::XConnection;

bool waitUntilUnmapped(WId id, int timeoutMs)
{
    if (!QX11Info::isPlatformX11() || !id)
        return false;
    XFlush(QX11Info::display()); // the iconify request reaches the window manager
    XConnection x(DisplayString(QX11Info::display()));
    Display *display = x.display();
    if (!display || !windowManagerOn(display))
        return false;
    const auto window = static_cast<Window>(id);
    // Selected before the state is read, so an unmap after the read is told.
    XSelectInput(display, window, StructureNotifyMask);
    if (!isMapped(display, window)) // a window that has gone is off the screen too
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if ((event.type == UnmapNotify && event.xunmap.window == window)
                || (event.type == DestroyNotify && event.xdestroywindow.window == window))
                return true;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return !isMapped(display, window);
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
}

bool windowManagerRunning()
{
    if (!QX11Info::isPlatformX11())
        return false;
    // A connection of our own: the check window may be stale, and reading it
    // then is an error that must not reach Qt's connection.
    XConnection x(DisplayString(QX11Info::display()));
    return x.display() && windowManagerOn(x.display());
}
