// The outside tool program and the recorder: starting a program (and keeping
// one started in reach, to end it for certain), finding and ending a process
// of the user's by its executable's name, and numbered window messages
// between the two programs as X11 client messages.
//
// A message goes to the X11 window whose id the tool stored; the tool marks
// that window as its message window (ToolMessageReceiver), and nothing is
// sent to a window without the mark, so a stale id never reaches a stranger.
// A message sent with SendAndWait blocks the calling thread, without handling
// its events, until the tool replies that it has handled it, until the
// tool's window or process goes away, or until the tool has given no sign of
// life for kToolSilenceLimitMs (a stopped or hung tool). Meanwhile it can
// tell the caller whenever windows come, go or change their stacking (the
// tool's own among them), so the caller's always-on-top windows can make way.
//
// Threads: the free functions may run on any thread; each send opens an X
// connection of its own. ToolMessageReceiver lives on the GUI thread.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Starts the program detached, without arguments, in the current folder.
bool openProgram(const QString &path);

// A program started as openProgram starts it, whose process stays in reach
// through a pid file descriptor: a later process with the same id is never
// taken for it, and it can be ended for certain. Letting go of it (a new
// start, the destructor) leaves the program running. One thread at a time.
class StartedProgram
{
public:
    StartedProgram() = default;
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    bool start(const QString &path);
    // The process started last (0 when none): its id, for logs and tests.
    qint64 processId() const { return m_pid; }
    // True while the process started last has not ended.
    bool isRunning() const;
    // Gives the process up to waitMs to end by itself (after it was told
    // to), then ends it: SIGTERM, and SIGKILL when that has not ended it
    // within kEndGraceMs (a stopped or hung process). Returns once it has
    // ended, or after the last grace (false then); true when none runs.
    bool end(int waitMs = 0);

    static constexpr int kEndGraceMs = 1000;

private:
    int m_pidfd = -1;
    qint64 m_pid = 0;
};

// True when a process of this user on this X display (the same DISPLAY)
// runs an executable of that file name (compared without regard to case).
// The calling process does not count.
bool isProcessRunning(const QString &executableName);
// Ends (SIGTERM) the first such process; nothing when there is none.
void killProcess(const QString &executableName);
// Ends every such process at once (SIGKILL), also one that is stopped or
// hung and would never act on SIGTERM.
void killProcessNow(const QString &executableName);
// The ids of those processes, lowest first; one that has exited and waits for
// its parent to collect it (a zombie) is not among them.
QList<qint64> processIds(const QString &executableName);

// The messages the recorder sends to the tool (both message parameters 0).
enum USER_MSG : quint32 {
    USER_MSG_PAINT = 6868,    // open the drawing tool
    USER_MSG_CUTVIDEO = 6869, // open the video-cutting tool; handled when it closes
    USER_MSG_EXIT = 6872,     // the recorder is exiting
};

enum class MessageDelivery { Post, SendAndWait };

// How long a waiting sender gives the tool to show it is alive: the tool
// answers, or says it is still at work, at least every half second.
constexpr int kToolSilenceLimitMs = 2000;

// Sends the message number to the tool's window. Post returns once it is
// sent; SendAndWait once the tool has replied. False when the window is not
// a tool's message window, when it or its process went away before the
// reply, when the tool stayed silent past kToolSilenceLimitMs (then *silent
// is set), or when there is no X display. While SendAndWait waits,
// stackChanged (when given) runs on the waiting thread after top-level
// windows of the screen were mapped, unmapped, reparented or reconfigured
// (moved, resized, restacked), once for each batch of such changes.
bool sendToolMessage(quint32 window, quint32 message, MessageDelivery delivery, bool *silent = nullptr,
                     const std::function<void()> &stackChanged = {});

// The process of the tool whose message window this is (its _NET_WM_PID);
// 0 when the window is not a tool's message window or names no process, or
// without an X display.
qint64 toolProcessOf(quint32 window);

// The tool's side: marks a window of this process as its message window and
// reports every message sent to it, on the GUI thread's event loop.
class ToolMessageReceiver
    : public QObject
    , public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // What a reply needs; empty for a posted message.
    struct Sender
    {
        quint32 replyWindow = 0;
        quint32 serial = 0;
        quint32 message = 0;
    };

    // window: an X11 window id of this process (a widget's winId()).
    explicit ToolMessageReceiver(quint32 window, QObject *parent = nullptr);
    ~ToolMessageReceiver() override;

    // Tells a waiting sender that its message has been handled.
    void reply(const Sender &sender);

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void messageReceived(quint32 message, const ToolMessageReceiver::Sender &sender);

private:
    void send(const Sender &sender, quint32 state);
    void sendBusy();

    QList<Sender> m_waiting; // received, not yet replied to
    QTimer *m_busyTimer = nullptr;
    quint32 m_window = 0;
    quint32 m_messageAtom = 0;
    quint32 m_replyAtom = 0;
};

Q_DECLARE_METATYPE(ToolMessageReceiver::Sender)
