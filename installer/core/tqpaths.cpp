// The library's folders from the XDG base and user folders.

#include "tqpaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace tq {

namespace {

QString home()
{
    return QDir::homePath();
}

QString xdgDir(const char *variable, const QString &fallback)
{
    // decodeName turns the variable's bytes into text with the file-name encoding; an unset
    // variable reads as empty and so falls back.
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

std::wstring wide(const QString &path)
{
    // cleanPath drops a trailing "/" and resolves "." and ".." parts, which gives every result the
    // form the header describes.
    return QDir::cleanPath(path).toStdWString();
}

} // namespace

std::wstring SpecialFolderPath(TqFolder folder)
{
    switch (folder) {
    case TqFolder::RoamingAppData: return wide(xdgDir("XDG_CONFIG_HOME", home() + "/.config"));
    case TqFolder::LocalAppData: return wide(xdgDir("XDG_DATA_HOME", home() + "/.local/share"));
    case TqFolder::Desktop: return wide(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case TqFolder::ProgramFiles: return wide(home() + "/.local/opt");
    case TqFolder::Programs:
    // Programs and CommonPrograms resolve to the same folder.
    case TqFolder::CommonPrograms: return wide(xdgDir("XDG_DATA_HOME", home() + "/.local/share") + "/applications");
    case TqFolder::Temp: return wide(QDir::tempPath());
    }
    // This line is reached only for a value outside the enum, which gives an empty path.
    return std::wstring();
}

std::wstring LocalAppDataDir()
{
    return SpecialFolderPath(TqFolder::LocalAppData);
}

std::wstring DesktopDir()
{
    return SpecialFolderPath(TqFolder::Desktop);
}

std::wstring DataDir()
{
    return LocalAppDataDir() + L"/tq/data";
}

std::wstring ImagesDir()
{
    return DataDir() + L"/images";
}

std::wstring LogsDir()
{
    return DataDir() + L"/logs";
}

std::wstring TqDataDir()
{
    return DataDir() + L"/tq";
}

std::wstring LogDir()
{
    return DataDir() + L"/tqlog";
}

std::wstring ConfigIniPath()
{
    return TqDataDir() + L"/tq.ini";
}

std::wstring PaintingIniPath()
{
    return TqDataDir() + L"/tqpainting.ini";
}

std::wstring RoamingDataDir()
{
    return SpecialFolderPath(TqFolder::RoamingAppData) + L"/Roaming/data/tq/data";
}

std::wstring UserIniPath()
{
    return RoamingDataDir() + L"/user.ini";
}

int MakeDirectories(const std::wstring &folder)
{
    std::wstring path = folder;
    if (path.empty())
        return 0;
    // A trailing separator is added so the loop also reaches the last name: "a\b" becomes "a/b/"
    // and creates "a", then "a/b".
    if (path.back() != L'/' && path.back() != L'\\')
        path.push_back(L'/');
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != L'/' && path[i] != L'\\')
            continue;
        // Backslashes are rewritten in place, so each prefix passed to stat and mkdir uses only
        // "/".
        path[i] = L'/';
        // Index 0 is the leading "/" of an absolute path; the root itself is never checked or
        // created.
        if (i == 0)
            continue;
        const std::string native = NativePath(path.substr(0, i));
        struct stat st;
        // Any existing entry, whether a folder or not, is left alone; a failing mkdir is ignored
        // and the later steps still run.
        if (::stat(native.c_str(), &st) != 0)
            ::mkdir(native.c_str(), 0700); // private, as the XDG folders ask
    }
    return 0;
}

std::string NativePath(const std::wstring &path)
{
    return QFile::encodeName(QString::fromStdWString(path)).toStdString();
}

std::wstring WidePath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path)).toStdWString();
}

} // namespace tq
