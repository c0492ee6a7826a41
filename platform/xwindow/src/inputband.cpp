// XWindow, input bands: InputOnly windows over parts of our own unmanaged
// windows, on Qt's own X connection (GUI thread only). One native event
// filter for the application hands each band's pointer events to Qt as its
// owner's and keeps the band on its owner from the owner's structure events
// (which Qt selects on every window it makes).
#include "xwindow.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QX11Info>

#include <vector>

// Before X.h, which names a macro CursorShape.
using QtCursorShape = Qt::CursorShape;

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include "inputbands.h"
#include "regionrects.h"

namespace {

struct BandState
{
    Window owner = None;
    Window band = None;
    QRect ownerGeometry; // device pixels, root coordinates
    bool ownerMapped = false;
    bool covers = false; // the band's region is not empty
    bool bandMapped = false;
    unsigned int cursorFont = XC_left_ptr;
    Cursor cursor = None;
};

// The band's place, size and stacking follow the owner's; it is mapped while
// the owner is and it covers something.
void follow(BandState &s)
{
    Display *display = QX11Info::display();
    XWindowChanges changes = {};
    changes.x = s.ownerGeometry.x();
    changes.y = s.ownerGeometry.y();
    changes.width = qMax(1, s.ownerGeometry.width());
    changes.height = qMax(1, s.ownerGeometry.height());
    changes.sibling = s.owner;
    changes.stack_mode = Above;
    XConfigureWindow(display, s.band, CWX | CWY | CWWidth | CWHeight | CWSibling | CWStackMode, &changes);
    const bool wanted = s.ownerMapped && s.covers;
    if (wanted != s.bandMapped) {
        if (wanted)
            XMapWindow(display, s.band);
        else
            XUnmapWindow(display, s.band);
        s.bandMapped = wanted;
    }
    XFlush(display);
}

class BandFilter : public QAbstractNativeEventFilter
{
public:
    QHash<Window, BandState *> byBand;
    QHash<Window, BandState *> byOwner;

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t" || byBand.isEmpty())
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const int kind = event->response_type & 0x7f;
        switch (kind) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: retarget(reinterpret_cast<xcb_button_press_event_t *>(event)); break;
        case XCB_MOTION_NOTIFY: retarget(reinterpret_cast<xcb_motion_notify_event_t *>(event)); break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (BandState *s = ownerOf(e->event, e->window)) {
                s->ownerGeometry = QRect(e->x, e->y, e->width, e->height);
                follow(*s);
            }
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // The two share their layout up to the window.
            const auto *e = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (BandState *s = ownerOf(e->event, e->window)) {
                s->ownerMapped = kind == XCB_MAP_NOTIFY;
                follow(*s);
            }
            break;
        }
        default: break;
        }
        return false; // Qt goes on with the event, retargeted or not
    }

private:
    // The band over a window told of its own change (not of a child's).
    BandState *ownerOf(xcb_window_t event, xcb_window_t window) const
    {
        return event == window ? byOwner.value(window) : nullptr;
    }

    // A press, release or move on a band becomes the owner's own, at the same
    // place on the screen, before Qt looks at it: Qt then treats it as any
    // other pointer event of that window (buttons, grabs, enter and leave of
    // its widgets). The band's implicit grab brings a whole drag here.
    template <typename Event>
    void retarget(Event *e)
    {
        const BandState *s = byBand.value(e->event);
        if (!s)
            return;
        e->event = s->owner;
        e->child = XCB_NONE;
        e->event_x = static_cast<int16_t>(e->root_x - s->ownerGeometry.x());
        e->event_y = static_cast<int16_t>(e->root_y - s->ownerGeometry.y());
    }
};

BandFilter *installedFilter = nullptr;

// One filter for the application's life, from its first band on; it
// outlives every band.
BandFilter *bandFilter()
{
    if (!installedFilter) {
        installedFilter = new BandFilter;
        QCoreApplication::instance()->installNativeEventFilter(installedFilter);
    }
    return installedFilter;
}

unsigned int fontCursorFor(QtCursorShape shape)
{
    switch (shape) {
    case Qt::SizeVerCursor: return XC_sb_v_double_arrow;
    case Qt::SizeHorCursor: return XC_sb_h_double_arrow;
    case Qt::SizeBDiagCursor: return XC_top_right_corner;
    case Qt::SizeFDiagCursor: return XC_bottom_right_corner;
    case Qt::SizeAllCursor: return XC_fleur;
    default: return XC_left_ptr;
    }
}

} // namespace

Window xwindow::bandOver(Window owner)
{
    const BandState *s = installedFilter ? installedFilter->byOwner.value(owner) : nullptr;
    return s ? s->band : None;
}

struct InputBand::Private : BandState
{ };

InputBand::InputBand(WId owner)
{
    if (!QX11Info::isPlatformX11() || !owner || !QCoreApplication::instance())
        return;
    Display *display = QX11Info::display();
    d = new Private;
    d->owner = static_cast<Window>(owner);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, d->owner, &attributes)) {
        d->ownerGeometry = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        d->ownerMapped = attributes.map_state != IsUnmapped;
    }
    XSetWindowAttributes set = {};
    set.override_redirect = True;
    set.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    d->band = XCreateWindow(display, QX11Info::appRootWindow(), d->ownerGeometry.x(), d->ownerGeometry.y(),
                            static_cast<unsigned>(qMax(1, d->ownerGeometry.width())),
                            static_cast<unsigned>(qMax(1, d->ownerGeometry.height())), 0, 0, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &set);
    // Covers nothing until given a region.
    XShapeCombineRectangles(display, d->band, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    BandFilter *filter = bandFilter();
    filter->byBand.insert(d->band, d);
    filter->byOwner.insert(d->owner, d);
    follow(*d);
}

InputBand::~InputBand()
{
    if (!d)
        return;
    BandFilter *filter = bandFilter();
    filter->byBand.remove(d->band);
    filter->byOwner.remove(d->owner);
    Display *display = QX11Info::display();
    XDestroyWindow(display, d->band);
    if (d->cursor != None)
        XFreeCursor(display, d->cursor);
    XFlush(display);
    delete d;
}

void InputBand::setRegion(const QRegion &region, qreal devicePixelRatio)
{
    if (!d)
        return;
    std::vector<XRectangle> rects = xwindow::deviceRectangles(region, devicePixelRatio);
    Display *display = QX11Info::display();
    XShapeCombineRectangles(display, d->band, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                            Unsorted);
    d->covers = !rects.empty();
    follow(*d);
}

void InputBand::setCursorShape(QtCursorShape shape)
{
    const unsigned int font = fontCursorFor(shape);
    if (!d || (d->cursor != None && font == d->cursorFont))
        return;
    Display *display = QX11Info::display();
    const Cursor cursor = XCreateFontCursor(display, font);
    XDefineCursor(display, d->band, cursor);
    if (d->cursor != None)
        XFreeCursor(display, d->cursor);
    d->cursor = cursor;
    d->cursorFont = font;
    XFlush(display);
}

WId InputBand::window() const
{
    return d ? static_cast<WId>(d->band) : 0;
}

bool InputBand::isMapped() const
{
    return d && d->bandMapped;
}
