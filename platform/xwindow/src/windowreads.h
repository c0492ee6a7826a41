// XWindow, inside the layer: what a window's attributes and properties say,
// read on whichever connection the caller has (Qt's or one of our own).
#pragma once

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

} // namespace xwindow
