#pragma once

#include <QString>
#include <QtGlobal>

// The recording's size between two writes of the engine: the last true size
// plus the last growth rate for every tick without a change.
struct FileGrowth
{
    quint64 lastFileSize = 0;
    quint64 growthPerTick = 0;
    quint64 ticksSinceGrowth = 0;

    void reset() { *this = FileGrowth(); }
    // One tick with the size just read; readable false when the file could
    // not be read. Returns the size to show.
    quint64 tick(quint64 size, bool readable);
};

// Bytes available to the user on the file system that holds path (the mount
// with the longest root containing it); 0 when none is found.
qint64 freeBytesForPath(const QString &path);
