// XWindow, compositor watch: tells the recorder's windows when a compositing
// manager starts or stops, from XFixes selection events on Qt's own X
// connection. GUI thread only (Qt's event dispatch calls the filter there).
#include "xwindow.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QX11Info>

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

class CompositorFilter : public QAbstractNativeEventFilter
{
public:
    struct Watcher
    {
        QPointer<QObject> context;
        std::function<void(bool)> onChange;
    };

    CompositorFilter()
    {
        Display *display = QX11Info::display();
        int opcode = 0, error = 0;
        if (!XQueryExtension(display, "XFIXES", &opcode, &m_firstEvent, &error)) {
            m_firstEvent = -1;
            return;
        }
        int major = 0, minor = 0;
        XFixesQueryVersion(display, &major, &minor);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QX11Info::appScreen());
        m_selection = XInternAtom(display, name.constData(), False);
        // The manager claims the selection when it starts; the owner window
        // goes when it stops.
        XFixesSelectSelectionInput(display, QX11Info::appRootWindow(), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
    }

    void add(QObject *context, std::function<void(bool)> onChange)
    {
        m_watchers.push_back({context, std::move(onChange)});
    }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (m_firstEvent < 0 || type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->selection != m_selection)
            return false;
        const bool running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner;
        // Queued, so Qt has taken the same event into its own compositor
        // flag by the time the windows ask it.
        for (auto it = m_watchers.begin(); it != m_watchers.end();) {
            if (!it->context) {
                it = m_watchers.erase(it);
                continue;
            }
            QMetaObject::invokeMethod(
                it->context, [f = it->onChange, running] { f(running); }, Qt::QueuedConnection);
            ++it;
        }
        return false;
    }

private:
    int m_firstEvent = -1;
    Atom m_selection = None;
    std::vector<Watcher> m_watchers;
};

} // namespace

void watchCompositor(QObject *context, std::function<void(bool)> onChange)
{
    if (!QX11Info::isPlatformX11() || !context || !QCoreApplication::instance())
        return;
    // One filter for the application's life; it outlives every window.
    static CompositorFilter *filter = [] {
        auto *f = new CompositorFilter;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    filter->add(context, std::move(onChange));
}
