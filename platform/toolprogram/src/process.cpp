// Starting the tool program, keeping a started one in reach (pid file
// descriptor) and finding or ending a process by its executable's file name,
// among the user's own processes (/proc).
#include "toolprogram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Through syscall(): Debian 12's <sys/pidfd.h> declares the wrappers without
// C linkage for C++.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdSignal(int pidfd, int signalNumber)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0) == 0;
}

// Waits up to ms for the process behind pidfd to end; true when it has.
bool waitForEnd(int pidfd, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd p{pidfd, POLLIN, 0};
        const int left = int(qMax<qint64>(0, ms - clock.elapsed()));
        const int ready = ::poll(&p, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

bool openProgram(const QString &path)
{
    return QProcess::startDetached(path, QStringList());
}

StartedProgram::~StartedProgram()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool StartedProgram::start(const QString &path)
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    qint64 pid = 0;
    if (!QProcess::startDetached(path, QStringList(), QString(), &pid))
        return false;
    m_pid = pid;
    // Taken at once: its id goes to another process only after this one has
    // ended and been collected and the ids have gone round (pid_max).
    m_pidfd = pidfdOpen(pid_t(pid));
    return true;
}

bool StartedProgram::isRunning() const
{
    return m_pidfd >= 0 && !waitForEnd(m_pidfd, 0);
}

bool StartedProgram::end(int waitMs)
{
    if (!isRunning())
        return true;
    if (waitMs > 0 && waitForEnd(m_pidfd, waitMs))
        return true;
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        if (!pidfdSignal(m_pidfd, signalNumber) && errno == ESRCH)
            return true;
        if (waitForEnd(m_pidfd, kEndGraceMs))
            return true;
    }
    return false;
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
