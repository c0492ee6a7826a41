// The login session (see session.h).
#include "session.h"

#include "loginwindow.h"
#include "partnerpost.h"
#include "store.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <functional>

namespace vantoril {

namespace {

QApplication *guiApp()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// Runs fn at once when called on the GUI thread, and otherwise queues it to the application's
// event loop; without a QApplication, fn is dropped.
void onGuiThread(std::function<void()> fn)
{
    QApplication *app = guiApp();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// Builds a login text in the shape Vantoril.h describes: loginInfo only for code 0, message
// otherwise. For example, code -3 gives {"code":-3,"message":…}.
QByteArray loginText(int code, const QString &token, const QString &account, const QString &message)
{
    QJsonObject object{{QStringLiteral("code"), code}};
    if (code == 0) {
        object.insert(QStringLiteral("loginInfo"),
                      QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("account"), account}});
    } else {
        object.insert(QStringLiteral("message"), message);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

Session &Session::instance()
{
    // Created on the first call and destroyed at process exit, where ~Session ends any login
    // thread.
    static Session session;
    return session;
}

int Session::init(const char *configText, Vantoril_LoginResultCallback callback)
{
    std::lock_guard<std::mutex> lock(mutex);
    config = Config::parse(configText);
    onResult = callback;
    initialised = true;
    // An unusable configuration still marks the session initialised, so a later login returns
    // VANTORIL_ERR_CONFIG rather than VANTORIL_ERR_NOT_INITIALISED.
    return config.valid ? VANTORIL_OK : VANTORIL_ERR_CONFIG;
}

Session::~Session()
{
    // Setting abort before the join makes postLogin stop early and runLogin skip the callback.
    abort = true;
    std::thread running = takeThread();
    if (running.joinable())
        running.join();
}

// The handle is moved out under the lock and joined by the caller outside it, so other calls are
// not held up while a request ends.
std::thread Session::takeThread()
{
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(loginThread);
}

void Session::close()
{
    // abort is set before the join for the same reason as in the destructor; with initialised
    // false afterwards, a submit from a window still open starts nothing.
    abort = true;
    std::thread running = takeThread();
    if (running.joinable())
        running.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        initialised = false;
        onResult = nullptr;
    }
    // abort is reset only after the join, when no thread that could read it remains, so the next
    // init and login work again.
    abort = false;
    onGuiThread([this] {
        if (LoginWindow *closing = window) {
            window = nullptr; // deleted later; a new login gets a new window
            closing->close();
        }
    });
}

int Session::login()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!initialised)
            return VANTORIL_ERR_NOT_INITIALISED;
        if (!config.valid)
            return VANTORIL_ERR_CONFIG;
    }
    // This is checked outside the lock because onGuiThread would otherwise drop showWindow
    // silently and still report VANTORIL_OK.
    if (!guiApp())
        return VANTORIL_ERR_NO_GUI;
    onGuiThread([this] { showWindow(); });
    return VANTORIL_OK;
}

int Session::logout()
{
    return store::removeLogin() ? 0 : 1;
}

QByteArray Session::loginStatusText()
{
    QString token;
    QString account;
    if (store::readLogin(&token, &account))
        return loginText(0, token, account, QString());
    return loginText(1, QString(), QString(), QStringLiteral("未登录"));
}

void Session::showWindow()
{
    // The QPointer turns null once the window is deleted; a window that is closed but not yet
    // deleted is invisible, so it is dropped here as well.
    if (window && !window->isVisible())
        window = nullptr; // closed by the user and deleted later
    if (!window) {
        window = new LoginWindow;
        // The window is the connection's context, so the connection ends with the window; both
        // live on the GUI thread, so submit runs directly inside the emit.
        QObject::connect(window, &LoginWindow::submitted, window,
                         [this](const QString &account, const QByteArray &password) { submit(account, password); });
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void Session::submit(const QString &account, const QByteArray &password)
{
    // busy stays true until runLogin's last step, so a second submit during an attempt returns at
    // once.
    if (busy.exchange(true))
        return;
    // busy was false, so any earlier thread has passed its last step and this join returns almost
    // at once; a joinable std::thread must not be overwritten.
    std::thread finished = takeThread(); // the previous attempt's, already done
    if (finished.joinable())
        finished.join();
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialised) {
        busy = false;
        return;
    }
    // The configuration and callback are passed as arguments under the lock, so a later init does
    // not change an attempt that is already running.
    loginThread = std::thread(&Session::runLogin, this, config, account, password, onResult);
}

void Session::runLogin(Config settings, QString account, QByteArray password, Vantoril_LoginResultCallback callback)
{
    const LoginOutcome outcome = postLogin(settings, account, password, store::deviceId(settings.appKey), abort);
    password.fill('\0');
    const bool stored = outcome.code == 0 && store::writeLogin(outcome.token, account);
    // A successful login that could not be written becomes -3, so the host does not believe in a
    // login that LidGetLoginStatus would not report.
    const int code = outcome.code == 0 && !stored ? -3 : outcome.code;
    const QString message = code == -3 ? QStringLiteral("无法保存登录") : outcome.message;
    const QByteArray text = loginText(code, outcome.token, account, message);
    if (callback && !abort)
        callback(text.constData());
    // The window may have been closed or replaced meanwhile; the update runs on the GUI thread and
    // checks the pointer there, with message captured by value.
    onGuiThread([this, code, message] {
        if (!window)
            return;
        if (code == 0)
            window->close();
        else
            window->showFailure(message);
    });
    // Cleared last, so a submit only sees busy false once this thread has nothing left to do.
    busy = false;
}

} // namespace vantoril
