#pragma once

// The library's one login session: configuration, callbacks, the login
// window and the login thread.
//
// Threads: every public function may be called from any thread (one mutex
// guards the configuration, callbacks and the thread handle). The window is
// touched only on the Qt application's GUI thread. The login thread posts the
// request, stores the login, calls the login-result callback without holding
// the mutex, and hands the window's update to the GUI thread.

#include "Vantoril.h"
#include "config.h"

#include <QByteArray>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <thread>

namespace vantoril {

class LoginWindow;

class Session
{
public:
    static Session &instance();
    // At the end of the process: a host that never called Vantoril_LidClose
    // still gets its login thread ended (without a callback).
    ~Session();

    int init(const char *configText, Vantoril_LoginResultCallback onResult);
    void close();
    int login();
    int logout();
    static QByteArray loginStatusText();

private:
    void showWindow();                                               // GUI thread
    void submit(const QString &account, const QByteArray &password); // GUI thread
    void runLogin(Config config, QString account, QByteArray password, Vantoril_LoginResultCallback onResult);
    std::thread takeThread();

    std::mutex mutex;
    Config config;
    bool initialised = false;
    Vantoril_LoginResultCallback onResult = nullptr;
    std::thread loginThread;
    std::atomic<bool> busy{false};
    std::atomic<bool> abort{false};
    QPointer<LoginWindow> window; // GUI thread only
};

} // namespace vantoril
