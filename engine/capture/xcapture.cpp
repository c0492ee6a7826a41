/*
 * Captures one screen area from the X server over xcb. connect() finds the root window and the
 * screen size. startCapture() creates a SysV shared segment and has the server attach it, then
 * opens Damage on the root and a second, Xlib connection for XInput2 raw button presses; both of
 * these are optional and stay off when unavailable. grab() sends the picture, cursor and pointer
 * requests together and then collects the replies, with the damaged_ flag, set by Damage events
 * and cleared at each picture, deciding whether a picture is needed. stopCapture() undoes
 * startCapture(), and it runs before each new start and in the destructor.
 */
#include "capture/xcapture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace scnlib {

namespace {
// Owns a malloc'ed xcb reply and frees it on scope exit; a null reply means the request failed or
// the connection broke.
template <typename T>
struct Reply {
    T *p = nullptr;
    explicit Reply(T *r) : p(r) { }
    ~Reply() { std::free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // only_if_exists is 1, so a name the server does not know gives XCB_ATOM_NONE instead of
    // creating the atom.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}
} // namespace

X11Screen::~X11Screen()
{
    stopCapture();
    if (conn_)
        xcb_disconnect(conn_);
}

bool X11Screen::connect(std::string &error)
{
    int screenNum = 0;
    conn_ = xcb_connect(nullptr, &screenNum);
    if (xcb_connection_has_error(conn_)) {
        error = "cannot connect to the X server (DISPLAY="
            + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : "") + ")";
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    // Walks the roots to the screen number taken from DISPLAY.
    for (int i = 0; i < screenNum && it.rem; ++i)
        xcb_screen_next(&it);
    root_ = it.data->root;
    width_ = it.data->width_in_pixels;
    height_ = it.data->height_in_pixels;
    Reply<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 4, 0), nullptr));
    // Any reply to the XFixes 4.0 query enables cursor pictures in grab().
    xfixes_ = bool(v);
    return true;
}

std::vector<Rect> X11Screen::monitors()
{
    std::vector<Rect> out;
    // get_active is 1, so only active monitors are listed.
    Reply<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(conn_, xcb_randr_get_monitors(conn_, root_, 1), nullptr));
    if (r) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.p); it.rem;
             xcb_randr_monitor_info_next(&it))
            out.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
    }
    if (out.empty())
        out.push_back({0, 0, width_, height_});
    return out;
}

Rect X11Screen::windowArea(uint32_t window)
{
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
    if (!g)
        return {};
    // The geometry's x and y are relative to the parent, so the window's origin is translated to
    // root coordinates.
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        conn_, xcb_translate_coordinates(conn_, window, root_, 0, 0), nullptr));
    if (!t)
        return {};
    return {t->dst_x, t->dst_y, g->width, g->height};
}

uint32_t X11Screen::fullScreenWindow(const Rect &monitor)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr));
    if (!tree)
        return 0;
    xcb_atom_t pidAtom = atom(conn_, "_NET_WM_PID");
    const xcb_window_t *kids = xcb_query_tree_children(tree.p);
    int n = xcb_query_tree_children_length(tree.p);
    // Children come bottom to top: look from the top.
    for (int i = n - 1; i >= 0; --i) {
        xcb_window_t w = kids[i];
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
        if (!g)
            continue;
        int bw = g->border_width;
        // Compares the outer size, borders on both sides included. Monitor {1920, 0, 1920, 1080}
        // is covered by a 1920x1080 window at (1920, 0) with border 0.
        bool covers = g->x <= monitor.x && g->y <= monitor.y
            && g->x + g->width + 2 * bw >= monitor.x + monitor.w
            && g->y + g->height + 2 * bw >= monitor.y + monitor.h;
        if (!covers)
            continue;
        // The recorder's own full-monitor shades are no game.
        if (pidAtom != XCB_ATOM_NONE) {
            // Reads one 32-bit CARDINAL and compares it with this process's pid.
            Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(
                conn_, xcb_get_property(conn_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (p && xcb_get_property_value_length(p.p) == 4
                && *static_cast<uint32_t *>(xcb_get_property_value(p.p)) == uint32_t(getpid()))
                continue;
        }
        return w;
    }
    return 0;
}

bool X11Screen::startCapture(const Rect &area, std::string &error)
{
    stopCapture();
    Reply<xcb_shm_query_version_reply_t> v(
        xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
    if (!v) {
        error = "the X server has no MIT-SHM extension";
        return false;
    }
    // 4 bytes per pixel: 1920x1080 gives 8,294,400 bytes.
    size_t size = size_t(area.w) * area.h * 4;
    shmId_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId_ < 0) {
        error = std::string("shmget failed: ") + strerror(errno);
        return false;
    }
    void *addr = shmat(shmId_, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        error = std::string("shmat failed: ") + strerror(errno);
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    shmAddr_ = static_cast<uint8_t *>(addr);
    // The segment's page tables in one call: read page by page at the first
    // picture's conversion, its 2,025 pages at 1080p were each a page fault
    // (no huge pages for shared memory here), 17-35 us each on a virtual
    // machine. 2 s recordings of a still 1080p screen, 10 runs each on two
    // idle cores: 0.225 -> 0.197 CPU seconds (median). Older kernels refuse
    // it; the first picture pays then.
    madvise(addr, size, MADV_POPULATE_READ);
    shmSeg_ = xcb_generate_id(conn_);
    // The checked request waits for the server, so a failed attach is seen here rather than at the
    // first picture.
    xcb_generic_error_t *e = xcb_request_check(conn_, xcb_shm_attach_checked(conn_, shmSeg_, shmId_, 0));
    // Marked for removal now: the segment goes away with the last user, also after a crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (e) {
        std::free(e);
        error = "the X server cannot attach the shared segment (remote display?)";
        shmdt(shmAddr_);
        shmAddr_ = nullptr;
        shmId_ = -1;
        shmSeg_ = 0;
        return false;
    }
    // The area is set only after the attach succeeds. Button events and Damage are best effort: on
    // failure, xi_ stays null and damage_ stays 0.
    area_ = area;
    openButtonEvents();
    openDamage();
    return true;
}

void X11Screen::openDamage()
{
    // Damage on the root window reports drawing anywhere on the screen. The
    // bounding-box level sends an event whenever the damaged box grows, so
    // after each subtract the next change anywhere is reported once.
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn_, &xcb_damage_id);
    if (!ext || !ext->present)
        return;
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
    // Version 1.1 is asked for before any Damage request is made.
    if (!v)
        return;
    damage_ = xcb_generate_id(conn_);
    xcb_generic_error_t *e = xcb_request_check(
        conn_, xcb_damage_create_checked(conn_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
    if (e) {
        std::free(e);
        damage_ = 0;
        return;
    }
    // damaged_ starts true, so the first grab() takes a picture.
    damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    damaged_ = true;
}

bool X11Screen::areaDamaged()
{
    // Without Damage, every grab() takes a picture.
    if (!damage_)
        return true;
    // Drains, without blocking, every event already queued, and discards those that are not Damage
    // events.
    while (xcb_generic_event_t *ev = xcb_poll_for_event(conn_)) {
        // The 0x7f mask drops the sent-event bit.
        if ((ev->response_type & 0x7f) == damageEvent_) {
            const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(ev);
            const xcb_rectangle_t &r = d->area;
            // A strict rectangle overlap in root coordinates. Damage at x = 1920 is outside an
            // area {0, 0, 1920, 1080}, since 1920 < 1920 fails.
            if (r.x < area_.x + area_.w && r.x + r.width > area_.x && r.y < area_.y + area_.h
                && r.y + r.height > area_.y)
                damaged_ = true;
        }
        std::free(ev);
    }
    return damaged_;
}

void X11Screen::openButtonEvents()
{
    closeButtonEvents();
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    int event, error, major = 2, minor = 1;
    // Version 2.1 is asked for; a server with XInput below 2 leaves button counting off.
    if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error)
        || XIQueryVersion(d, &major, &minor) != Success || major < 2) {
        XCloseDisplay(d);
        return;
    }
    // Only raw button presses, from all master devices, selected on the root.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // Raw events carry physical buttons; a left-handed mapping swaps them.
    unsigned char map[256];
    // map[i] is the logical button for physical button i + 1, and n is the number of entries
    // filled.
    int n = XGetPointerMapping(d, map, sizeof map);
    buttonMap_.assign(map, map + std::max(n, 0));
    // Waits until the selection has reached the server, so presses from then on are delivered.
    XSync(d, False);
    xi_ = d;
}

void X11Screen::closeButtonEvents()
{
    // Xlib ends the process on a broken connection: once the server is gone
    // (seen on the capture connection) that connection is left untouched.
    if (xi_ && !(conn_ && xcb_connection_has_error(conn_)))
        XCloseDisplay(xi_);
    xi_ = nullptr;
}

void X11Screen::discardButtonEvents()
{
    PointerState ignored;
    takeButtonEvents(ignored);
}

void X11Screen::takeButtonEvents(PointerState &pointer)
{
    // pressCounts is true whenever the XInput2 connection is open, even when the counts stay 0
    // below because the capture connection broke.
    pointer.pressCounts = xi_ != nullptr;
    pointer.leftPresses = pointer.rightPresses = 0;
    if (!xi_ || xcb_connection_has_error(conn_))
        return;
    while (XPending(xi_)) {
        XEvent ev;
        XNextEvent(xi_, &ev);
        XGenericEventCookie *cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xiOpcode_ || !XGetEventData(xi_, cookie))
            continue;
        if (cookie->evtype == XI_RawButtonPress) {
            int button = static_cast<XIRawEvent *>(cookie->data)->detail;
            // Buttons beyond the mapping keep their physical number. Only logical 1 (left) and 3
            // (right) are counted; the middle button and the wheel are ignored.
            if (button >= 1 && size_t(button) <= buttonMap_.size())
                button = buttonMap_[size_t(button) - 1];
            if (button == 1)
                ++pointer.leftPresses;
            else if (button == 3)
                ++pointer.rightPresses;
        }
        XFreeEventData(xi_, cookie);
    }
}

void X11Screen::stopCapture()
{
    closeButtonEvents();
    // Every field is reset, so a second call does nothing. The flush sends the destroy and detach
    // requests even when no later request follows.
    if (damage_ && conn_)
        xcb_damage_destroy(conn_, damage_);
    damage_ = 0;
    if (shmSeg_ && conn_)
        xcb_shm_detach(conn_, shmSeg_);
    if (conn_)
        xcb_flush(conn_);
    if (shmAddr_)
        shmdt(shmAddr_);
    shmAddr_ = nullptr;
    shmSeg_ = 0;
    shmId_ = -1;
}

xcb_shm_get_image_cookie_t X11Screen::requestPicture()
{
    // Copies all planes as a Z pixmap to offset 0 of the segment. The X protocol carries 16-bit
    // coordinates, hence the casts.
    return xcb_shm_get_image(conn_, root_, int16_t(area_.x), int16_t(area_.y), uint16_t(area_.w),
                             uint16_t(area_.h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0);
}

bool X11Screen::pictureReply(xcb_shm_get_image_cookie_t cookie, std::string &error)
{
    xcb_generic_error_t *e = nullptr;
    // Blocks for the reply. Its contents are unused, since the pixels are already in the segment.
    xcb_shm_get_image_reply_t *ir = xcb_shm_get_image_reply(conn_, cookie, &e);
    bool ok = ir != nullptr;
    std::free(ir);
    // An X error is reported by its code; a null reply with no error means the connection is gone.
    if (e) {
        error = "XShmGetImage failed (X error " + std::to_string(e->error_code) + ")";
        std::free(e);
    } else if (!ok) {
        error = "the X connection was lost";
    }
    return ok;
}

bool X11Screen::grabPicture(std::string &error)
{
    if (damage_) {
        // Cleared before the request, so a change drawn while the server copies is reported for
        // the next picture.
        xcb_damage_subtract(conn_, damage_, XCB_NONE, XCB_NONE);
        damaged_ = false;
    }
    return pictureReply(requestPicture(), error);
}

// Without Damage or a connection there is nothing to wait on, so -1.
int X11Screen::damageFd() const { return damage_ && conn_ ? xcb_get_file_descriptor(conn_) : -1; }

bool X11Screen::grab(bool withPointer, bool withButtons, PointerState &pointer, std::string &error,
                     bool *pictureTaken)
{
    // Without pictureTaken, a picture is always taken.
    const bool picture = !pictureTaken || areaDamaged();
    if (pictureTaken)
        *pictureTaken = picture;
    if (picture && damage_) {
        // Forgotten before the picture is taken: a change after this is in
        // the picture or reported for the next one.
        xcb_damage_subtract(conn_, damage_, XCB_NONE, XCB_NONE);
        damaged_ = false;
    }
    // All requests go out together; one round trip per frame.
    xcb_shm_get_image_cookie_t ic{};
    if (picture)
        ic = requestPicture();
    xcb_xfixes_get_cursor_image_cookie_t cc{};
    xcb_query_pointer_cookie_t pc{};
    bool cursor = withPointer && xfixes_;
    if (cursor)
        cc = xcb_xfixes_get_cursor_image(conn_);
    if (withPointer)
        pc = xcb_query_pointer(conn_, root_);
    bool ok = true;
    if (picture) {
        ok = pictureReply(ic, error);
    } else if (xcb_connection_has_error(conn_)) {
        ok = false;
        error = "the X connection was lost";
    }
    pointer.valid = false;
    if (withPointer) {
        Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(conn_, pc, nullptr));
        if (p) {
            // same_screen false means the pointer is on another screen; the state then stays
            // invalid.
            pointer.valid = p->same_screen;
            pointer.x = p->root_x;
            pointer.y = p->root_y;
            pointer.left = p->mask & XCB_BUTTON_MASK_1;
            pointer.right = p->mask & XCB_BUTTON_MASK_3;
        }
    }
    // Always emptied, so presses never pile up while no one asks for them.
    PointerState ignored;
    takeButtonEvents(withButtons ? pointer : ignored);
    if (cursor) {
        Reply<xcb_xfixes_get_cursor_image_reply_t> c(xcb_xfixes_get_cursor_image_reply(conn_, cc, nullptr));
        if (c) {
            // The pixels are copied only when the cursor's serial changed or none are held, which
            // relies on the caller passing the same PointerState each frame.
            if (c->cursor_serial != pointer.serial || pointer.pixels.empty()) {
                pointer.serial = c->cursor_serial;
                pointer.width = c->width;
                pointer.height = c->height;
                pointer.xhot = c->xhot;
                pointer.yhot = c->yhot;
                const uint32_t *px = xcb_xfixes_get_cursor_image_cursor_image(c.p);
                pointer.pixels.assign(px, px + size_t(c->width) * c->height);
            }
            // When XFixes answers, its position replaces the one from query_pointer.
            pointer.x = c->x;
            pointer.y = c->y;
        }
    }
    return ok;
}

} // namespace scnlib
