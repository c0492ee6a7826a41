// The recorder's windows as the X server and the window manager have them:
// on the screen or not, where, and a real click on one of their children.
#pragma once

#include "xkeyboard.h"
#include "xpointer.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ServerWindows {

// What xwininfo or xprop say of a window.
inline QString xinfo(const QString &program, const QStringList &args)
{
    QProcess info;
    info.start(program, args);
    info.waitForFinished(10000);
    return QString::fromLatin1(info.readAllStandardOutput());
}

inline bool windowManagerRuns()
{
    return !qEnvironmentVariableIsEmpty("CORRABEC_WM");
}

// On the screen: mapped (all its ancestors too), and with a window manager
// in its normal state rather than iconic.
inline bool shownByServer(WId window)
{
    const QString id = QString::number(window);
    return xinfo("xwininfo", {"-id", id}).contains("Map State: IsViewable")
        && (!windowManagerRuns() || xinfo("xprop", {"-id", id, "WM_STATE"}).contains("window state: Normal"));
}

// Where the X server has a window (as the window manager left it).
inline QRect serverGeometry(QWidget *window)
{
    return XKeyboard::windowGeometry(QString::number(window->winId()));
}

// A real click on the middle of owner's child of that name, where it is now.
inline bool clickOn(QWidget *owner, const char *child)
{
    QWidget *c = owner->findChild<QWidget *>(QLatin1String(child));
    return c && XPointer::clickAt(c->mapToGlobal(c->rect().center()));
}

} // namespace ServerWindows
