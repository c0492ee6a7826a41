// The core library's stores: the registry key store and its helpers, the
// uninstall entry, the INI layer's checksummed structures, the user profile
// record and the GBK log.

#include "tqini.h"
#include "tqlog.h"
#include "tqpaths.h"
#include "tqregistry.h"
#include "tqtext.h"
#include "tquserprofile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "tqtestutil.h"

#include <atomic>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace tq;

namespace {

QByteArray rawValue(TqReg2 &reg, const std::wstring &name)
{
    // Reads a value in two calls: the first, with no buffer, learns the size; the second fills the
    // array. Any failure gives an empty array, so a missing value and an empty one look the same
    // to callers.
    std::size_t size = 0;
    if (reg.ReadBinary(name, nullptr, size) != kRegOk)
        return QByteArray();
    QByteArray data(static_cast<int>(size), '\0');
    if (reg.ReadBinary(name, data.data(), size) != kRegOk)
        return QByteArray();
    return data;
}

QByteArray utf16z(const QString &text)
{
    // Builds the expected stored form of a string: each UTF-16 unit low byte first, then two zero
    // bytes as terminator. "ab" gives 61 00 62 00 00 00, and a character outside the BMP comes out
    // as its two surrogate units.
    QByteArray out;
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out + QByteArray(2, '\0');
}

// Every file below a folder, as relative paths.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    // AllEntries with Hidden counts folders and dot-files too, so an empty folder or a .values
    // file made by a key shows up. The sort makes two lists comparable.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The value of key in an INI file, read without the library.
QByteArray iniLine(const QString &file, const QByteArray &key)
{
    // The first line starting exactly with key and '=' wins. Matching is case-sensitive and
    // nothing is trimmed, so a CRLF line keeps its '\r'.
    for (const QByteArray &line : readAll(file).split('\n')) {
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    }
    return QByteArray();
}

} // namespace

class TstStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keyPathsStayInTheStore_data();
    void keyPathsStayInTheStore();
    void linksInTheStoreAreNotFollowed();
    void typedValues();
    void accessAndMissing();
    void namesIgnoreCase();
    void regTextHelpers_data();
    void regTextHelpers();
    void regWriteFailureIsLogged();
    void thisValue();
    void uninstallEntry();
    void profileStructs();
    void profileRecord_data();
    void profileRecord();
    void profileResetSavesTwice();
    void profileThreads();
    void logLines();

private:
    // The store and INI paths checked below are built from this folder.
    QString config() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
};

void TstStore::init()
{
    // QtTest calls init before every test function. The store path is removed both as a folder and
    // as a file, since regWriteFailureIsLogged plants a file there. The log folder goes too, so
    // the log checks start from nothing.
    QDir(q(TqRegistry::StoreDir())).removeRecursively();
    QFile::remove(q(TqRegistry::StoreDir()));
    QDir(q(LogDir())).removeRecursively();
}

void TstStore::keyPathsStayInTheStore_data()
{
    // Each row must be refused as a key path under both roots.
    QTest::addColumn<QString>("path");
    QTest::newRow("parent") << "..\\escaped";
    QTest::newRow("parent inside") << "Software\\..\\..\\..\\escaped";
    QTest::newRow("dot") << "Software\\.\\x";
    QTest::newRow("absolute, backslash") << "\\Software";
    QTest::newRow("absolute, slash") << "/tmp/escaped";
    QTest::newRow("slash inside a name") << "Software/../../escaped";
    QTest::newRow("empty name") << "Software\\\\x";
    QTest::newRow("trailing separator") << "Software\\";
    QTest::newRow("values file") << "Software\\.VALUES";
    QTest::newRow("zero inside") << QString("Soft") + QChar(0) + "ware";
}

void TstStore::keyPathsStayInTheStore()
{
    QFETCH(QString, path);
    // The snapshot is taken first, so any file or folder made by a refused call shows up as a
    // difference.
    const QStringList before = filesBelow(config());
    for (const TqRegRoot root : {TqRegRoot::CurrentUser, TqRegRoot::LocalMachine}) {
        std::unique_ptr<TqRegKey> key;
        // The refusal leaves no key object behind.
        QCOMPARE(TqRegistry::CreateKey(root, w(path), kKeyAllAccess, key), kRegBadPath);
        QVERIFY(!key);
        QCOMPARE(TqRegistry::OpenKey(root, w(path), kKeyAllAccess, key), kRegBadPath);
        TqReg2 reg;
        QCOMPARE(reg.Create(root, w(path), kKeyAllAccess), kRegBadPath);
        // The text helper refuses the same path and reports false.
        QVERIFY(!CTqReg::RegWrite(root, w(path), L"v", kRegSz, "x"));
    }
    // Nothing was made anywhere but the log the failed writes wrote.
    QStringList after = filesBelow(config());
    QCOMPARE(after, before);
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/escaped"));
    QVERIFY(!QFileInfo::exists("/tmp/escaped"));
}

void TstStore::linksInTheStoreAreNotFollowed()
{
    // A link planted where a key's folder would be leads nowhere.
    QTemporaryDir outside;
    // The hive folder under the store is made by hand so a link can be planted inside it.
    const QString hive = config() + "/tq-registry/HKEY_CURRENT_USER";
    QVERIFY(QDir().mkpath(hive));
    QVERIFY(QFile::link(outside.path(), hive + "/Software"));
    std::unique_ptr<TqRegKey> key;
    // Creating below a linked folder is denied, and opening the link itself finds no key.
    QCOMPARE(TqRegistry::CreateKey(TqRegRoot::CurrentUser, L"Software\\x", kKeyAllAccess, key), kRegAccessDenied);
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::CurrentUser, L"Software", kKeyAllAccess, key), kRegNotFound);
    QVERIFY(!CTqReg::RegWrite(TqRegRoot::CurrentUser, L"Software", L"v", kRegSz, "x"));
    // Nor does a linked hive.
    QVERIFY(QFile::link(outside.path(), config() + "/tq-registry/HKEY_USERS"));
    QCOMPARE(TqRegistry::CreateKey(TqRegRoot::Users, L"a", kKeyAllAccess, key), kRegAccessDenied);
    // The linked-to folder is still empty after both attempts, so nothing was written through
    // either link.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TstStore::typedValues()
{
    TqReg2 reg;
    // Each path component becomes a nested folder, and subKey keeps the path as given.
    QCOMPARE(reg.Create(TqRegRoot::CurrentUser, L"Software\\Harlowden\\Velmora", kKeyAllAccess), kRegOk);
    QCOMPARE(q(reg.subKey), QString("Software\\Harlowden\\Velmora"));
    QVERIFY(QFileInfo(config() + "/tq-registry/HKEY_CURRENT_USER/Software/Harlowden/Velmora").isDir());

    QCOMPARE(reg.WriteString(L"name", L"ab"), kRegOk);
    QCOMPARE(rawValue(reg, L"name"), QByteArray("a\0b\0\0\0", 6));
    // Two Chinese characters and one character outside the BMP round-trip through UTF-16.
    QCOMPARE(reg.WriteString(L"chinese", L"卸载\U0001F600"), kRegOk);
    QCOMPARE(rawValue(reg, L"chinese"), utf16z(QString::fromStdWString(L"卸载\U0001F600")));
    std::wstring text;
    QCOMPARE(reg.ReadString(L"chinese", text), kRegOk);
    QCOMPARE(q(text), QString::fromStdWString(L"卸载\U0001F600"));

    QCOMPARE(reg.WriteDword(L"count", 0x12345678u), kRegOk);
    // The DWORD is stored little-endian.
    QCOMPARE(rawValue(reg, L"count"), QByteArray("\x78\x56\x34\x12", 4));
    std::uint32_t dword = 0;
    QCOMPARE(reg.ReadDword(L"count", dword), kRegOk);
    QCOMPARE(dword, 0x12345678u);

    const char blob[] = {'\0', '\x01', '\xFF', 'z'};
    QCOMPARE(reg.WriteBinary(L"blob", blob, sizeof blob), kRegOk);
    char small[2];
    std::size_t size = sizeof small;
    // Too small a buffer gives kRegMoreData and sets size to the 4 bytes needed.
    QCOMPARE(reg.ReadBinary(L"blob", small, size), kRegMoreData);
    QCOMPARE(size, sizeof blob);

    // A string longer than the 512-byte buffer, and one without terminator.
    QCOMPARE(reg.WriteString(L"long", std::wstring(300, L'x')), kRegOk);
    text = L"unchanged";
    QCOMPARE(reg.ReadString(L"long", text), kRegMoreData);
    QCOMPARE(q(text), QString("unchanged"));
    // Five bytes without a terminator hold two whole UTF-16 units, a and b. The odd fifth byte
    // does not appear in the result.
    QCOMPARE(reg.WriteBinary(L"open", "a\0b\0c", 5), kRegOk);
    QCOMPARE(reg.ReadString(L"open", text), kRegOk);
    QCOMPARE(q(text), QString("ab"));

    // A value of more than 4 bytes is no DWORD; the out value stays.
    dword = 7;
    // "name" holds 6 bytes, more than 4.
    QCOMPARE(reg.ReadDword(L"name", dword), kRegMoreData);
    QCOMPARE(dword, 7u);
    QCOMPARE(reg.ReadDword(L"missing", dword), kRegNotFound);
    QCOMPARE(dword, 7u);

    // The values survive closing and reopening, with their types.
    reg.Close();
    QVERIFY(!reg.IsOpen());
    std::unique_ptr<TqRegKey> key;
    // The key is opened again with other letter case, read-only, to check the stored types.
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::CurrentUser, L"software\\HARLOWDEN\\velmora", kKeyRead, key), kRegOk);
    unsigned type = 0;
    size = 0;
    // With no data buffer, QueryValue still reports type and size.
    QCOMPARE(TqRegistry::QueryValue(*key, L"count", &type, nullptr, &size), kRegOk);
    QCOMPARE(type, kRegDword);
    QCOMPARE(size, std::size_t(4));
    QCOMPARE(TqRegistry::QueryValue(*key, L"blob", &type, nullptr, &size), kRegOk);
    QCOMPARE(type, kRegBinary);
}

void TstStore::accessAndMissing()
{
    TqReg2 reg;
    // Open does not create: a missing key fails and no folder appears.
    QCOMPARE(reg.Open(TqRegRoot::LocalMachine, L"Software\\Nothing"), kRegNotFound);
    QVERIFY(!reg.IsOpen());
    QVERIFY(!QFileInfo::exists(config() + "/tq-registry/HKEY_LOCAL_MACHINE/Software"));
    std::uint32_t dword = 0;
    // A read on a closed object is a parameter error, not a missing value.
    QCOMPARE(reg.ReadDword(L"x", dword), kRegInvalidParameter); // not open

    QCOMPARE(reg.Create(TqRegRoot::LocalMachine, L"Software\\Something", kKeyAllAccess), kRegOk);
    QCOMPARE(reg.WriteDword(L"x", 1), kRegOk);
    // Open asks for setting values only: reading is refused.
    QCOMPARE(reg.Open(TqRegRoot::LocalMachine, L"Software\\Something"), kRegOk);
    QCOMPARE(reg.ReadDword(L"x", dword), kRegAccessDenied);
    QCOMPARE(reg.WriteDword(L"x", 2), kRegOk);
    QCOMPARE(reg.DeleteValue(L"x"), kRegOk);
    // The second delete finds nothing.
    QCOMPARE(reg.DeleteValue(L"x"), kRegNotFound);
    // A key opened for reading cannot change values.
    std::unique_ptr<TqRegKey> key;
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, L"Software\\Something", kKeyRead, key), kRegOk);
    QCOMPARE(TqRegistry::SetValue(*key, L"y", kRegDword, "\0\0\0\0", 4), kRegAccessDenied);
    // A key with sub-keys is not deleted; without, it is.
    std::unique_ptr<TqRegKey> software;
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, L"Software", kKeyAllAccess, software), kRegOk);
    // An empty sub-key name is refused rather than deleting the key itself.
    QCOMPARE(TqRegistry::DeleteKey(*software, L""), kRegInvalidParameter);
    std::unique_ptr<TqRegKey> hive;
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, L"", kKeyAllAccess, hive), kRegOk);
    QCOMPARE(TqRegistry::DeleteKey(*hive, L"Software"), kRegAccessDenied);
    // Deleting matches names ignoring case.
    QCOMPARE(TqRegistry::DeleteKey(*software, L"SOMETHING"), kRegOk);
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, L"Software\\Something", kKeyRead, key), kRegNotFound);
    // Paths that climb out are refused here as well.
    QCOMPARE(TqRegistry::DeleteKey(*software, L"..\\x"), kRegBadPath);
}

void TstStore::namesIgnoreCase()
{
    TqReg2 a, b;
    QCOMPARE(a.Create(TqRegRoot::CurrentUser, L"Software\\Mixed", kKeyAllAccess), kRegOk);
    // Both names land in one folder, spelled as it was first created.
    QCOMPARE(b.Create(TqRegRoot::CurrentUser, L"SOFTWARE\\mixed", kKeyAllAccess), kRegOk);
    QCOMPARE(QDir(config() + "/tq-registry/HKEY_CURRENT_USER").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"Software"});
    QCOMPARE(a.WriteDword(L"Value", 1), kRegOk);
    // This is the same value in another case, so the second write replaces the first.
    QCOMPARE(b.WriteDword(L"VALUE", 2), kRegOk);
    std::uint32_t v = 0;
    // Create on an existing key reopens it, here read-only.
    QCOMPARE(a.Create(TqRegRoot::CurrentUser, L"Software\\Mixed", kKeyRead), kRegOk);
    QCOMPARE(a.ReadDword(L"value", v), kRegOk);
    QCOMPARE(v, 2u);
}

void TstStore::regTextHelpers_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("read");
    QTest::newRow("5 bytes") << QByteArray("abcde") << "abcde";
    QTest::newRow("40 bytes, first 32 read") << QByteArray(32, 'a') + QByteArray(8, 'b') << QString(32, 'a');
    // Reading stops at the first zero byte.
    QTest::newRow("zero inside") << QByteArray("ab\0cd", 5) << "ab";
    // Bytes are read back as UTF-8.
    QTest::newRow("UTF-8 text") << QByteArray("卸载") << "卸载";
    QTest::newRow("empty") << QByteArray() << "";
}

void TstStore::regTextHelpers()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, read);
    // RegWrite stores the bytes as given.
    QVERIFY(CTqReg::RegWrite(TqRegRoot::CurrentUser, L"Software\\tq", L"text", kRegSz, stored.toStdString()));
    TqReg2 reg;
    QCOMPARE(reg.Create(TqRegRoot::CurrentUser, L"Software\\tq", kKeyRead), kRegOk);
    QCOMPARE(rawValue(reg, L"text"), stored); // no terminating zero added
    unsigned type = 0;
    QCOMPARE(q(CTqReg::RegRead(TqRegRoot::CurrentUser, L"Software\\tq", L"text", &type)), read);
    QCOMPARE(type, kRegSz);
    // A missing value or key gives an empty string, not an error.
    QCOMPARE(q(CTqReg::RegRead(TqRegRoot::CurrentUser, L"Software\\tq", L"missing", nullptr)), QString());
    QCOMPARE(q(CTqReg::RegRead(TqRegRoot::CurrentUser, L"Software\\none", L"text", nullptr)), QString());
    // None of the reads above, the missing ones included, writes to the log.
    QCOMPARE(readAll(q(LogFilePath())), QByteArray()); // nothing logged
}

void TstStore::regWriteFailureIsLogged()
{
    // The store's folder is a file: no key can be made.
    QVERIFY(QDir().mkpath(config()));
    // An empty file where the store folder should be makes every key creation fail.
    QFile blocker(q(TqRegistry::StoreDir()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!CTqReg::RegWrite(TqRegRoot::LocalMachine, L"Software\\tq", L"v", kRegSz, "x"));
    // WriteThisValue fails through the same write path, hence the second log line counted below.
    QVERIFY(!WriteThisValue(L"x"));
    const QByteArray log = readAll(q(LogFilePath()));
    // The line is matched in GBK, the encoding the log is written in.
    const QByteArray line = QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral(" - ..\\TqCore\\inner\\TqReg CTqReg::RegWrite 注册表写入失败!\n"));
    QCOMPARE(log.count(line), 2);
    // Removed so the file does not block later writes.
    QFile::remove(q(TqRegistry::StoreDir()));
}

void TstStore::thisValue()
{
    // With nothing stored yet, the result is an empty string.
    QCOMPARE(q(ReadThisValue()), QString());
    QVERIFY(WriteThisValue(L"Velmora 12"));
    QCOMPARE(q(ReadThisValue()), QString("Velmora 12"));
    // The path is taken literally: a key named HKEY_LOCAL_MACHINE in the hive.
    QVERIFY(QFileInfo(config() + "/tq-registry/HKEY_LOCAL_MACHINE/HKEY_LOCAL_MACHINE/Software/tq/.values").isFile());
}

void TstStore::uninstallEntry()
{
    // A folder name with a space, written as is into the values.
    const QString dir = QDir::homePath() + "/.local/opt/Velmora 12";
    WriteUninstallEntry(w(dir));
    const QString key =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{C29B7D35-E26D-4CCA-B1DE-015767AD7C4C}";
    QCOMPARE(q(UninstallEntryKey()), key);
    TqReg2 reg;
    QCOMPARE(reg.Create(TqRegRoot::LocalMachine, w(key), kKeyRead), kRegOk);
    // Each expected value paired with the text it must hold.
    const struct
    {
        const wchar_t *name;
        QString data;
    } values[] = {{L"DisplayName", "Velmora"},
                  {L"DisplayIcon", dir + "/TqApp.exe"},
                  {L"UninstallString", dir + "/TqUnInstall.exe"},
                  {L"InstallLocation", dir},
                  {L"DisplayVersion", "12.0.0.0"},
                  {L"Publisher", "Harlowden"}};
    QStringList order;
    for (const auto &v : values) {
        // Each value is UTF-16 with a terminator, as in typedValues.
        QCOMPARE(rawValue(reg, v.name), utf16z(v.data));
        order << QString::fromWCharArray(v.name);
    }
    // Stored in the order written, each as REG_SZ.
    const QString valuesFile = config()
        + "/tq-registry/HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/"
          "{C29B7D35-E26D-4CCA-B1DE-015767AD7C4C}/.values";
    QStringList stored;
    // The .values file is a JSON array of objects with name and type, in write order.
    for (const QJsonValue &v : QJsonDocument::fromJson(readAll(valuesFile)).array()) {
        stored << v.toObject().value("name").toString();
        QCOMPARE(v.toObject().value("type").toInt(), 1);
    }
    QCOMPARE(stored, order);
    reg.Close();

    // Another product's entry beside it stays.
    TqReg2 other;
    // This sibling key's name only extends the entry's key, to show that removal does not match by
    // prefix.
    QCOMPARE(other.Create(TqRegRoot::LocalMachine, w(key + "x"), kKeyAllAccess), kRegOk);
    other.Close();
    RemoveUninstallEntry();
    std::unique_ptr<TqRegKey> gone;
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, w(key), kKeyRead, gone), kRegNotFound);
    RemoveUninstallEntry(); // nothing left to remove: nothing happens
    std::unique_ptr<TqRegKey> list;
    // The sibling is still there.
    QCOMPARE(TqRegistry::OpenKey(TqRegRoot::LocalMachine, w(key + "x"), kKeyRead, list), kRegOk);
}

void TstStore::profileStructs()
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/p.ini";
    // Mixed CRLF and LF endings, a comment line and another section, all of which must stay byte
    // for byte.
    const QByteArray before = "; kept\r\n[Other]\r\nkey = value\r\n\r\n[Section]\nname=old\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    const unsigned char data[] = {0x00, 0x01, 0xAB, 0xFF};
    // The file has [Section] and the call says section, so section names match ignoring case. The
    // new key goes after the existing lines.
    QVERIFY(WriteProfileStruct(L"section", L"Data", data, sizeof data, w(file)));
    // Hexadecimal digits and the low byte of the sum (0x1AB -> AB).
    QCOMPARE(iniLine(file, "Data"), QByteArray("0001ABFFAB"));
    QVERIFY(readAll(file).startsWith(before)); // other lines untouched
    unsigned char back[4] = {};
    // Reading also ignores the case of section and key.
    QVERIFY(ReadProfileStruct(L"SECTION", L"data", back, sizeof back, w(file)));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 4), QByteArray(reinterpret_cast<const char *>(data), 4));

    const struct
    {
        const char *stored;
        std::size_t size;
    } bad[] = {{"0001ABFFAC", 4}, {"0001ABFFAB", 3}, {"0001ABFFAB", 5}, {"0001ABFGAB", 4}, {"", 0}};
    for (const auto &b : bad) {
        QVERIFY(WriteProfileText(L"Section", L"data", QString(b.stored).toStdWString(), w(file)));
        unsigned char out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        // The empty row with size 0 may report either result.
        QVERIFY2(!ReadProfileStruct(L"Section", L"data", out, b.size, w(file)) || b.size == 0, b.stored);
        // On failure the buffer is left untouched, even its first byte.
        QCOMPARE(out[0], 9);
    }
    // "key = value" reads as value: the spaces around '=' are trimmed and names are matched
    // ignoring case.
    QCOMPARE(q(ReadProfileText(L"other", L"KEY", L"-", w(file))), QString("value"));
    QCOMPARE(q(ReadProfileText(L"other", L"missing", L"-", w(file))), QString("-"));
    // A value with a line break is refused, and so is a key containing '='.
    QVERIFY(!WriteProfileText(L"Section", L"k", L"two\nlines", w(file)));
    QVERIFY(!WriteProfileText(L"Section", L"a=b", L"v", w(file)));
    // The folder is not created.
    QVERIFY(!WriteProfileStruct(L"s", L"k", data, sizeof data, w(tmp.path() + "/missing/p.ini")));
}

void TstStore::profileRecord_data()
{
    // The values to set, followed by the bytes and level expected in the saved record.
    QTest::addColumn<qint64>("value64a");
    QTest::addColumn<QByteArray>("text4");
    QTest::addColumn<int>("level1");
    QTest::addColumn<QByteArray>("text4Stored");
    QTest::addColumn<quint32>("levelStored");
    QTest::newRow("plain") << qint64(0x0102030405060708) << QByteArray("user") << 3 << QByteArray("user") << 3u;
    // A negative level1 is saved as 0.
    QTest::newRow("negative level stored as 0") << qint64(-1) << QByteArray() << -5 << QByteArray() << 0u;
    // text4 is cut to 2047 bytes, leaving room for a terminating zero in its field.
    QTest::newRow("text4 of 3000 bytes") << qint64(1) << QByteArray(3000, 'x') << 1 << QByteArray(2047, 'x') << 1u;
    QTest::newRow("text4 of 2047 bytes") << qint64(1) << QByteArray(2047, 'y') << 1 << QByteArray(2047, 'y') << 1u;
    // The text stops at the zero byte, and the largest int level is kept.
    QTest::newRow("zero inside text4") << qint64(1) << QByteArray("ab\0cd", 5) << 0x7fffffff << QByteArray("ab")
                                       << 0x7fffffffu;
}

void TstStore::profileRecord()
{
    QFETCH(qint64, value64a);
    QFETCH(QByteArray, text4);
    QFETCH(int, level1);
    QFETCH(QByteArray, text4Stored);
    QFETCH(quint32, levelStored);
    TqUserProfile &p = TqUserProfile::Instance();
    // The INI's folder has to exist before a save.
    QVERIFY(QDir().mkpath(q(RoamingDataDir())));
    p.Values()->value64a = value64a;
    p.SetText4(text4.toStdString());
    p.SetLevel1(level1); // saves

    // The expected 2096-byte record: value64a little-endian in bytes 0..7, text4 from byte 8 in a
    // 2048-byte field, level1 little-endian at 2056..2059, and zeros elsewhere.
    QByteArray expected(2096, '\0');
    for (int i = 0; i < 8; ++i)
        expected[i] = static_cast<char>(quint64(value64a) >> (8 * i));
    expected.replace(8, text4Stored.size(), text4Stored);
    for (int i = 0; i < 4; ++i)
        expected[2056 + i] = static_cast<char>(levelStored >> (8 * i));

    // Read back without the library: hexadecimal digits and a checksum.
    const QByteArray hex = iniLine(q(UserIniPath()), "tq_user_main_key");
    // 2096 bytes at two hex digits each, plus two digits for the checksum byte.
    QCOMPARE(hex.size(), 2096 * 2 + 2);
    const QByteArray bytes = QByteArray::fromHex(hex);
    unsigned sum = 0;
    for (int i = 0; i < 2096; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    // The checksum is the low byte of the sum of all the record's bytes.
    QCOMPARE(static_cast<unsigned char>(bytes[2096]), static_cast<unsigned char>(sum));
    QCOMPARE(bytes.left(2096), expected);
    // The section header starts the file, with an LF ending.
    QCOMPARE(readAll(q(UserIniPath())).left(18), QByteArray("[tq_user_profile]\n"));
    // And through the INI layer.
    QByteArray viaLayer(2096, '\0');
    QVERIFY(ReadProfileStruct(kProfileSection, kProfileKey, viaLayer.data(), 2096, UserIniPath()));
    QCOMPARE(viaLayer, expected);
}

void TstStore::profileResetSavesTwice()
{
    TqUserProfile &p = TqUserProfile::Instance();
    QVERIFY(QDir().mkpath(q(RoamingDataDir())));
    // Values are set away from their defaults so the reset visibly changes them.
    p.Values()->value64a = 42;
    p.SetText2("two");
    p.SetText4("four");
    p.SetLevel1(5);

    // Each save replaces user.ini: count the replacements. The moves from the
    // temporary names are watched too, or the kernel merges the alike
    // "moved to user.ini" events into one.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    QVERIFY(inotify_add_watch(fd, QFile::encodeName(q(RoamingDataDir())).constData(), IN_MOVED_TO | IN_MOVED_FROM)
            >= 0);
    p.Reset();
    int saves = 0;
    alignas(inotify_event) char buffer[4096];
    // Each read returns whatever events are queued; -1 with EAGAIN ends the loop.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *e = reinterpret_cast<inotify_event *>(at);
            // Only moves into the name user.ini count; len is zero when an event carries no name.
            if ((e->mask & IN_MOVED_TO) && e->len && QByteArray(e->name) == "user.ini")
                ++saves;
            // Events vary in size: the fixed header plus len bytes of name.
            at += sizeof(inotify_event) + e->len;
        }
    }
    ::close(fd);
    QCOMPARE(saves, 2);
    // Reset puts level1 back to 1 and clears the numbers and texts, as the saved record also
    // shows.
    QCOMPARE(p.Level1(), 1);
    QCOMPARE(p.Level1Unlocked(), 1);
    QCOMPARE(p.Values()->value64a.load(), qint64(0));
    QCOMPARE(p.Text2(), std::string());
    QCOMPARE(p.Text4(), std::string());
    QByteArray record(2096, '\0');
    QVERIFY(ReadProfileStruct(kProfileSection, kProfileKey, record.data(), 2096, UserIniPath()));
    QCOMPARE(record.left(8), QByteArray(8, '\0'));
    // level1 of 1, stored little-endian at its offset.
    QCOMPARE(record.mid(2056, 4), QByteArray("\x01\0\0\0", 4));

    p.Values()->level2 = 2;
    // level1 is 1, so not above 1, but a level2 of 2 makes AnyLevelAbove1 true.
    QVERIFY(!p.Level1Above1());
    QVERIFY(p.AnyLevelAbove1());
    p.Values()->level2 = 0;
    QVERIFY(!p.AnyLevelAbove1());
    p.SetValue64b(-9);
    QCOMPARE(p.Value64b(), qint64(-9));
    p.SetText1("1");
    p.SetText3("3");
    QCOMPARE(p.Text1(), std::string("1"));
    QCOMPARE(p.Text3(), std::string("3"));
    QCOMPARE(p.Text5(), std::string());
    // Instance always hands back the same object.
    QCOMPARE(&TqUserProfile::Instance(), &p);
}

void TstStore::profileThreads()
{
    // Texts change while the record is built: no torn text, no crash (the
    // sanitizer build sees the races that a plain build would not).
    TqUserProfile &p = TqUserProfile::Instance();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The writer keeps replacing text4 with runs of one letter, 0 to 2999 long, changing the
        // letter each time.
        for (int i = 0; !stop; ++i)
            p.SetText4(std::string(static_cast<std::size_t>(i % 3000), static_cast<char>('a' + i % 26)));
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string record = p.Record();
        // c_str cuts the 2048-byte field at its first zero, leaving the text as stored.
        const std::string text = record.substr(8, 2048).c_str();
        // A text read while another was being written would mix two letters. All one letter means
        // each record saw one whole text.
        QVERIFY(text.find_first_not_of(text.empty() ? 'a' : text[0]) == std::string::npos);
    }
    // The stop flag is set before join, or the writer would never end.
    stop = true;
    writer.join();
}

void TstStore::logLines()
{
    const QString logDir = q(LogDir());
    // init removed the folder.
    QVERIFY(!QFileInfo::exists(logDir));
    QCOMPARE(q(LogFilePath()), logDir + "/ll.log");
    QVERIFY(QFileInfo(logDir).isDir()); // made when it was missing
    WriteLog(L"安装开始");
    // 7 is the character count of 下载 3 ok: two Chinese characters, a space, 3, a space, o and k.
    QCOMPARE(LogFormat(L"%ls %d %s", L"下载", 3, "ok"), 7);
    // A null format returns -1 and writes no line, as the count of two lines below shows.
    QCOMPARE(LogFormat(nullptr), -1);
    const QByteArray log = readAll(logDir + "/ll.log");
    const QString text = QTextCodec::codecForName("GBK")->toUnicode(log);
    // Each line holds a bracketed date and time, then " - ", then the message.
    const QRegularExpression line("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] - (.*)$");
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(line.match(lines[0]).captured(1), QString("安装开始"));
    QCOMPARE(line.match(lines[1]).captured(1), QString("下载 3 ok"));
    QVERIFY(log.contains("\xB0\xB2\xD7\xB0")); // 安装 in GBK
    // A character GBK lacks does not lose the line.
    WriteLog(L"x\U0001F600y");
    // The missing character becomes '?' and the rest of the line is kept.
    QVERIFY(readAll(logDir + "/ll.log").endsWith(" - x?y\n"));
    // A log folder that cannot be made: nothing written, nothing thrown.
    QVERIFY(QDir(logDir).removeRecursively());
    // A file where the log folder goes stops the folder from being made.
    QFile blocker(logDir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteLog(L"lost");
    // Removed so later tests find no blocker.
    QVERIFY(QFile::remove(logDir));
}

QTEST_GUILESS_MAIN(TstStore)
#include "tst_store.moc"
