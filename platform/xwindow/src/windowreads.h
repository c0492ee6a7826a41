// XWindow, inside the layer: what a window's attributes and properties say,
// read on whichever connection the caller has (Qt's or one of our own).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace xwindow {

// Whether the window is mapped; one that has gone is not.
inline bool isMapped(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

// The first `most` 32-bit items of a window's property of the given type;
// none when it is absent, or of another type or format.
inline std::vector<long> longItems(Display *display, Window window, Atom property, Atom type, long most)
{
    std::vector<long> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data) {
        if (actualType == type && format == 32) {
            const auto *values = reinterpret_cast<const long *>(data); // 32-bit items come as longs
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

// Whether an EWMH window manager runs: it names its check window on the
// root, and the window names itself; one that has gone leaves a stale or
// absent name. Reading a stale window is an error: use a connection that
// ignores errors.
inline bool windowManagerOn(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto nameIn = [display, check](Window window) {
        const std::vector<long> items = longItems(display, window, check, XA_WINDOW, 1);
        return items.size() == 1 ? static_cast<Window>(items[0]) : Window(None);
    };
    const Window named = nameIn(DefaultRootWindow(display));
    return named != None && nameIn(named) == named;
}

} // namespace xwindow
