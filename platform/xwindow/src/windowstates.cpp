// XWindow, window states: the EWMH "above" and skip-taskbar states of our own
// windows, on Qt's own X connection (GUI thread).

#include "xwindow.h"

#include "windowreads.h"

#include <QX11Info>

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using xwindow::isMapped;

std::vector<Atom> readStates(Display *display, Window window, Atom property)
{
    std::vector<Atom> states;
    for (const long item : xwindow::longItems(display, window, property, XA_ATOM, 1024))
        states.push_back(static_cast<Atom>(item));
    return states;
}

// Adds (set) or removes the states of a window: by a request to the window
// manager for a mapped window, in the property for an unmapped one.
void changeStates(WId id, const std::vector<Atom> &changed, bool set)
{
    if (!QX11Info::isPlatformX11() || !id || changed.empty() || changed.size() > 2)
        return;
    Display *display = QX11Info::display();
    const auto window = static_cast<Window>(id);
    const Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);

    if (isMapped(display, window)) {
        // The manager owns the state of a mapped window: ask it.
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = set ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = static_cast<long>(changed[0]);
        event.xclient.data.l[2] = changed.size() > 1 ? static_cast<long>(changed[1]) : 0;
        event.xclient.data.l[3] = 1; // source: a normal application
        XSendEvent(display, QX11Info::appRootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        std::vector<long> kept;
        for (Atom a : readStates(display, window, wmState))
            if (std::find(changed.begin(), changed.end(), a) == changed.end())
                kept.push_back(static_cast<long>(a));
        if (set)
            for (Atom a : changed)
                kept.push_back(static_cast<long>(a));
        XChangeProperty(display, window, wmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(kept.data()), static_cast<int>(kept.size()));
    }
    XFlush(display);
}

bool hasStates(WId id, const std::vector<const char *> &names)
{
    if (!QX11Info::isPlatformX11() || !id)
        return false;
    Display *display = QX11Info::display();
    const std::vector<Atom> states =
        readStates(display, static_cast<Window>(id), XInternAtom(display, "_NET_WM_STATE", False));
    for (const char *name : names)
        if (std::find(states.begin(), states.end(), XInternAtom(display, name, False)) == states.end())
            return false;
    return true;
}

Atom atomNamed(const char *name)
{
    return XInternAtom(QX11Info::display(), name, False);
}

} // namespace

void setWindowAbove(WId id, bool above)
{
    if (QX11Info::isPlatformX11())
        changeStates(id, {atomNamed("_NET_WM_STATE_ABOVE")}, above);
}

bool isWindowAbove(WId id)
{
    return hasStates(id, {"_NET_WM_STATE_ABOVE"});
}

void setSkipTaskbar(WId id)
{
    if (QX11Info::isPlatformX11())
        changeStates(id, {atomNamed("_NET_WM_STATE_SKIP_TASKBAR"), atomNamed("_NET_WM_STATE_SKIP_PAGER")}, true);
}

bool isSkippingTaskbar(WId id)
{
    return hasStates(id, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}
