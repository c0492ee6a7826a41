// Starting the tool program and finding or ending a process by its
// executable's file name, among the user's own processes (/proc).
#include "toolprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The X display a process was started for (its DISPLAY); empty without one.
QByteArray displayOf(const QString &procDir)
{
    QFile environ(procDir + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> vars = environ.readAll().split('\0');
    for (const QByteArray &var : vars)
        if (var.startsWith("DISPLAY="))
            return var.mid(8);
    return QByteArray();
}

// The user's own processes (not this one) on this process's X display whose
// executable has that file name, lowest id first. The display keeps a second
// session of the same user (or a test on its own display) out of reach.
QList<pid_t> processesNamed(const QString &executableName)
{
    QList<pid_t> found;
    const uid_t me = getuid();
    const QByteArray display = qgetenv("DISPLAY");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid == getpid())
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat st;
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
            continue;
        // Unreadable for zombies and kernel threads: those are not running programs.
        QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
        if (QFileInfo(exe).fileName().compare(executableName, Qt::CaseInsensitive) == 0 && displayOf(dir) == display)
            found << pid;
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool openProgram(const QString &path)
{
    return QProcess::startDetached(path, QStringList());
}

bool isProcessRunning(const QString &executableName)
{
    return !processesNamed(executableName).isEmpty();
}

void killProcess(const QString &executableName)
{
    const QList<pid_t> pids = processesNamed(executableName);
    if (!pids.isEmpty())
        ::kill(pids.first(), SIGTERM);
}

void killProcessNow(const QString &executableName)
{
    for (pid_t pid : processesNamed(executableName))
        ::kill(pid, SIGKILL);
}

QList<qint64> processIds(const QString &executableName)
{
    QList<qint64> ids;
    for (pid_t pid : processesNamed(executableName))
        ids << qint64(pid);
    return ids;
}
