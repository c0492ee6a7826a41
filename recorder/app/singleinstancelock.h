#ifndef CORRABEC_SINGLEINSTANCELOCK_H
#define CORRABEC_SINGLEINSTANCELOCK_H

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// One recorder per user. A system semaphore makes "is there a segment?" and
// "create it" one step across processes; the running recorder holds a
// one-byte shared-memory segment. Both names carry the user id.
//
// System V segments outlive a killed owner, so a segment that nobody else
// is attached to is taken over instead of keeping every later start out.
class SingleInstanceLock
{
public:
    SingleInstanceLock();

    // True when this process is now the one recorder (it holds the segment
    // until the lock is destroyed); false when another recorder runs.
    bool acquire();

    static QString semaphoreName();
    static QString segmentKey();

private:
    bool othersAttached();

    QSystemSemaphore m_semaphore; // declared first: destroyed last
    QSharedMemory m_memory;
};

#endif
