// XWindow, stacking: raising our unmanaged windows no higher than given
// windows, on Qt's own X connection (GUI thread).
#include "xwindow.h"

#include <QX11Info>

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>

#include "inputbands.h"

namespace {

// The children of the root, bottom to top.
std::vector<Window> rootStack(Display *display, Window root)
{
    Window rootReturn = None, parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> stack;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
        stack.assign(children, children + count);
    if (children)
        XFree(children);
    return stack;
}

// The child of the root that holds window: the window itself, or the window
// manager's frame around it.
Window topLevelOf(Display *display, Window root, Window window)
{
    for (int depth = 0; window != None && depth < 16; ++depth) {
        Window rootReturn = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return None;
}

bool isViewable(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

} // namespace

void raiseUnder(WId id, const QVector<WId> &ceilings)
{
    if (!QX11Info::isPlatformX11() || !id)
        return;
    Display *display = QX11Info::display();
    const Window root = QX11Info::appRootWindow();
    const auto window = static_cast<Window>(id);
    Window lowest = None;
    if (!ceilings.isEmpty()) {
        const std::vector<Window> stack = rootStack(display, root);
        auto lowestAt = stack.end();
        for (const WId ceiling : ceilings) {
            const Window top = topLevelOf(display, root, static_cast<Window>(ceiling));
            if (top == None || top == window || !isViewable(display, top))
                continue;
            const auto at = std::find(stack.begin(), stack.end(), top);
            if (at < lowestAt)
                lowestAt = at;
        }
        if (lowestAt != stack.end())
            lowest = *lowestAt;
    }
    // The window's input band goes with it in the same flush, so no click
    // finds the band where the window was: under the ceiling first (it then
    // lies just under the window, its input beside the window's), above it
    // last. The band's own follow puts it back directly above the window.
    const Window band = xwindow::bandOver(window);
    if (lowest == None) {
        XRaiseWindow(display, window);
        if (band != None)
            XRaiseWindow(display, band);
    } else {
        XWindowChanges changes = {};
        changes.sibling = lowest;
        changes.stack_mode = Below;
        if (band != None)
            XConfigureWindow(display, band, CWSibling | CWStackMode, &changes);
        XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
    }
    XFlush(display);
}
