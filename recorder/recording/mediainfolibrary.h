#pragma once

#include <QString>
#include <QtGlobal>

// The MediaInfo library, bound at run time (libmediainfo.so.0) on first use
// and kept loaded for the life of the process. The recorder does not link it,
// so a machine without it still runs; every duration then reads as 0.
// Safe to call from any thread; the one-time loading happens exactly once.
class MediaInfoLibrary
{
public:
    // True when the library and the entry points used here could be bound.
    static bool isAvailable();

    // The general stream's "Duration" of the file in whole milliseconds,
    // truncated; 0 when the library is missing, the file cannot be opened or
    // the value is not a number.
    static qint64 durationMs(const QString &absolutePath);

    // Tests: the library file to bind instead of libmediainfo.so.0. Takes
    // effect only when called before the first use.
    static void setLibraryFileName(const QString &fileName);
};
