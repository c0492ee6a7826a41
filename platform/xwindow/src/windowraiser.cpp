// XWindow, another process's window: finding it by title and raising it,
// on a connection of its own (any thread, no application object needed).

#include "xwindow.h"

#include "xconnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

using xwindow::XConnection;

namespace {

QByteArray property(Display *dpy, Window window, Atom name, Atom *type = nullptr, int *format = nullptr)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    QByteArray bytes;
    if (XGetWindowProperty(dpy, window, name, 0, 1 << 20, False, AnyPropertyType, &actualType, &actualFormat, &count,
                           &remaining, &data)
            == Success
        && data) {
        const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        bytes = QByteArray(reinterpret_cast<const char *>(data), int(count) * unit);
    }
    if (data)
        XFree(data);
    if (type)
        *type = actualType;
    if (format)
        *format = actualFormat;
    return bytes;
}

QString windowTitle(Display *dpy, Window window)
{
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    QByteArray bytes = property(dpy, window, netName, &type);
    if (!bytes.isEmpty())
        return QString::fromUtf8(bytes);
    bytes = property(dpy, window, XA_WM_NAME, &type);
    return type == utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

std::vector<Window> clientList(Display *dpy, Window root)
{
    int format = 0;
    const QByteArray bytes = property(dpy, root, XInternAtom(dpy, "_NET_CLIENT_LIST", False), nullptr, &format);
    std::vector<Window> windows;
    if (format != 32)
        return windows;
    const long *ids = reinterpret_cast<const long *>(bytes.constData());
    for (int i = 0; i < int(bytes.size() / sizeof(long)); ++i)
        windows.push_back(Window(ids[i]));
    return windows;
}

// An application's own top-level window carries a class hint; the hidden
// helper windows of a toolkit (such as Qt's client leader, which bears the
// application's name) do not.
bool hasClassHint(Display *dpy, Window window)
{
    return !property(dpy, window, XA_WM_CLASS).isEmpty();
}

// Top-level windows are children of the root, or a level or two further
// down inside a window manager's frames.
Window findInTree(Display *dpy, Window parent, const QString &title, int depth)
{
    Window rootReturn = 0, parentReturn = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent, &rootReturn, &parentReturn, &children, &count))
        return 0;
    Window found = 0;
    // From the top of the stack down, so the visible one wins.
    for (int i = int(count) - 1; i >= 0 && !found; --i) {
        if (windowTitle(dpy, children[i]) == title && hasClassHint(dpy, children[i]))
            found = children[i];
    }
    for (int i = int(count) - 1; i >= 0 && !found && depth > 0; --i)
        found = findInTree(dpy, children[i], title, depth - 1);
    if (children)
        XFree(children);
    return found;
}

Window findWindow(Display *dpy, const QString &title, bool *managed)
{
    const Window root = DefaultRootWindow(dpy);
    const std::vector<Window> clients = clientList(dpy, root);
    *managed = !clients.empty();
    for (Window w : clients) {
        if (windowTitle(dpy, w) == title)
            return w;
    }
    return findInTree(dpy, root, title, 2);
}

} // namespace

unsigned long findWindowByTitle(const QString &title)
{
    XConnection x;
    if (!x.display())
        return 0;
    bool managed = false;
    return findWindow(x.display(), title, &managed);
}

bool raiseWindowByTitle(const QString &title)
{
    XConnection x;
    Display *dpy = x.display();
    if (!dpy)
        return false;
    bool managed = false;
    const Window window = findWindow(dpy, title, &managed);
    if (!window)
        return false;

    // Mapping an iconified window asks the window manager to restore it;
    // without one it simply shows it again.
    XMapRaised(dpy, window);
    XSync(dpy, False);
    if (managed) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // on the user's behalf, like a task bar
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    }
    XFlush(dpy);
    return true;
}
