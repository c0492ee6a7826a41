#include "recording/filegrowth.h"

#include <QFileInfo>
#include <QStorageInfo>

quint64 FileGrowth::tick(quint64 size, bool readable)
{
    ++ticksSinceGrowth;
    if (!readable) {
        // Nothing new is known: hold the last true size, no extrapolation.
        growthPerTick = 0;
        ticksSinceGrowth = 0;
        return lastFileSize;
    }
    if (size < lastFileSize) {
        // A file that shrank (rewritten or replaced) starts a new estimate;
        // the unsigned difference would be meaningless.
        lastFileSize = size;
        growthPerTick = 0;
        ticksSinceGrowth = 0;
        return size;
    }
    if (size != lastFileSize) {
        growthPerTick = (size - lastFileSize) / ticksSinceGrowth;
        ticksSinceGrowth = 0;
        lastFileSize = size;
    }
    return lastFileSize + ticksSinceGrowth * growthPerTick;
}

qint64 freeBytesForPath(const QString &path)
{
    if (path.isEmpty())
        return 0;
    // QStorageInfo needs an existing path; a file about to be written is
    // judged by its nearest existing folder.
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return 0;
        existing = parent;
    }
    // QStorageInfo picks the mount point with the longest root that holds the
    // path, so a folder on a mounted disk reports that disk, not "/".
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    return storage.bytesAvailable();
}
