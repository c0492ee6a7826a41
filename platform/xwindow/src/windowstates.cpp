// XWindow, window states: the EWMH "above" state of our own windows, on Qt's
// own X connection (GUI thread).

#include "xwindow.h"

#include <QX11Info>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

std::vector<Atom> readStates(Display *display, Window window, Atom property)
{
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (type == XA_ATOM && format == 32) {
            const auto *atoms = reinterpret_cast<const long *>(data); // 32-bit items come as longs
            for (unsigned long i = 0; i < count; ++i)
                states.push_back(static_cast<Atom>(atoms[i]));
        }
        XFree(data);
    }
    return states;
}

bool isMapped(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

} // namespace

void setWindowAbove(WId id, bool above)
{
    if (!QX11Info::isPlatformX11() || !id)
        return;
    Display *display = QX11Info::display();
    const auto window = static_cast<Window>(id);
    const Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom aboveAtom = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);

    if (isMapped(display, window)) {
        // The manager owns the state of a mapped window: ask it.
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = above ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = static_cast<long>(aboveAtom);
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // source: a normal application
        XSendEvent(display, QX11Info::appRootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        std::vector<Atom> states = readStates(display, window, wmState);
        std::vector<long> kept;
        for (Atom a : states)
            if (a != aboveAtom)
                kept.push_back(static_cast<long>(a));
        if (above)
            kept.push_back(static_cast<long>(aboveAtom));
        XChangeProperty(display, window, wmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(kept.data()), static_cast<int>(kept.size()));
    }
    XFlush(display);
}

bool isWindowAbove(WId id)
{
    if (!QX11Info::isPlatformX11() || !id)
        return false;
    Display *display = QX11Info::display();
    const Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom aboveAtom = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    for (Atom a : readStates(display, static_cast<Window>(id), wmState))
        if (a == aboveAtom)
            return true;
    return false;
}
