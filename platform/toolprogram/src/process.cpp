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

// The user's own processes (not this one) whose executable has that file
// name, lowest id first.
QList<pid_t> processesNamed(const QString &executableName)
{
    QList<pid_t> found;
    const uid_t me = getuid();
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
        if (QFileInfo(exe).fileName().compare(executableName, Qt::CaseInsensitive) == 0)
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
