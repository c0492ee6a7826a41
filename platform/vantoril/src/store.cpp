// The library's stored login and device id (see store.h).
#include "store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantoril::store {

namespace {

// A single mutex serialises every read and write of the store among this process's threads.
std::mutex storeMutex;

QString loginPath()
{
    return folder() + QStringLiteral("/login.json");
}
QString deviceIdPath()
{
    return folder() + QStringLiteral("/device-id");
}

bool ensureFolder()
{
    const QByteArray path = QFile::encodeName(folder());
    // mkdir with mode 0700 comes first. ENOENT means a parent is missing, so mkpath builds the
    // whole chain and chmod sets the folder's mode. An existing folder keeps its mode; the stat
    // only confirms it is a directory.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (errno != ENOENT || !QDir().mkpath(folder()))
            return false;
        ::chmod(path.constData(), 0700);
    }
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Written to a private temporary file (mkstemp: 0600) and renamed over the
// old one, so a reader never sees half a file and the secret is never
// readable by others, not even for a moment.
bool writePrivateFile(const QString &path, const QByteArray &data)
{
    if (!ensureFolder())
        return false;
    // mkstemp fills in the XXXXXX in place and creates the file with mode 0600 beside the target,
    // so the rename stays within one file system.
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // An interrupted write is retried; a zero or failed write ends the loop with done short,
        // which fails the check below.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // fsync puts the data on disk before the rename makes the name point at it.
    const bool ok = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is removed and the old file is left untouched.
    if (!ok || ::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    return true;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A missing or unreadable file yields empty bytes, which parse as an empty object upstream.
    return file.read(64 * 1024);
}

bool isHexId(const QByteArray &text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        // Only lowercase digits pass; an id in uppercase is rejected.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vantoril");
}

bool readLogin(QString *token, QString *account)
{
    std::lock_guard<std::mutex> lock(storeMutex);
    // A missing, malformed or token-less file returns false and leaves *token and *account
    // untouched.
    const QJsonObject info = QJsonDocument::fromJson(readSmallFile(loginPath())).object();
    const QString stored = info.value(QStringLiteral("token")).toString();
    if (stored.isEmpty())
        return false;
    *token = stored;
    *account = info.value(QStringLiteral("account")).toString();
    return true;
}

bool writeLogin(const QString &token, const QString &account)
{
    std::lock_guard<std::mutex> lock(storeMutex);
    const QJsonObject info{{QStringLiteral("token"), token}, {QStringLiteral("account"), account}};
    return writePrivateFile(loginPath(), QJsonDocument(info).toJson(QJsonDocument::Compact));
}

bool removeLogin()
{
    std::lock_guard<std::mutex> lock(storeMutex);
    const QByteArray path = QFile::encodeName(loginPath());
    // ENOENT counts as success, because no login is stored either way.
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

QString deviceId(const QString &appKey)
{
    std::lock_guard<std::mutex> lock(storeMutex);
    // The file holds the id followed by a newline; trimming leaves the 32 digits that isHexId
    // expects.
    const QByteArray machine = readSmallFile(QStringLiteral("/etc/machine-id")).trimmed();
    if (isHexId(machine)) {
        // An application-specific id, as systemd recommends: the machine id
        // is the key, so applications cannot match each other's ids.
        const QByteArray mac = QMessageAuthenticationCode::hash(
            "Vantoril device id/" + appKey.toUtf8(), QByteArray::fromHex(machine), QCryptographicHash::Sha256);
        // HMAC-SHA256 gives 32 bytes, and the first 16 as hex make 32 digits: the same on every
        // run for one machine and app key. An empty appKey still gives an id.
        return QString::fromLatin1(mac.left(16).toHex());
    }
    const QByteArray stored = readSmallFile(deviceIdPath()).trimmed();
    if (isHexId(stored))
        return QString::fromLatin1(stored);
    // The random UUID's 16 bytes as 32 hex digits; it is stored so later runs reuse it. If the
    // write fails, the empty string is returned, and the next call makes a new one.
    const QByteArray fresh = QUuid::createUuid().toRfc4122().toHex();
    return writePrivateFile(deviceIdPath(), fresh) ? QString::fromLatin1(fresh) : QString();
}

} // namespace vantoril::store
