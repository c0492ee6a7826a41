#include "startup/singleinstancelock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const char kInstanceKey[] = "{2E2CF0C3-2C14-4D18-9EC1-F1CB5CF086AA}";
} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstanceLock::lockFilePath()
{
    // Private to the user (0700, checked by Qt), so no other user can take
    // or plant the file. Qt gives nothing for a folder that is not.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + QLatin1String(kInstanceKey) + QStringLiteral(".lock");
}

bool SingleInstanceLock::acquire()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    if (path.isEmpty())
        return true;
    // Close-on-exec: a program the recorder starts must not inherit the lock
    // and keep every later recorder out after this one has ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    m_fd = fd;
    return true;
}
