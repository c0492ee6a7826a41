#include "store/settingsstore.h"

#include "store/inidocument.h"
#include "store/utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>

namespace {

const char kRoaming[] = "Roaming";

// Splits "group/name" at its first slash; a name without one is outside any group.
void splitKey(const QString &key, QString &group, QString &name)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        group.clear();
        name = key;
    } else {
        group = key.left(slash);
        name = key.mid(slash + 1);
    }
}

// A read-modify-write of the file under the lock file Qt's own settings
// class takes, so a QSettings writer in another program does not interleave.
// change(doc) sets the values and says whether there is anything to write.
// A file that exists but cannot be read is left alone (writing would replace
// it with the new keys only), and so is one whose new text would not read
// back as meant.
template <typename Change>
bool changeIniAt(const QString &path, Change change)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(5000); // a write is still better than a lost value
    IniDocument doc;
    if (!doc.load(path) && QFileInfo::exists(path))
        return false;
    const auto before = doc.values();
    QList<QPair<QString, QString>> changed; // group, key
    if (!change(doc, changed))
        return true;
    IniDocument check;
    check.setText(doc.text());
    QSet<QPair<QString, QString>> changedNames; // folded, as values() names them
    for (const auto &c : changed)
        changedNames.insert({c.first.toLower(), c.second.toLower()});
    const auto after = check.values();
    for (auto group = before.cbegin(); group != before.cend(); ++group) {
        const QHash<QString, QString> keys = after.value(group.key());
        for (auto key = group->cbegin(); key != group->cend(); ++key) {
            if (!changedNames.contains({group.key(), key.key()}) && keys.value(key.key()) != key.value())
                return false;
        }
    }
    for (const auto &c : changed)
        if (check.value(c.first, c.second) != doc.value(c.first, c.second))
            return false;
    return doc.save(path);
}

// Stores the values under group; the check above compares what reads back.
bool storeValues(const QString &path, const QString &group, const QList<QPair<QString, QString>> &values)
{
    return changeIniAt(path, [&](IniDocument &doc, QList<QPair<QString, QString>> &changed) {
        for (const auto &v : values) {
            doc.setValue(group, v.first, v.second);
            changed.append({group, v.first});
        }
        return true;
    });
}

} // namespace

QString roamingDataPath(const QString &location)
{
    const int at = location.lastIndexOf(QLatin1String(kRoaming), -1, Qt::CaseSensitive);
    const QString base = at < 0 ? location : location.left(at);
    return base + QStringLiteral("/Roaming/Corrabec");
}

QString appDataPath()
{
    // Qt's application-data location of the program "Corrabec" (without an
    // organisation), whichever program asks, so the recorder, its tests and
    // the setup program meet in one folder.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = roamingDataPath(generic + QStringLiteral("/Corrabec"));
    if (!QFileInfo(path).isDir())
        makePrivatePath(path);
    return path;
}

QString appIniPath()
{
    return appDataPath() + QStringLiteral("/APP.ini");
}

QString readIni(const QString &key)
{
    QString group, name;
    splitKey(key, group, name);
    IniDocument doc;
    doc.load(appIniPath());
    return doc.value(group, name);
}

QString readIniOr(const QString &key, const QString &fallback)
{
    QString group, name;
    splitKey(key, group, name);
    IniDocument doc;
    doc.load(appIniPath());
    return doc.contains(group, name) ? doc.value(group, name) : fallback;
}

bool writeIni(const QString &group, const QString &key, const QString &value)
{
    return storeValues(appIniPath(), group, {{key, value}});
}

bool writeIniFile(const QString &iniPath, const QString &group, const QList<QPair<QString, QString>> &values)
{
    return storeValues(iniPath, group, values);
}

QString installChannel()
{
    const QString channel = readIni(QStringLiteral("Install/channel"));
    return channel.isEmpty() ? QStringLiteral("default") : channel;
}

bool flagFirstStart()
{
    bool flagged = false;
    changeIniAt(appIniPath(), [&](IniDocument &doc, QList<QPair<QString, QString>> &changed) {
        if (doc.value(QStringLiteral("Install"), QStringLiteral("active")) == QLatin1String("1"))
            return false;
        doc.setValue(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
        changed.append({QStringLiteral("Install"), QStringLiteral("active")});
        flagged = true;
        return true;
    });
    return flagged;
}

QString deviceId()
{
    QString id = readIni(QStringLiteral("user/uuid"));
    if (id.isEmpty()) {
        id = newUuidHex();
        writeIni(QStringLiteral("user"), QStringLiteral("uuid"), id);
    }
    return id;
}

QString defaultRecDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/Tamberlyn");
}

QString recordingFolder()
{
    const QString folder = readIni(QStringLiteral("rec/recDir"));
    return folder.isEmpty() ? defaultRecDir() : folder;
}

QString nativeInstallName()
{
    if (readIni(QStringLiteral("Install/native")) != QLatin1String("1"))
        return QString();
    return readIni(QStringLiteral("Install/name"));
}

bool isActivityRecent()
{
    bool ok = false;
    const qulonglong activity = readIni(QStringLiteral("init/activity")).toULongLong(&ok);
    const qulonglong a = ok ? activity : 0;
    const qulonglong now = qulonglong(QDateTime::currentSecsSinceEpoch());
    return a < now && now < a + 86400;
}
