// Tool messages as X11 client messages. The sender uses an X connection of
// its own for each message, so its wait never touches the caller's event
// loop; the receiver works on Qt's connection, on the GUI thread.
#include "protocol.h"
#include "toolprogram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QX11Info>

#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t *conn, const char *name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first 32-bit value of a window's property; false when the window or the
// property is missing.
bool cardinalProperty(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t property, quint32 &value)
{
    xcb_generic_error_t *error = nullptr;
    XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), &error));
    std::free(error);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return true;
}

// A process that has ended (or is a zombie waiting for its parent) is gone.
bool processAlive(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // no /proc to ask: kill() said it exists
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, quint32 d0, quint32 d1, quint32 d2)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    return event;
}

std::atomic<quint32> nextSerial{1};

// An X connection of our own for one exchange; null when there is no display.
struct XcbConnection
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned{nullptr, &xcb_disconnect};
    xcb_connection_t *get() const { return owned.get(); }
    XcbConnection()
    {
        int screenNumber = 0;
        owned.reset(xcb_connect(nullptr, &screenNumber));
        if (xcb_connection_has_error(owned.get()))
            owned.reset();
    }
};

// Whether an event tells of a change among the root's children that can
// change what lies above what.
bool changesTheStack(const xcb_generic_event_t *event, xcb_window_t root)
{
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
        // The two share their layout up to the window.
        return reinterpret_cast<const xcb_map_notify_event_t *>(event)->event == root;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t *>(event)->event == root;
    case XCB_REPARENT_NOTIFY: return reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->event == root;
    case XCB_CIRCULATE_NOTIFY: return reinterpret_cast<const xcb_circulate_notify_event_t *>(event)->event == root;
    default: return false;
    }
}

} // namespace

qint64 toolProcessOf(quint32 window)
{
    if (window == 0)
        return 0;
    XcbConnection connection;
    xcb_connection_t *conn = connection.get();
    quint32 mark = 0, pid = 0;
    if (!conn || !cardinalProperty(conn, window, internAtom(conn, toolprotocol::kMarkAtom), mark)
        || !cardinalProperty(conn, window, internAtom(conn, "_NET_WM_PID"), pid))
        return 0;
    return pid;
}

bool sendToolMessage(quint32 window, quint32 message, MessageDelivery delivery, bool *silent,
                     const std::function<void()> &stackChanged)
{
    if (silent)
        *silent = false;
    if (window == 0)
        return false;
    XcbConnection connection;
    xcb_connection_t *conn = connection.get();
    if (!conn)
        return false;
    const bool wait = delivery == MessageDelivery::SendAndWait;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;

    // Watch for the window's end before looking at it, so no end is missed.
    if (wait) {
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_generic_error_t *error =
                xcb_request_check(conn, xcb_change_window_attributes_checked(conn, window, XCB_CW_EVENT_MASK, &mask))) {
            std::free(error);
            return false; // no such window
        }
        // Before the message goes, so no window the tool shows for it is missed.
        if (stackChanged) {
            const quint32 rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &rootMask);
        }
    }
    quint32 mark = 0;
    if (!cardinalProperty(conn, window, internAtom(conn, toolprotocol::kMarkAtom), mark))
        return false;
    quint32 pid = 0;
    if (!cardinalProperty(conn, window, internAtom(conn, "_NET_WM_PID"), pid))
        pid = 0;
    const xcb_atom_t messageAtom = internAtom(conn, toolprotocol::kMessageAtom);
    const xcb_atom_t replyAtom = internAtom(conn, toolprotocol::kReplyAtom);

    xcb_window_t replyWindow = 0;
    if (wait) {
        replyWindow = xcb_generate_id(conn);
        xcb_create_window(conn, 0, replyWindow, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const quint32 serial = nextSerial++;
    const xcb_client_message_event_t event = clientMessage(window, messageAtom, message, replyWindow, serial);
    xcb_send_event(conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // A round trip: the message has reached the server when it returns.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    if (!wait)
        return !xcb_connection_has_error(conn);

    const int fd = xcb_get_file_descriptor(conn);
    QElapsedTimer sinceAlive; // the last sign of life: the send, or a busy reply
    sinceAlive.start();
    for (;;) {
        bool stackMoved = false;
        while (xcb_generic_event_t *raw = xcb_poll_for_event(conn)) {
            XcbPtr<xcb_generic_event_t> e(raw);
            const quint8 type = e->response_type & 0x7f;
            stackMoved = stackMoved || changesTheStack(e.get(), screen->root);
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(e.get());
                if (reply->window == replyWindow && reply->type == replyAtom && reply->data.data32[0] == message
                    && reply->data.data32[2] == serial) {
                    if (reply->data.data32[1] != toolprotocol::kBusy)
                        return true;
                    sinceAlive.restart();
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                if (reinterpret_cast<const xcb_destroy_notify_event_t *>(e.get())->window == window)
                    return false;
            }
        }
        if (stackMoved && stackChanged)
            stackChanged();
        if (xcb_connection_has_error(conn))
            return false;
        if (pid != 0 && !processAlive(pid_t(pid)))
            return false;
        const qint64 left = kToolSilenceLimitMs - sinceAlive.elapsed();
        if (left <= 0) {
            if (silent)
                *silent = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, 200)));
    }
}

ToolMessageReceiver::ToolMessageReceiver(quint32 window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    qRegisterMetaType<ToolMessageReceiver::Sender>();
    xcb_connection_t *conn = QX11Info::connection();
    if (!conn)
        return;
    m_messageAtom = internAtom(conn, toolprotocol::kMessageAtom);
    m_replyAtom = internAtom(conn, toolprotocol::kReplyAtom);
    const quint32 one = 1;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, m_window, internAtom(conn, toolprotocol::kMarkAtom),
                        XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_flush(conn);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(toolprotocol::kBusyIntervalMs);
    connect(m_busyTimer, &QTimer::timeout, this, &ToolMessageReceiver::sendBusy);
}

ToolMessageReceiver::~ToolMessageReceiver()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void ToolMessageReceiver::reply(const Sender &sender)
{
    for (int i = m_waiting.size() - 1; i >= 0; --i) {
        const Sender &w = m_waiting.at(i);
        if (w.replyWindow == sender.replyWindow && w.serial == sender.serial)
            m_waiting.removeAt(i);
    }
    if (m_waiting.isEmpty() && m_busyTimer)
        m_busyTimer->stop();
    send(sender, toolprotocol::kDone);
}

// Every waiting sender hears that its message is still being handled: the
// tool's event loop runs (a modal cutting window, say), so the tool is alive.
void ToolMessageReceiver::sendBusy()
{
    for (const Sender &sender : qAsConst(m_waiting))
        send(sender, toolprotocol::kBusy);
}

void ToolMessageReceiver::send(const Sender &sender, quint32 state)
{
    xcb_connection_t *conn = QX11Info::connection();
    if (!conn || sender.replyWindow == 0)
        return;
    const xcb_client_message_event_t event =
        clientMessage(sender.replyWindow, m_replyAtom, sender.message, state, sender.serial);
    // The sender may have stopped waiting, its window gone: that error is
    // taken here rather than reported by Qt as a fault.
    std::free(xcb_request_check(conn,
                                xcb_send_event_checked(conn, 0, sender.replyWindow, XCB_EVENT_MASK_NO_EVENT,
                                                       reinterpret_cast<const char *>(&event))));
}

bool ToolMessageReceiver::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (m_messageAtom == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->window != m_window || client->type != m_messageAtom || client->format != 32)
        return false;
    const Sender sender{client->data.data32[1], client->data.data32[2], client->data.data32[0]};
    if (sender.replyWindow != 0) {
        // Received: the sender hears so at once, and then every half second
        // until the reply.
        m_waiting.append(sender);
        send(sender, toolprotocol::kBusy);
        if (m_busyTimer && !m_busyTimer->isActive())
            m_busyTimer->start();
    }
    // Posted: the handler may run a modal window, which must not nest inside
    // Qt's processing of this event.
    QMetaObject::invokeMethod(
        this, [this, sender] { emit messageReceived(sender.message, sender); }, Qt::QueuedConnection);
    return true;
}
