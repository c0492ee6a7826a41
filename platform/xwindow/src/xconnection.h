// XWindow, inside the layer: an X connection of our own, for calls that must
// not go through (or wait on) Qt's.
#pragma once

#include <X11/Xlib.h>

namespace xwindow {

// An open display (the named one, or $DISPLAY) with errors ignored for as
// long as it is open: the windows it looks at may vanish meanwhile.
class XConnection
{
public:
    explicit XConnection(const char *name = nullptr)
        : m_display(XOpenDisplay(name))
    {
        if (m_display)
            m_previous = XSetErrorHandler(ignoreErrors);
    }
    ~XConnection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        XCloseDisplay(m_display);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    Display *display() const { return m_display; }

private:
    static int ignoreErrors(Display *, XErrorEvent *) { return 0; }

    Display *m_display;
    XErrorHandler m_previous = nullptr;
};

} // namespace xwindow
