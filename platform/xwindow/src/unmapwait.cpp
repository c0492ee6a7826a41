// XWindow, the wait for the window manager's unmap of our iconified window:
// its events come on a connection of our own, since Qt's event reader takes
// everything that arrives on Qt's. GUI thread (it flushes Qt's connection).
#include "xwindow.h"

#include "windowreads.h"
#include "xconnection.h"

#include <QDeadlineTimer>
#include <QX11Info>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <vector>

using xwindow::isMapped;
using xwindow::longItems;
using xwindow::XConnection;

namespace {

// A window manager that follows EWMH names its check window on the root, and
// the window names itself; one that has gone leaves a stale or absent name.
bool windowManagerRunning(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto nameIn = [display, check](Window window) {
        const std::vector<long> items = longItems(display, window, check, XA_WINDOW, 1);
        return items.size() == 1 ? static_cast<Window>(items[0]) : Window(None);
    };
    const Window named = nameIn(DefaultRootWindow(display));
    return named != None && nameIn(named) == named;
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
