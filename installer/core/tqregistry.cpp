// The key store, the registry text helpers, TqReg2 and the uninstall entry.

#include "tqregistry.h"

#include "tqlog.h"
#include "tqpaths.h"
#include "tqtext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace tq {

// These are key paths below the LocalMachine hive; each name separated by "\" becomes one nested
// folder of the store.
const wchar_t kUninstallListKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kUninstallProductName[] = L"{C29B7D35-E26D-4CCA-B1DE-015767AD7C4C}";

namespace {

// This is the file inside each key folder that holds the key's values, which is why splitPath
// refuses it as a key name.
const char kValuesFile[] = ".values";

// A value in memory: data holds the raw bytes, which the file stores as hexadecimal text.
struct Value
{
    QString name;
    unsigned type = kRegNone;
    QByteArray data;
};

QString hiveName(TqRegRoot root)
{
    // Each hive is one folder directly below StoreDir, named as here.
    switch (root) {
    case TqRegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case TqRegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case TqRegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case TqRegRoot::Users: return QStringLiteral("HKEY_USERS");
    }
    return QString();
}

// The names of a key path, each checked so that no path leaves the store.
long splitPath(const std::wstring &subKey, QStringList &names)
{
    // An empty sub-key yields no names, so openAt opens the base folder itself.
    names.clear();
    if (subKey.empty())
        return kRegOk;
    if (subKey.front() == L'\\' || subKey.front() == L'/')
        return kRegBadPath;
    for (const QString &name : QString::fromStdWString(subKey).split(QLatin1Char('\\'))) {
        // Empty names (from two backslashes in a row or a trailing one), "." and "..", "/" and NUL
        // are refused so a path cannot climb out of its hive folder; ".values" is refused in any
        // case so no key folder can take the place of a values file.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(QLatin1Char('/')) || name.contains(QChar(0))
            || name.compare(QLatin1String(kValuesFile), Qt::CaseInsensitive) == 0)
            return kRegBadPath;
        names << name;
    }
    return kRegOk;
}

// The folder of the sub-key name below folder, spelled as stored; empty
// when there is none.
QString childFolder(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    // The exact spelling is tried first; otherwise the first listed entry whose name matches
    // without regard to case wins, and linked folders are left out both times.
    if (exact.isDir() && !exact.isSymLink())
        return exact.filePath();
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return entry.filePath();
    }
    return QString();
}

bool isRealFolder(const QString &path)
{
    struct stat st;
    // lstat does not follow a link, so a link to a folder counts as no folder.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A key's folder, made or found; a link in its place is no folder (it could
// lead out of the store).
bool makeFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // mkdir also fails on an existing entry; the lstat check then accepts it only when it is a
    // real folder, which also covers a folder that another process made in between.
    return ::mkdir(native.constData(), 0700) == 0 || isRealFolder(path);
}

long walk(QString folder, const QStringList &names, bool create, QString &out)
{
    // Only the hive folder and the folders above it are made with MakeDirectories; below it, each
    // name goes through makeFolder, which refuses links.
    if (create && !isRealFolder(folder))
        MakeDirectories(folder.toStdWString());
    // When creating, a hive that is still missing is reported as access denied; when opening, it
    // is reported as not found.
    if (!isRealFolder(folder))
        return create ? kRegAccessDenied : kRegNotFound;
    for (const QString &name : names) {
        QString child = childFolder(folder, name);
        if (child.isEmpty()) {
            if (!create)
                return kRegNotFound;
            child = QDir(folder).filePath(name);
            if (!makeFolder(child))
                return kRegAccessDenied;
        }
        // Each step continues from the spelling found on disk, so a request for "Software\Tq"
        // opens an existing "software/tq".
        folder = child;
    }
    out = folder;
    return kRegOk;
}

QString valuesPath(const TqRegKey &key)
{
    return QDir(QFile::decodeName(QByteArray::fromStdString(key.folder))).filePath(QLatin1String(kValuesFile));
}

std::vector<Value> loadValues(const TqRegKey &key)
{
    std::vector<Value> values;
    QFile file(valuesPath(key));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    // A file that holds no JSON array gives an empty list, so the next save replaces its content.
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &item : array) {
        const QJsonObject o = item.toObject();
        Value v;
        v.name = o.value(QLatin1String("name")).toString();
        // type is stored as a JSON number and read back through double, which is exact for every
        // 32-bit value.
        v.type = static_cast<unsigned>(o.value(QLatin1String("type")).toDouble());
        v.data = QByteArray::fromHex(o.value(QLatin1String("data")).toString().toLatin1());
        values.push_back(v);
    }
    return values;
}

bool saveValues(const TqRegKey &key, const std::vector<Value> &values)
{
    QJsonArray array;
    for (const Value &v : values) {
        QJsonObject o;
        o.insert(QLatin1String("name"), v.name);
        o.insert(QLatin1String("type"), static_cast<double>(v.type));
        o.insert(QLatin1String("data"), QString::fromLatin1(v.data.toHex()));
        array.append(o);
    }
    QSaveFile file(valuesPath(key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile remembers a failed write, and commit then returns false and leaves the old .values
    // in place.
    file.write(QJsonDocument(array).toJson());
    return file.commit();
}

std::vector<Value>::iterator findValue(std::vector<Value> &values, const std::wstring &name)
{
    const QString wanted = QString::fromStdWString(name);
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Names match without regard to case, and the first match wins; the empty name is a name
        // like any other.
        if (it->name.compare(wanted, Qt::CaseInsensitive) == 0)
            return it;
    }
    return values.end();
}

long openAt(const QString &base, const std::wstring &subKey, unsigned access, bool create,
            std::unique_ptr<TqRegKey> &out)
{
    QStringList names;
    // out is set only on success, so callers that reset it first hold an empty pointer after every
    // failure.
    const long checked = splitPath(subKey, names);
    if (checked != kRegOk)
        return checked;
    QString folder;
    const long walked = walk(base, names, create, folder);
    if (walked != kRegOk)
        return walked;
    // The key keeps its folder as native bytes together with the access it was opened with; the
    // value calls check that access, not the folder's permissions.
    out.reset(new TqRegKey{QFile::encodeName(folder).toStdString(), access});
    return kRegOk;
}

QString hiveFolder(TqRegRoot root)
{
    return QString::fromStdWString(TqRegistry::StoreDir()) + QLatin1Char('/') + hiveName(root);
}

} // namespace

std::wstring TqRegistry::StoreDir()
{
    return SpecialFolderPath(TqFolder::RoamingAppData) + L"/tq-registry";
}

long TqRegistry::CreateKey(TqRegRoot root, const std::wstring &subKey, unsigned access, std::unique_ptr<TqRegKey> &out)
{
    // CreateKey makes every missing key on the way, while OpenKey and OpenSubKey only find
    // existing ones.
    return openAt(hiveFolder(root), subKey, access, true, out);
}

long TqRegistry::OpenKey(TqRegRoot root, const std::wstring &subKey, unsigned access, std::unique_ptr<TqRegKey> &out)
{
    return openAt(hiveFolder(root), subKey, access, false, out);
}

long TqRegistry::OpenSubKey(const TqRegKey &parent, const std::wstring &subKey, unsigned access,
                            std::unique_ptr<TqRegKey> &out)
{
    return openAt(QFile::decodeName(QByteArray::fromStdString(parent.folder)), subKey, access, false, out);
}

long TqRegistry::SetValue(const TqRegKey &key, const std::wstring &name, unsigned type, const void *data,
                          std::size_t size)
{
    if (!(key.access & kKeySetValue))
        return kRegAccessDenied;
    // The size limit matches the int length of QByteArray; null data is allowed only for an empty
    // value.
    if ((!data && size > 0) || size > 0x7fffffff)
        return kRegInvalidParameter;
    std::vector<Value> values = loadValues(key);
    auto it = findValue(values, name);
    if (it == values.end()) {
        // A new name is appended with its spelling as given; an existing value keeps the spelling
        // it was first stored with and only gets the new type and data.
        values.push_back(Value{QString::fromStdWString(name), type, QByteArray()});
        it = values.end() - 1;
    }
    it->type = type;
    it->data = QByteArray(static_cast<const char *>(data), static_cast<int>(size));
    // Each call reads the whole value list of the key and writes it back in full.
    return saveValues(key, values) ? kRegOk : kRegWriteFault;
}

long TqRegistry::QueryValue(const TqRegKey &key, const std::wstring &name, unsigned *type, void *data,
                            std::size_t *size)
{
    if (!(key.access & kKeyQueryValue))
        return kRegAccessDenied;
    // This is a two-step protocol: with null data only the type and size are reported; a buffer
    // that is too small gets kRegMoreData with the needed size in *size, the type already filled
    // in and data untouched.
    if (data && !size)
        return kRegInvalidParameter;
    std::vector<Value> values = loadValues(key);
    const auto it = findValue(values, name);
    if (it == values.end())
        return kRegNotFound;
    if (type)
        *type = it->type;
    const std::size_t needed = static_cast<std::size_t>(it->data.size());
    if (!data) {
        if (size)
            *size = needed;
        return kRegOk;
    }
    if (*size < needed) {
        *size = needed;
        return kRegMoreData;
    }
    std::memcpy(data, it->data.constData(), needed);
    *size = needed;
    return kRegOk;
}

long TqRegistry::DeleteValue(const TqRegKey &key, const std::wstring &name)
{
    if (!(key.access & kKeySetValue))
        return kRegAccessDenied;
    std::vector<Value> values = loadValues(key);
    const auto it = findValue(values, name);
    if (it == values.end())
        return kRegNotFound;
    values.erase(it);
    return saveValues(key, values) ? kRegOk : kRegWriteFault;
}

long TqRegistry::DeleteKey(const TqRegKey &parent, const std::wstring &subKey)
{
    // An empty sub-key is refused, so the parent key itself cannot be deleted this way.
    if (subKey.empty())
        return kRegInvalidParameter;
    std::unique_ptr<TqRegKey> target;
    const long opened = OpenSubKey(parent, subKey, kKeyAllAccess, target);
    if (opened != kRegOk)
        return opened;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(target->folder));
    // Any sub-folder, hidden ones included, blocks deletion; the values file is removed whatever
    // it holds, and rmdir then fails if other files remain.
    if (!QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        return kRegAccessDenied;
    QFile::remove(valuesPath(*target));
    return QDir().rmdir(folder) ? kRegOk : kRegAccessDenied;
}

std::wstring CTqReg::RegRead(TqRegRoot root, const std::wstring &subKey, const std::wstring &valueName, unsigned *type)
{
    std::unique_ptr<TqRegKey> key;
    if (TqRegistry::OpenKey(root, subKey, kKeyRead, key) != kRegOk)
        return std::wstring();
    // The first query reports the size, and the second fetches the bytes into a buffer of exactly
    // that size.
    std::size_t size = 0;
    if (TqRegistry::QueryValue(*key, valueName, type, nullptr, &size) != kRegOk)
        return std::wstring();
    std::string data(size, '\0');
    if (TqRegistry::QueryValue(*key, valueName, type, &data[0], &size) != kRegOk)
        return std::wstring();
    // At most the first 32 bytes are converted, and c_str supplies a terminator for data that has
    // none.
    data.resize(std::min<std::size_t>(size, 32));
    return AnsiToWide(data.c_str()); // up to the first zero byte
}

bool CTqReg::RegWrite(TqRegRoot root, const std::wstring &subKey, const std::wstring &valueName, unsigned type,
                      const std::string &text)
{
    std::unique_ptr<TqRegKey> key;
    // The text's bytes are stored without a terminating zero, under whatever type the caller
    // names.
    if (TqRegistry::CreateKey(root, subKey, kKeyAllAccess, key) == kRegOk
        && TqRegistry::SetValue(*key, valueName, type, text.data(), text.size()) == kRegOk)
        return true;
    WriteLog(L"..\\TqCore\\inner\\TqReg CTqReg::RegWrite 注册表写入失败!");
    return false;
}

std::wstring ReadThisValue()
{
    return CTqReg::RegRead(TqRegRoot::LocalMachine, L"HKEY_LOCAL_MACHINE\\Software\\tq", L"tq_tq_this", nullptr);
}

bool WriteThisValue(const std::wstring &text)
{
    // The text is converted to the locale's 8-bit character set before it is stored.
    return CTqReg::RegWrite(TqRegRoot::LocalMachine, L"HKEY_LOCAL_MACHINE\\Software\\tq", L"tq_tq_this", kRegSz,
                            WideToAnsi(text));
}

TqReg2::~TqReg2()
{
    Close();
}

long TqReg2::Create(TqRegRoot root, const std::wstring &path, unsigned access)
{
    // subKey keeps the path even when creation fails.
    subKey = path;
    // The key is reset first because a failed CreateKey leaves out untouched, and a key from an
    // earlier call would otherwise survive.
    key.reset();
    return TqRegistry::CreateKey(root, path, access, key);
}

long TqReg2::Open(TqRegRoot root, const std::wstring &path)
{
    key.reset();
    // The key is opened with kKeySetValue access, which DeleteValue and SetValue check.
    return TqRegistry::OpenKey(root, path, kKeySetValue, key);
}

void TqReg2::Close()
{
    key.reset();
}

long TqReg2::DeleteValue(const std::wstring &name)
{
    return key ? TqRegistry::DeleteValue(*key, name) : kRegInvalidParameter;
}

long TqReg2::ReadDword(const std::wstring &name, std::uint32_t &value)
{
    if (!key)
        return kRegInvalidParameter;
    // The bytes start zeroed, so a value shorter than 4 bytes reads with zero high bytes (2A 01
    // gives 298); a longer value returns kRegMoreData.
    unsigned char bytes[4] = {};
    std::size_t size = sizeof bytes;
    const long r = TqRegistry::QueryValue(*key, name, nullptr, bytes, &size);
    if (r == kRegOk)
        value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
            | std::uint32_t(bytes[3]) << 24;
    return r;
}

long TqReg2::ReadString(const std::wstring &name, std::wstring &text)
{
    if (!key)
        return kRegInvalidParameter;
    unsigned char bytes[512];
    // A value over 512 bytes returns kRegMoreData and leaves text unchanged.
    std::size_t size = sizeof bytes;
    const long r = TqRegistry::QueryValue(*key, name, nullptr, bytes, &size);
    if (r != kRegOk)
        return r;
    // UTF-16 units up to the first zero or the end of the data, whichever
    // comes first: data without its terminator never runs past the buffer.
    std::u16string units;
    // An odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t u = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (u == 0)
            break;
        units.push_back(u);
    }
    text = QString::fromUtf16(units.data(), static_cast<int>(units.size())).toStdWString();
    return kRegOk;
}

long TqReg2::ReadBinary(const std::wstring &name, void *buffer, std::size_t &size)
{
    return key ? TqRegistry::QueryValue(*key, name, nullptr, buffer, &size) : kRegInvalidParameter;
}

long TqReg2::WriteString(const std::wstring &name, const std::wstring &text)
{
    if (!key)
        return kRegInvalidParameter;
    const QString q = QString::fromStdWString(text);
    QByteArray bytes;
    for (const QChar c : q) {
        // The text is stored as UTF-16 little-endian with one code unit per QChar, so a character
        // outside the BMP becomes its surrogate pair; "A" is stored as 41 00.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    // Two zero bytes end the text, which the zero test in ReadString stops at.
    bytes.append(2, '\0');
    return TqRegistry::SetValue(*key, name, kRegSz, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

long TqReg2::WriteDword(const std::wstring &name, std::uint32_t value)
{
    if (!key)
        return kRegInvalidParameter;
    // The value is stored little-endian: 0x01020304 becomes 04 03 02 01, which ReadDword
    // reassembles.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return TqRegistry::SetValue(*key, name, kRegDword, bytes, sizeof bytes);
}

long TqReg2::WriteBinary(const std::wstring &name, const void *bytes, std::size_t size)
{
    return key ? TqRegistry::SetValue(*key, name, kRegBinary, bytes, size) : kRegInvalidParameter;
}

std::wstring UninstallEntryKey()
{
    // Under WOW64 the entry would go below "SOFTWARE\Wow6432Node"; Linux has
    // one view, so always the plain list.
    return std::wstring(kUninstallListKey) + L"\\" + kUninstallProductName;
}

void WriteUninstallEntry(const std::wstring &installDir)
{
    TqReg2 reg;
    // Only a failure to create the key stops the entry; the results of the single value writes are
    // not checked.
    if (reg.Create(TqRegRoot::LocalMachine, UninstallEntryKey(), kKeyAllAccess) != kRegOk)
        return;
    reg.WriteString(L"DisplayName", L"Velmora");
    reg.WriteString(L"DisplayIcon", installDir + L"/TqApp.exe");
    reg.WriteString(L"UninstallString", installDir + L"/TqUnInstall.exe");
    reg.WriteString(L"InstallLocation", installDir);
    reg.WriteString(L"DisplayVersion", L"12.0.0.0");
    reg.WriteString(L"Publisher", L"Harlowden");
    reg.Close();
}

void RemoveUninstallEntry()
{
    TqReg2 reg;
    if (reg.Open(TqRegRoot::LocalMachine, UninstallEntryKey()) != kRegOk)
        return;
    // Only these four values are deleted one by one; DeleteKey below removes the values file with
    // any others as well, provided the entry has no sub-keys.
    for (const wchar_t *name : {L"DisplayName", L"DisplayIcon", L"UninstallString", L"InstallLocation"})
        reg.DeleteValue(name);
    reg.Close();
    std::unique_ptr<TqRegKey> list;
    // The entry is deleted through its parent, the uninstall list, because DeleteKey refuses an
    // empty sub-key.
    if (TqRegistry::OpenKey(TqRegRoot::LocalMachine, kUninstallListKey, kKeySetValue, list) == kRegOk)
        TqRegistry::DeleteKey(*list, kUninstallProductName);
}

} // namespace tq
