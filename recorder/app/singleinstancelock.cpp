#include "singleinstancelock.h"

#include <QFile>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// The System V id of the segment mapped at address: the inode column of its
// line in /proc/self/maps. -1 when not found.
int segmentIdAt(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!address || !maps.open(QIODevice::ReadOnly))
        return -1;
    const quintptr at = quintptr(address);
    // Files in /proc report no size: read to the end rather than test atEnd().
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith("/SYSV"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        if (range.size() != 2)
            continue;
        const quintptr start = range.at(0).toULongLong(nullptr, 16);
        const quintptr end = range.at(1).toULongLong(nullptr, 16);
        if (at >= start && at < end)
            return fields.at(4).toInt();
    }
    return -1;
}

} // namespace

SingleInstanceLock::SingleInstanceLock()
    : m_semaphore(semaphoreName(), 1, QSystemSemaphore::Open)
    , m_memory(segmentKey())
{
}

QString SingleInstanceLock::semaphoreName()
{
    return QStringLiteral("BTSemap-%1").arg(::getuid());
}

QString SingleInstanceLock::segmentKey()
{
    return QStringLiteral("{2E2CF0C3-2C14-4D18-9EC1-F1CB5CF086AA}-%1").arg(::getuid());
}

bool SingleInstanceLock::othersAttached()
{
    const int id = segmentIdAt(m_memory.constData());
    struct shmid_ds ds;
    if (id < 0 || ::shmctl(id, IPC_STAT, &ds) != 0)
        return true; // cannot tell: count it as running, as the plain rule does
    return ds.shm_nattch > 1;
}

bool SingleInstanceLock::acquire()
{
    m_semaphore.acquire();
    bool only = true;
    if (m_memory.attach(QSharedMemory::ReadWrite)) {
        // We are attached ourselves; anybody else means a live recorder.
        // Otherwise the owner died and we keep the segment as ours.
        only = !othersAttached();
        if (!only)
            m_memory.detach();
    } else {
        m_memory.create(1, QSharedMemory::ReadWrite);
    }
    m_semaphore.release();
    return only;
}
