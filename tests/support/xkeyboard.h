#pragma once

// The real X keyboard, driven through xdotool (XTEST), a window of another
// program to hold the focus meanwhile, and windows found by name with their
// places on the screen. Keys reach grabs and the focused window exactly as a
// user's would.

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace XKeyboard {

inline bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The ids an xdotool search finds. The search walks the window tree; when a
// window goes during the walk (another program's pop-up or tooltip) it stops
// with an X error (BadWindow) and finds nothing, even where the window looked
// for stands: such a search is made again, so that none found means none.
inline QStringList searchWindows(const QStringList &args)
{
    for (int attempt = 1;; ++attempt) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + args);
        search.waitForFinished(10000);
        if (attempt == 10 || !search.readAllStandardError().contains("X Error"))
            return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
}

// The ids of visible windows with exactly that name.
inline QStringList visibleWindowsNamed(const QString &name)
{
    return searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), "^" + name + "$"});
}

// A window's place and size on the screen (as the window manager left it);
// an empty rectangle when xdotool does not know the window.
inline QRect windowGeometry(const QString &id)
{
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    geometry.waitForFinished(5000);
    QMap<QString, int> v;
    for (const QByteArray &line : geometry.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() == 2)
            v[QString::fromLatin1(kv[0])] = kv[1].toInt();
    }
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

// One press and release of a combination in xdotool's spelling ("ctrl+e").
inline bool press(const QString &combination)
{
    return xdotool({QStringLiteral("key"), combination});
}

// Another program's window with the keyboard focus (xmessage), ended with the object.
class ForeignFocus
{
public:
    ForeignFocus()
    {
        m_title = QStringLiteral("focus-holder-%1").arg(QCoreApplication::applicationPid());
        m_process.start(QStringLiteral("xmessage"),
                        {QStringLiteral("-title"), m_title, QStringLiteral("holds the focus")});
    }
    ~ForeignFocus()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Waits for the window and gives it the focus.
    bool focus()
    {
        if (!m_process.waitForStarted(5000))
            return false;
        const QString id =
            searchWindows({QStringLiteral("--sync"), QStringLiteral("--name"), m_title}).value(0).trimmed();
        return !id.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    }

private:
    QString m_title;
    QProcess m_process;
};

} // namespace XKeyboard
