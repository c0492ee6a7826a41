// XWindow, the wait for the window manager's unmap of our iconified window:
// its events come on a connection of our own, since Qt's event reader takes
// everything that arrives on Qt's. GUI thread (it flushes Qt's connection).
#include "xwindow.h"

#include "xconnection.h"

#include <QDeadlineTimer>
#include <QX11Info>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

using xwindow::XConnection;

namespace {

Window windowProperty(Display *display, Window window, Atom name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window value = None;
    if (XGetWindowProperty(display, window, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            value = static_cast<Window>(*reinterpret_cast<const long *>(data)); // 32-bit items come as longs
        XFree(data);
    }
    return value;
}

// A window manager that follows EWMH names its check window on the root, and
// the window names itself; one that has gone leaves a stale or absent name.
bool windowManagerRunning(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = windowProperty(display, DefaultRootWindow(display), check);
    return named != None && windowProperty(display, named, check) == named;
}

bool isUnmapped(Display *display, Window window)
{
    XWindowAttributes attributes;
    // A window that has gone is no more on the screen either.
    return !XGetWindowAttributes(display, window, &attributes) || attributes.map_state == IsUnmapped;
}

} // namespace

bool waitUntilUnmapped(WId id, int timeoutMs)
{
    if (!QX11Info::isPlatformX11() || !id)
        return false;
    XFlush(QX11Info::display()); // the iconify request reaches the window manager
    XConnection x(DisplayString(QX11Info::display()));
    Display *display = x.display();
    if (!display || !windowManagerRunning(display))
        return false;
    const auto window = static_cast<Window>(id);
    // Selected before the state is read, so an unmap after the read is told.
    XSelectInput(display, window, StructureNotifyMask);
    if (isUnmapped(display, window))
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
            return isUnmapped(display, window);
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
}
