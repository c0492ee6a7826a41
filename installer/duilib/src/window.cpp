// Windows: each kit window is a frameless top-level widget that hands window
// messages, timers, closes and caption drags to its CWindowWnd; the modal
// loop blocks the owner through Qt's window modality. Posted messages go
// through Qt's event queue, so they keep their order and arrive on the UI
// thread; PostMessage may be called from any thread, everything else belongs
// to the UI thread.
#include "DuiLib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace DuiLib {

// Result of one modal run, held by shared pointers in both ShowModal and the window. This lets
// ShowModal read the result after OnFinalMessage has deleted the window object.
struct ModalState
{
    // Points at ShowModal's local loop only while that loop exists; it is null before exec and
    // after ShowModal is done with it.
    QEventLoop *loop = nullptr;
    // Set when the window closes before the loop starts, so ShowModal returns at once instead of
    // entering a loop that nothing would quit.
    bool done = false;
    int result = 0;
};

// Shared between the window object and any thread calling PostMessage. host is read and cleared
// only under the mutex, so each post either reaches a live widget or is dropped.
struct HostLink
{
    std::mutex mutex;
    QWidget *host = nullptr;
};

namespace {

// Registered once during static initialisation. Every posted window message travels as this one
// event type.
const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

class MessageEvent : public QEvent
{
public:
    MessageEvent(unsigned m, quintptr w, qintptr l)
        : QEvent(kMessageEvent)
        , msg(m)
        , wParam(w)
        , lParam(l)
    { }
    unsigned msg;
    quintptr wParam;
    qintptr lParam;
};

} // namespace

class WindowHost : public QWidget
{
public:
    // A top-level, frameless window. When it has a parent, it is deleted together with that owner
    // window.
    WindowHost(CWindowWnd *wnd, QWidget *parent)
        : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
        , m_wnd(wnd)
    { }
    // A non-null m_wnd here means Qt is deleting the widget, for instance with its parent, while
    // the CWindowWnd still lives. hostAlive false stops the widget from being hidden or deleted a
    // second time, and the result is 0.
    ~WindowHost() override
    {
        // Deleted with its owner window while its object still lives.
        if (m_wnd)
            m_wnd->destroyWindow(0, false);
    }

    // Cleared by releaseHost; after that no event here reaches the window object.
    CWindowWnd *m_wnd;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == kMessageEvent) {
            auto *m = static_cast<MessageEvent *>(e);
            // Messages posted before the window was released but delivered after it are dropped.
            if (m_wnd)
                m_wnd->HandleMessage(m->msg, m->wParam, m->lParam);
            return true;
        }
        return QWidget::event(e);
    }
    // Ignoring the event keeps Qt from hiding the window itself, so whether and how it closes is
    // left to HandleMessage.
    void closeEvent(QCloseEvent *e) override
    {
        // The system's close becomes the window's WM_CLOSE, result 0.
        e->ignore();
        if (m_wnd)
            m_wnd->HandleMessage(WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Escape is consumed here and goes no further than this window.
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        // Only direct child controls are resized, each to fill the whole window.
        for (CControlUI *c : findChildren<CControlUI *>(QString(), Qt::FindDirectChildrenOnly))
            c->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Anything other than a left press inside the caption area gets the default handling.
        if (e->button() != Qt::LeftButton || !m_wnd || !m_wnd->HitCaption(e->pos()))
            return QWidget::mousePressEvent(e);
        // The window manager moves the window where it can; else we do.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        // In the fallback the offset from the window's corner to the cursor is kept. With the
        // window at (100, 100) and a press at global (130, 110), the offset is (30, 10), and
        // moving the cursor to (200, 150) puts the window at (170, 140).
        m_dragging = true;
        m_dragOffset = e->globalPos() - pos();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_dragging)
            move(e->globalPos() - m_dragOffset);
        else
            QWidget::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        m_dragging = false;
        QWidget::mouseReleaseEvent(e);
    }

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// ---------------------------------------------------------------- CWindowWnd

CWindowWnd::CWindowWnd()
    : m_link(std::make_shared<HostLink>())
{ }

// releaseHost is used instead of destroyWindow, so OnFinalMessage is not called; any modal run
// ends with result 0.
CWindowWnd::~CWindowWnd()
{
    // Deleted while its window exists: the window goes with it, and no final
    // message reaches an object being destroyed.
    if (m_host)
        releaseHost(0, true);
}

QWidget *CWindowWnd::GetHWND() const
{
    return m_host;
}

// A window can exist only once at a time, so a second call while it exists returns false. The two
// trailing style arguments are ignored.
bool CWindowWnd::Create(QWidget *parent, const QString &caption, quint32, quint32)
{
    if (m_host)
        return false;
    m_host = new WindowHost(this, parent);
    m_host->setWindowTitle(caption);
    {
        // The host is published before OnCreate, so messages posted during OnCreate are delivered.
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->host = m_host;
    }
    OnCreate();
    return true;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    if (!m_host)
        return;
    if (!show) {
        m_host->hide();
        return;
    }
    m_host->show();
    if (takeFocus) {
        m_host->raise();
        m_host->activateWindow();
    }
}

// Returns -1 when there is no window, and otherwise the result passed to Close or carried by
// WM_CLOSE. The state is held by a local shared pointer because the window object may be deleted
// while the loop runs.
int CWindowWnd::ShowModal()
{
    if (!m_host)
        return -1;
    auto state = std::make_shared<ModalState>();
    m_modal = state;
    QEventLoop loop;
    state->loop = &loop;
    // With a parent, only that window chain is blocked; without one, the whole application is.
    m_host->setWindowModality(m_host->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    ShowWindow(true, true);
    if (!state->done)
        loop.exec(QEventLoop::DialogExec);
    // The window object may be gone by now: only the shared state is read.
    state->loop = nullptr;
    return state->result;
}

void CWindowWnd::Close(int result)
{
    // The message is posted, so the close happens after the current handler returns. The result
    // travels in wParam to the default WM_CLOSE handling.
    PostMessage(WM_CLOSE, quintptr(result), 0);
}

void CWindowWnd::SetIcon(const QString &resource)
{
    if (m_host)
        m_host->setWindowIcon(QIcon(resource));
}

void CWindowWnd::SetWindowPos(int x, int y)
{
    if (m_host)
        m_host->move(x, y);
}

void CWindowWnd::PostMessage(unsigned msg, quintptr wParam, qintptr lParam)
{
    // The lock keeps releaseHost from clearing the host between the check and the post. Qt's queue
    // owns the event and delivers it on the widget's thread.
    std::shared_ptr<HostLink> link = m_link;
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->host)
        QCoreApplication::postEvent(link->host, new MessageEvent(msg, wParam, lParam));
}

qintptr CWindowWnd::SendMessage(unsigned msg, quintptr wParam, qintptr lParam)
{
    // Handled at once on the caller's thread, unlike PostMessage.
    return HandleMessage(msg, wParam, lParam);
}

bool CWindowWnd::SetTimer(quintptr id, int elapseMs)
{
    if (!m_host)
        return false;
    // There is one timer per id: setting an existing id restarts it with the new interval, and
    // negative intervals become 0.
    QTimer *&timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(m_host);
        // The host widget owns the timer, and releaseHost deletes every timer before the host
        // goes, so the captured this is never called after release.
        QObject::connect(timer, &QTimer::timeout, m_host, [this, id] { HandleMessage(WM_TIMER, id, 0); });
    }
    timer->start(std::max(0, elapseMs));
    return true;
}

bool CWindowWnd::KillTimer(quintptr id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    // Deleting the timer also drops its connection. An unknown id returns false.
    delete it->second;
    m_timers.erase(it);
    return true;
}

qintptr CWindowWnd::HandleMessage(unsigned msg, quintptr wParam, qintptr)
{
    switch (msg) {
    // The result for ShowModal travels in wParam, so Close(3) ends the modal loop with 3.
    case WM_CLOSE: destroyWindow(int(wParam), true); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the system command are masked off before comparing. SC_CLOSE turns
        // into a close with result 0.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && m_host)
            m_host->showMinimized();
        else if ((wParam & 0xFFF0) == SC_CLOSE)
            return HandleMessage(WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

void CWindowWnd::destroyWindow(int result, bool hostAlive)
{
    // If the window is already released, a second WM_CLOSE or the host's own destructor does
    // nothing more.
    if (!m_host)
        return;
    releaseHost(result, hostAlive);
    // Called last, so nothing touches members after OnFinalMessage.
    OnFinalMessage(); // may delete this
}

// Order matters here. Timers go first so none fires into a half-released window, then the link is
// cut so new posts are dropped, then both back-pointers, and only after that is the modal loop
// told to quit.
void CWindowWnd::releaseHost(int result, bool hostAlive)
{
    WindowHost *host = m_host;
    for (auto &t : m_timers)
        delete t.second;
    m_timers.clear();
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->host = nullptr;
    }
    m_host = nullptr;
    host->m_wnd = nullptr;
    if (hostAlive) {
        host->hide();
        // deleteLater hands the delete to the event loop, so a handler of this widget still on the
        // stack (the close path starts from its events) does not go on running on a deleted
        // object.
        host->deleteLater();
    }
    // Moving the pointer out leaves m_modal empty, so the next ShowModal starts from fresh state.
    std::shared_ptr<ModalState> modal = std::move(m_modal);
    if (modal) {
        modal->result = result;
        modal->done = true;
        if (modal->loop)
            modal->loop->quit();
    }
}

// ---------------------------------------------------------------- WindowImplBase

WindowImplBase::WindowImplBase()
{
    // This binding is the first entry, so any later BindNotify for clicks takes precedence over it
    // in LoopDispatch.
    BindNotify(DUI_MSGTYPE_CLICK, [this](TNotifyUI &msg) { OnClick(msg); });
}

WindowImplBase::~WindowImplBase()
{
    // Stops the manager from calling Notify on an object that is being destroyed.
    m_pm.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI &msg)
{
    NotifyPump(msg);
}

qintptr WindowImplBase::HandleMessage(unsigned msg, quintptr wParam, qintptr lParam)
{
    bool handled = false;
    // The custom handler sees every message first. The default handling runs only when it leaves
    // handled false.
    const qintptr result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled)
        return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

qintptr WindowImplBase::HandleCustomMessage(unsigned, quintptr, qintptr, bool &handled)
{
    handled = false;
    return 0;
}

// Buttons are recognised by control name. "closebtn" closes with result 0 through a posted
// message, and "minbtn" goes through the WM_SYSCOMMAND handling.
void WindowImplBase::OnClick(TNotifyUI &msg)
{
    if (!msg.pSender || !GetHWND())
        return;
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("closebtn"))
        Close(0);
    else if (name == QLatin1String("minbtn"))
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == QLatin1String("maxbtn"))
        GetHWND()->showMaximized();
    else if (name == QLatin1String("restorebtn"))
        GetHWND()->showNormal();
}

// The manager must know the window before the builder creates controls. Notifications start only
// after the skin is built, the window is sized to the skin's initial size at this window's scale,
// and InitWindow runs last, when controls can be found.
void WindowImplBase::OnCreate()
{
    m_pm.Init(this);
    const QString file = GetSkinFile();
    const QString folder = GetSkinFolder();
    QString error;
    CDialogBuilder builder;
    // A skin that fails to build ends the process inside FatalSkinError, so nothing after this
    // line runs without controls.
    if (!builder.Create(folder.isEmpty() ? file : folder + QLatin1Char('/') + file, &m_pm, &error))
        FatalSkinError(file, error);
    m_pm.AddNotifier(this);
    GetHWND()->resize(m_pm.ScaleSize(m_pm.GetInitSize()));
    InitWindow();
}

bool WindowImplBase::HitCaption(const QPoint &pos) const
{
    const QWidget *host = GetHWND();
    if (!host)
        return false;
    // The caption rectangle is read as margins. Left and top are offsets, right is measured in
    // from the window's right edge, and bottom is the caption's lower edge, so at scale 100
    // margins (0, 0, 0, 40) cover rows 0 to 39 across the whole width.
    const QMargins c = m_pm.ScaleMargins(m_pm.GetCaptionRect());
    return pos.x() >= c.left() && pos.x() < host->width() - c.right() && pos.y() >= c.top() && pos.y() < c.bottom();
}

void WindowImplBase::FatalSkinError(const QString &skinFile, const QString &reason)
{
    const QString text = QStringLiteral("加载资源文件失败：") + skinFile;
    // The message always goes to stderr, and it is flushed because the process ends without normal
    // exit handling.
    std::fprintf(stderr, "Duilib: %s%s\n", text.toUtf8().constData(),
                 reason.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(reason)));
    std::fflush(stderr);
    // The box only where a display can show it to someone.
    const QString platform = QGuiApplication::platformName();
    // The box needs a widget application on a platform that has a display.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Duilib"), text);
        box.exec();
    }
    // _Exit ends the process at once with status 1 and runs no destructors or atexit handlers.
    std::_Exit(1);
}

} // namespace DuiLib
