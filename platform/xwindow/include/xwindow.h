#pragma once

// XWindow: what the recorder asks of the X server and the window manager
// about windows, in Qt types; Xlib stays inside this layer. Calls on our own
// windows run on the GUI thread (they use Qt's X connection); the raiser
// opens a connection of its own and works without an application object.

#include <QImage>
#include <QObject>
#include <QRegion>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <qwindowdefs.h> // WId

// ---- another process's window (src/windowraiser.cpp) ----------------------

// The first top-level window whose title is exactly title: from the window
// manager's client list (_NET_CLIENT_LIST, _NET_WM_NAME), else by walking
// the window tree (no window manager). 0 when none, or without a display.
unsigned long findWindowByTitle(const QString &title);

// Finds the window as above, maps it (restoring it when iconified), raises
// it and gives it the focus: through the window manager's _NET_ACTIVE_WINDOW
// when one runs, directly otherwise. False when no window was found.
bool raiseWindowByTitle(const QString &title);

// ---- our own windows (src/ownwindows.cpp) ---------------------------------

// True when Qt runs on X11 (false on the offscreen platform of tests).
bool isX11Platform();

// True when a compositing manager runs on Qt's X screen, so translucent
// windows are really translucent. False off X11.
bool compositingManagerRunning();

// Calls onChange on the GUI thread, queued, with whether a compositing
// manager now runs, each time one starts or stops on Qt's X screen (the
// owner of its _NET_WM_CM_S<n> selection changes), for as long as context
// lives. Does nothing off X11. (src/compositorwatch.cpp)
void watchCompositor(QObject *context, std::function<void(bool)> onChange);

// Sends what Qt's connection holds and waits until the server has handled
// every request made so far (a round trip): what our windows drew, mapped or
// unmapped is on the screen then, or with the compositing manager that draws
// it. Does nothing off X11.
void syncWithServer();

// After our window was asked to iconify: waits until the window manager has
// unmapped it (ends an animation of its own first), at most timeoutMs. True
// when it is unmapped; false at once when no window manager runs (none would
// unmap it) or off X11. Blocks the calling (GUI) thread. (src/unmapwait.cpp)
bool waitUntilUnmapped(WId window, int timeoutMs);

// Whether an EWMH window manager runs on Qt's display (its check window on
// the root names itself). False off X11. (src/unmapwait.cpp)
bool windowManagerRunning();

// Unmaps our iconified window as a window manager would, for a display that
// has none: Qt keeps the window visible and minimised, and showNormal() maps
// it again. Does nothing off X11.
void unmapIconified(WId window);

// Makes picture (the window's own look, devicePixelRatio included) the
// background the X server fills our unmapped window with when it maps it, so
// the screen shows the window from the map on rather than what lay below
// until its first paint. A null picture takes it away again (what lay below
// shows where nothing was painted, as Qt leaves its windows). Needs the native
// window, 32 bits a pixel as Qt's windows have; does nothing otherwise or off
// X11. (src/windowbackground.cpp)
void setMapBackground(WId window, const QImage &picture);

// Only region (logical pixels of the window, scaled by devicePixelRatio and
// rounded outwards) takes pointer input; clicks elsewhere go through to what
// lies below. Needs the native window (winId()); does nothing off X11.
void setInputShape(WId window, const QRegion &region, qreal devicePixelRatio);

// Raises our unmanaged (override-redirect) window to the top of the stack,
// or, while any of ceilings is viewable, directly under the lowest of them
// (under its window manager's frame when it has one); sends nothing when it
// lies there already. Does nothing off X11. (src/stacking.cpp)
void raiseUnder(WId window, const QVector<WId> &ceilings);

// The viewable top-level windows (children of the root: a window manager's
// frame, or an unmanaged window) that hold a window of the process pid, as
// its _NET_WM_PID names it, bottom to top. Empty off X11. (src/stacking.cpp)
QVector<WId> shownWindowsOfProcess(qint64 pid);

// ---- input bands (src/inputband.cpp) ---------------------------------------

// An InputOnly window over part of one of our own unmanaged (override-
// redirect) windows, the owner: there it takes the pointer and draws nothing,
// with or without a compositing manager. A part left out of the owner's
// bounding shape (so that it shows what lies below) is also left out of its
// input; a band over it gives the owner that input back. Presses, releases
// and moves on the band reach Qt as the owner's own, at the same place on
// the screen. The band keeps to the owner's place and size, directly above
// it in the stack, and is mapped while the owner is. GUI thread; does
// nothing off X11.
class InputBand
{
public:
    explicit InputBand(WId owner);
    ~InputBand();
    InputBand(const InputBand &) = delete;
    InputBand &operator=(const InputBand &) = delete;

    // The part of the owner the band covers, in the owner's logical pixels
    // (scaled by devicePixelRatio and rounded outwards); empty: none, and
    // the band is unmapped.
    void setRegion(const QRegion &region, qreal devicePixelRatio);
    // The pointer's shape over the band (the resize and move shapes; any
    // other shape is the arrow).
    void setCursorShape(Qt::CursorShape shape);

    // The band's X window (0 off X11) and whether it is mapped.
    WId window() const;
    bool isMapped() const;

private:
    struct Private;
    Private *d = nullptr;
};

// ---- window states (EWMH _NET_WM_STATE, src/windowstates.cpp) ------------

// Puts our window into the window manager's "above" band (_NET_WM_STATE_ABOVE)
// or takes it out, without unmapping, moving or resizing it. A mapped window
// is switched by a request to the window manager; an unmapped one gets the
// state written into its property, which the manager reads when it maps it.
// Needs the native window; does nothing off X11.
void setWindowAbove(WId window, bool above);

// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE (as the
// window manager last wrote it for a mapped window). False off X11.
bool isWindowAbove(WId window);

// Keeps our window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER), mapped or not, the same way as setWindowAbove.
// Needs the native window; does nothing off X11.
void setSkipTaskbar(WId window);

// Whether the window's _NET_WM_STATE holds both skip states. False off X11.
bool isSkippingTaskbar(WId window);
