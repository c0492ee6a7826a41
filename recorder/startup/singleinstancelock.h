#pragma once

#include <QString>

// One recorder per user: the running recorder holds an exclusive flock on a
// file in the user's runtime folder, named after the instance key.
//
// Not Qt's System V semaphore and segment: on Linux their identity is
// ftok() of a temporary file, 16 bits of its inode, so unrelated programs'
// keys collide with ours, and a segment outlives a killed owner. The kernel
// drops a flock with the last descriptor, however the process ends.
class SingleInstanceLock
{
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // True when this process is now the one recorder (until the lock is
    // destroyed); false when another recorder holds it. A lock file that
    // cannot be opened at all keeps nobody out.
    bool acquire();

    // Empty when the user has no private runtime folder.
    static QString lockFilePath();

private:
    int m_fd = -1;
};
