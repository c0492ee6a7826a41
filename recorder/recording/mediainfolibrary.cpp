/*
 * Reads a media file's duration through the MediaInfo library, loaded at run time. binding() loads
 * the library and resolves its five entry points once under std::call_once, using the name set by
 * setLibraryFileName or else the versioned "mediainfo"; the mutex guards only that name. Both
 * isAvailable and durationMs go through binding(), so whichever runs first triggers the load.
 */
#include "recording/mediainfolibrary.h"

#include <QLibrary>
#include <QMutex>

#include <cmath>
#include <mutex>
#include <string>

// The package header gives the entry points' exact types. Its own loader is
// not used: it also tries "./libmediainfo.so.0", i.e. a library planted in
// whatever folder the recorder was started from.
#ifndef UNICODE
#define UNICODE
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <MediaInfoDLL/MediaInfoDLL.h>
#pragma GCC diagnostic pop

namespace {

// ok is true only when every entry point resolved, and the pointers are called only then.
struct Binding
{
    QLibrary library;
    MEDIAINFO_New create = nullptr;
    MEDIAINFO_Delete destroy = nullptr;
    MEDIAINFO_Open open = nullptr;
    MEDIAINFO_Get get = nullptr;
    MEDIAINFO_Close close = nullptr;
    bool ok = false;
};

QMutex fileNameMutex;
QString &libraryFileName()
{
    static QString name;
    return name;
}

Binding &binding()
{
    static Binding b;
    static std::once_flag once;
    std::call_once(once, [] {
        QString name;
        {
            QMutexLocker lock(&fileNameMutex);
            name = libraryFileName();
        }
        // An empty name asks the library search path for libmediainfo.so.0.
        if (name.isEmpty())
            b.library.setFileNameAndVersion(QStringLiteral("mediainfo"), 0);
        else
            b.library.setFileName(name);
        // A failed load leaves ok false for the whole process, since call_once does not run the
        // lambda again.
        if (!b.library.load()) {
            qDebug("MediaInfo not available: %s", qPrintable(b.library.errorString()));
            return;
        }
        // The wide-character entry points: file names are handed over as
        // UTF-32 and never pass through the locale's 8-bit encoding.
        b.create = reinterpret_cast<MEDIAINFO_New>(b.library.resolve("MediaInfo_New"));
        b.destroy = reinterpret_cast<MEDIAINFO_Delete>(b.library.resolve("MediaInfo_Delete"));
        b.open = reinterpret_cast<MEDIAINFO_Open>(b.library.resolve("MediaInfo_Open"));
        b.get = reinterpret_cast<MEDIAINFO_Get>(b.library.resolve("MediaInfo_Get"));
        b.close = reinterpret_cast<MEDIAINFO_Close>(b.library.resolve("MediaInfo_Close"));
        b.ok = b.create && b.destroy && b.open && b.get && b.close;
        if (!b.ok)
            qDebug("MediaInfo library lacks an entry point; durations read as 0");
    });
    return b;
}

} // namespace

bool MediaInfoLibrary::isAvailable()
{
    return binding().ok;
}

void MediaInfoLibrary::setLibraryFileName(const QString &fileName)
{
    QMutexLocker lock(&fileNameMutex);
    libraryFileName() = fileName;
}

qint64 MediaInfoLibrary::durationMs(const QString &absolutePath)
{
    Binding &b = binding();
    if (!b.ok)
        return 0;
    // Each call makes and destroys its own handle, so calls share no per-file state.
    void *handle = b.create();
    if (!handle)
        return 0;
    double ms = 0;
    const std::wstring path = absolutePath.toStdWString();
    // Open returns nonzero on success; close runs only then, destroy always.
    if (b.open(handle, path.c_str()) != 0) {
        const wchar_t *text =
            b.get(handle, MediaInfo_Stream_General, 0, L"Duration", MediaInfo_Info_Text, MediaInfo_Info_Name);
        bool isNumber = false;
        // For example "12345.678" becomes 12345 after the truncating cast; missing or non-numeric
        // text gives 0.
        if (text)
            ms = QString::fromWCharArray(text).toDouble(&isNumber);
        if (!isNumber)
            ms = 0;
        b.close(handle);
    }
    b.destroy(handle);
    // A garbage value must not overflow the conversion.
    if (!std::isfinite(ms) || ms <= 0 || ms >= 9.0e18)
        return 0;
    return static_cast<qint64>(ms);
}
