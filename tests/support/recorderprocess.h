#pragma once

// Runs the real recorder from the program folder of the build, with both
// web-service bases on a fake service. Include it after the Qt headers: it
// brings Xlib's macros.

#include "fakewebservice.h"
#include "store/settingsstore.h"
#include "xwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <X11/Xlib.h>

inline QString recorderProgram()
{
    return qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/Corrabec");
}

// Starts program (the recorder of the build by default) with both bases on
// the fake service; extra adds to or, with an empty value, removes from the
// environment.
inline void startRecorder(QProcess &process, const FakeWebService &service, const QStringList &args = {},
                          const QProcessEnvironment &extra = QProcessEnvironment(),
                          const QString &program = recorderProgram())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    service.applyTo(env);
    for (const QString &key : extra.keys()) {
        if (extra.value(key).isEmpty())
            env.remove(key);
        else
            env.insert(key, extra.value(key));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, args);
}

// The running recorder's main window on $DISPLAY, waited for.
inline Window waitForMainWindow(int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (const unsigned long w = findWindowByTitle(QStringLiteral("Corrabec")))
            return Window(w);
        QThread::msleep(50);
    }
    return 0;
}

// Asks a window to close as a window manager would.
inline void closeWindow(Display *dpy, Window w)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XFlush(dpy);
}

// Closes the main window and waits for the recorder to end: its status, or
// -1000 when it did not end.
inline int closeAndWait(Display *dpy, QProcess *process, Window w)
{
    closeWindow(dpy, w);
    if (!process->waitForFinished(15000))
        return -1000;
    return process->exitCode();
}

// Runs the recorder to its end; its exit status, or -1000 when it did not end.
inline int runRecorder(const FakeWebService &service, const QStringList &args = {}, int timeoutMs = 30000)
{
    QProcess process;
    startRecorder(process, service, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1000;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
}

inline QByteArray iniText()
{
    QFile file(appIniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList paths(const QList<FakeRequest> &requests)
{
    QStringList list;
    for (const FakeRequest &r : requests)
        list.append(r.path);
    return list;
}

// The paths of the reports among them (the running window also asks for
// its configuration and the user information).
inline QStringList reportPaths(const QList<FakeRequest> &requests)
{
    return paths(requests).filter(QRegularExpression(QStringLiteral("^/v1/report/")));
}
