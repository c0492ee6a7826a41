// XWindow, stacking: raising our unmanaged windows no higher than given
// windows, and finding another process's windows on the screen, on Qt's own
// X connection (GUI thread).
#include "xwindow.h"

#include <QX11Info>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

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

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T *raw, xcb_generic_error_t *error)
{
    std::free(error); // a window gone meanwhile: no reply
    return Reply<T>(raw, &std::free);
}

// Whether the root's children already lie as wanted: band (when there is
// one) directly above window, and both directly under ceiling, or at the top
// when ceiling is None.
bool inPlace(const std::vector<Window> &stack, Window window, Window band, Window ceiling)
{
    std::vector<Window> wanted{window};
    if (band != None)
        wanted.push_back(band);
    if (ceiling != None)
        wanted.push_back(ceiling);
    const auto at = std::search(stack.begin(), stack.end(), wanted.begin(), wanted.end());
    return at != stack.end() && (ceiling != None || at + wanted.size() == stack.end());
}

} // namespace

// Each level's requests go out together and their replies are read after:
// a few round trips in all, however many windows the screen has (a window
// manager keeps dozens of its own, mostly unmapped).
QVector<WId> shownWindowsOfProcess(qint64 pid)
{
    QVector<WId> shown;
    if (!QX11Info::isPlatformX11() || pid <= 0)
        return shown;
    xcb_connection_t *c = QX11Info::connection();
    xcb_generic_error_t *error = nullptr;
    const auto tree =
        reply(xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(QX11Info::appRootWindow())), &error), error);
    if (!tree)
        return shown;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (int i = 0; i < count; ++i)
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
    // Each viewable top-level window, and the windows looked at for its
    // client: itself, then its children, then theirs (a window manager's
    // frame holds its client a level or two down). A window with a
    // _NET_WM_PID is a client: its own children are not looked at.
    struct Look
    {
        xcb_window_t top;
        xcb_window_t window;
    };
    std::vector<Look> looks;
    for (int i = 0; i < count; ++i) {
        error = nullptr;
        const auto a = reply(xcb_get_window_attributes_reply(c, attributes[size_t(i)], &error), error);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            looks.push_back({children[i], children[i]});
    }
    const xcb_atom_t pidAtom = xcb_atom_t(XInternAtom(QX11Info::display(), "_NET_WM_PID", False));
    for (int depth = 0; depth <= 2 && !looks.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> pids;
        for (const Look &look : looks)
            pids.push_back(xcb_get_property(c, 0, look.window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        std::vector<Look> deeper;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (size_t i = 0; i < looks.size(); ++i) {
            error = nullptr;
            const auto property = reply(xcb_get_property_reply(c, pids[i], &error), error);
            if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
                const auto owner = *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
                if (qint64(owner) == pid && !shown.contains(looks[i].top))
                    shown.append(looks[i].top);
            } else if (depth < 2) {
                deeper.push_back(looks[i]);
                trees.push_back(xcb_query_tree(c, looks[i].window));
            }
        }
        looks.clear();
        for (size_t i = 0; i < deeper.size(); ++i) {
            error = nullptr;
            const auto below = reply(xcb_query_tree_reply(c, trees[i], &error), error);
            if (!below || shown.contains(deeper[i].top))
                continue;
            const xcb_window_t *inside = xcb_query_tree_children(below.get());
            for (int k = 0; k < xcb_query_tree_children_length(below.get()); ++k)
                looks.push_back({deeper[i].top, inside[k]});
        }
    }
    // Bottom to top, as the root holds them.
    std::sort(shown.begin(), shown.end(), [children, count](WId a, WId b) {
        return std::find(children, children + count, xcb_window_t(a))
            < std::find(children, children + count, xcb_window_t(b));
    });
    return shown;
}

void raiseUnder(WId id, const QVector<WId> &ceilings)
{
    if (!QX11Info::isPlatformX11() || !id)
        return;
    Display *display = QX11Info::display();
    const Window root = QX11Info::appRootWindow();
    const auto window = static_cast<Window>(id);
    Window lowest = None;
    const std::vector<Window> stack = rootStack(display, root);
    if (!ceilings.isEmpty()) {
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
    // finds the band where the window was: under the ceiling first and the
    // window under the band, above the window last; either way the band
    // ends directly above the window, where its own follow keeps it.
    const Window band = xwindow::bandOver(window);
    // Nothing to send when all lies as wanted: a caller that restacks on
    // every change of the stack then never feeds itself.
    if (inPlace(stack, window, band, lowest))
        return;
    if (lowest == None) {
        XRaiseWindow(display, window);
        if (band != None)
            XRaiseWindow(display, band);
    } else {
        XWindowChanges changes = {};
        changes.sibling = lowest;
        changes.stack_mode = Below;
        if (band != None) {
            XConfigureWindow(display, band, CWSibling | CWStackMode, &changes);
            changes.sibling = band;
        }
        XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
    }
    XFlush(display);
}
