// The settings store against real files in the test's private XDG folders,
// and against Qt's own INI reader and writer, which outside programs use.

#include "store/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Replaces the whole INI file with the given bytes; Truncate keeps a shorter text from leaving
    // the tail of an earlier one behind. A failed open marks the test as failed, but QVERIFY
    // returns only from this helper, so the calling test goes on.
    static void writeFile(const QByteArray &text)
    {
        QFile file(appIniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Gives the raw bytes, or an empty array when the file cannot be opened. This lets tests
    // compare exact spelling, line ends and the count of lines.
    static QByteArray fileText()
    {
        QFile file(appIniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Runs before every test function, so each one starts without the INI file. Folders made by
    // earlier tests stay in place.
    void init() { QFile::remove(appIniPath()); }

    // roamingDataPath keeps everything up to the last "Roaming", compared with case, and appends
    // "/Roaming/Corrabec". For example, "/x/Roaming/a/Roaming/b" keeps "/x/Roaming/a/" and gives
    // "/x/Roaming/a//Roaming/Corrabec": the doubled slash is expected. With no match, as with
    // lower-case "roaming", the suffix goes after the whole path.
    void roamingRule_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("windows roaming") << "C:/Users/u/AppData/Roaming/Corrabec"
                                         << "C:/Users/u/AppData//Roaming/Corrabec";
        QTest::newRow("no roaming") << "/home/u/.local/share/Corrabec"
                                    << "/home/u/.local/share/Corrabec/Roaming/Corrabec";
        QTest::newRow("last occurrence") << "/x/Roaming/a/Roaming/b" << "/x/Roaming/a//Roaming/Corrabec";
        QTest::newRow("compared with case") << "/x/roaming/b" << "/x/roaming/b/Roaming/Corrabec";
        // clang-format on
    }
    // A pure string rule: nothing is made on disk here.
    void roamingRule()
    {
        QFETCH(QString, location);
        QFETCH(QString, expected);
        QCOMPARE(roamingDataPath(location), expected);
    }

    // XDG_DATA_HOME must be set by the test run, so the store works inside the test's own folder.
    // It holds no "Roaming", so the data path becomes top + "/Roaming/Corrabec".
    void folderIsPrivateAndRecreated()
    {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(!data.isEmpty());
        const QString top = data + "/Corrabec";
        // The folder is removed first so that appDataPath has to create it. The mode checked below
        // is then the one the store sets, not one left over from an earlier test.
        QDir(top).removeRecursively();

        const QString path = appDataPath();
        QCOMPARE(path, top + "/Roaming/Corrabec");
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(appIniPath(), path + "/APP.ini");
        // stat gives the exact permission bits; the mask 0777 drops the file-type bits so only
        // owner, group and other rights are compared.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        writeIni("user", "help", "h");
        // After a write the INI file must not be readable by group or others; both read bits are
        // expected clear.
        QCOMPARE(QFileInfo(appIniPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(readIni("user/help"), QString("h"));

        // Deleted while running: the next access makes it again and reads empty.
        QVERIFY(QDir(top).removeRecursively());
        // Reading after the whole tree is gone gives an empty value rather than an error, and the
        // data folder exists again afterwards.
        QCOMPARE(readIni("user/help"), QString());
        QVERIFY(QFileInfo(path).isDir());
    }

    void absentValuesReadEmpty()
    {
        // Three cases read as an empty string: no file at all, a group without the key, and a
        // group that is absent.
        QCOMPARE(readIni("user/token"), QString()); // no file at all
        writeFile("[user]\nname=a\n");
        QCOMPARE(readIni("user/token"), QString());
        QCOMPARE(readIni("nosuch/name"), QString());
    }

    void handWrittenChannelKeepsOneValue()
    {
        writeFile("[install]\nChannel=x\n");
        // Group and key match without regard to case: "INSTALL/CHANNEL" finds "[install]" with
        // "Channel".
        QCOMPARE(installChannel(), QString("x"));
        QCOMPARE(readIni("INSTALL/CHANNEL"), QString("x"));

        // The write updates the existing line in place rather than adding a second spelling.
        // toLower lets the count catch every spelling of "channel=".
        writeIni("Install", "channel", "merquon");
        QCOMPARE(installChannel(), QString("merquon"));
        const QByteArray text = fileText();
        QCOMPARE(text.toLower().count("channel="), 1);
        // The other program's spelling is kept, so it finds the value too.
        QVERIFY(text.contains("[install]\nChannel=merquon\n"));
        // QSettings is asked with the file's own spelling, to show that a reader keyed on that
        // spelling sees the new value.
        QSettings qt(appIniPath(), QSettings::IniFormat);
        QCOMPARE(qt.value("install/Channel").toString(), QString("merquon"));
    }

    void spellingsSpreadOverSectionsBecomeOne()
    {
        // The same group appears under three spellings. Reading takes the last value, "b"; the
        // write leaves one channel line across them. Other keys in those groups, and in other
        // groups, must survive.
        writeFile("[Install]\nchannel=a\n\n[user]\nuuid=u\n\n[INSTALL]\nCHANNEL=b\nactive=0\n");
        QCOMPARE(readIni("install/channel"), QString("b")); // the last one wins, as in QSettings
        writeIni("install", "Channel", "c");
        QCOMPARE(fileText().toLower().count("channel="), 1);
        QCOMPARE(readIni("Install/channel"), QString("c"));
        QCOMPARE(readIni("Install/active"), QString("0"));
        QCOMPARE(readIni("user/uuid"), QString("u"));
    }

    void outsideTextSurvivesWrites()
    {
        // The text holds a comment, CRLF line ends, blanks around "=" and after the value, and a
        // later group with LF ends. Apart from 10 becoming 11, all of it must stay byte for byte.
        // The new group "rec" goes after it, which is why startsWith is used.
        const QByteArray before = "; written by hand\r\n[recRegion]\r\nleft=10\r\ntop = 20 \r\n\r\n[wnd]\nvshwnd=77\n";
        writeFile(before);
        writeIni("recRegion", "left", "11");
        writeIni("rec", "recDir", "/home/u/Tamberlyn");
        const QByteArray after = fileText();
        QVERIFY(after.startsWith("; written by hand\r\n[recRegion]\r\nleft=11\r\ntop = 20 \r\n\r\n[wnd]\nvshwnd=77\n"));
        // "top = 20 " reads as "20": blanks around the value are dropped on reading, though they
        // stay in the file.
        QCOMPARE(readIni("recRegion/top"), QString("20"));
        QCOMPARE(readIni("rec/recDir"), QString("/home/u/Tamberlyn"));
        QCOMPARE(readIni("wnd/vshwnd"), QString("77"));
    }

    // Values as other programs write them. A comma is not a list separator. Blanks are trimmed
    // only at the ends. Quotes are removed. " ;" starts a comment. UTF-8 bytes decode as UTF-8,
    // while a byte that is not valid UTF-8 falls back to Latin-1. A trailing CR is dropped, and an
    // unclosed quote runs to the line end.
    void outsideValuesReadWhole_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma") << QByteArray("v=a,b") << "a,b";
        QTest::newRow("comma and blanks") << QByteArray("v=  a, b ,c  ") << "a, b ,c";
        QTest::newRow("quoted") << QByteArray("v=\"x;y\"") << "x;y";
        QTest::newRow("comment") << QByteArray("v=abc ; note") << "abc";
        QTest::newRow("utf-8") << QByteArray("v=\xe6\x98\xbe\xe7\xa4\xba\xe5\x99\xa8"
                                             "1")
                               << QString::fromUtf8("显示器1");
        QTest::newRow("latin-1") << QByteArray("v=caf\xe9") << QString::fromLatin1("caf\xe9");
        QTest::newRow("empty") << QByteArray("v=") << "";
        // A lone backslash at the line's end is the value's own, not a
        // continuation: the next line is not taken into the value.
        QTest::newRow("backslash at the end") << QByteArray("v=ab\\\ncd") << "ab\\";
        QTest::newRow("crlf") << QByteArray("v=x\r") << "x";
        QTest::newRow("quote left open") << QByteArray("v=\"abc") << "abc";
    }
    void outsideValuesReadWhole()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The later group "[h]" checks that an odd line does not spill into what follows it.
        writeFile("[g]\n" + line + "\n[h]\nv=other\n");
        QCOMPARE(readIni("g/v"), expected);
        QCOMPARE(readIni("h/v"), QString("other"));
    }

    void whatIsStoredSurvivesBadFiles_data()
    {
        // A file as found, then a write: what the write returns and what the
        // file holds afterwards.
        QTest::addColumn<QByteArray>("file");
        // The "written" column lets a row expect a refused write; the file must then stay
        // unchanged. Both rows here expect the write to succeed.
        QTest::addColumn<bool>("written");
        QTest::addColumn<QStringList>("readsBack"); // key=value after the write
        QTest::newRow("a quote left open swallows no later line")
            << QByteArray("[user]\nname=\"abc\nuuid=0123456789abcdef0123456789abcdef\n[Install]\nactive=1\n") << true
            << QStringList{"user/name=abc", "user/uuid=0123456789abcdef0123456789abcdef", "Install/active=1",
                           "g/new=v"};
        QTest::newRow("a value ending in a backslash takes no new key")
            << QByteArray("[g]\na=x\\\n") << true << QStringList{"g/a=x\\", "g/new=v"};
    }
    void whatIsStoredSurvivesBadFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, written);
        QFETCH(QStringList, readsBack);
        writeFile(file);
        // writeIni reports success as a bool; it is compared with the row's expectation.
        QCOMPARE(writeIni("g", "new", "v"), written);
        // Only a refused write is checked for a byte-identical file.
        if (!written)
            QCOMPARE(fileText(), file);
        for (const QString &kv : readsBack) {
            // Each entry is split at its first "=": the path on the left, the expected value on
            // the right.
            const int eq = kv.indexOf('=');
            QCOMPARE(readIni(kv.left(eq)), kv.mid(eq + 1));
        }
    }

    // Odd values: a file as found, writes through the store, then what each
    // key reads back through the store and through Qt's own INI reader
    // (which outside programs use). A backslash that ends a line is the
    // value's own (Windows paths written by other programs end so); escapes
    // Qt does not write keep their backslash; those Qt writes decode as Qt's.
    void oddValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("writes");  // group/key=value, in order
        QTest::addColumn<QStringList>("reads");   // group/key=value through the store
        QTest::addColumn<QStringList>("qtReads"); // group/key=value through QSettings

        // qtReads lists only the keys whose value QSettings must see. The hand-written nick is
        // left out of it, while the key added after that line must still read correctly through
        // Qt.
        QTest::newRow("hand-written path ending in a backslash, then a new key")
            << QByteArray("[user]\nnick=C:\\Users\\me\\\n") << QStringList{"user/token=tok"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"} << QStringList{"user/token=tok"};
        // The file ends without a line end. The write must start a new line before appending, or
        // "token=tok" would join the nick line.
        QTest::newRow("the same as the file's last line, without its end")
            << QByteArray("[user]\nnick=C:\\Users\\me\\") << QStringList{"user/token=tok", "user/uuid=id"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok", "user/uuid=id"}
            << QStringList{"user/token=tok", "user/uuid=id"};
        // The line ends with CRLF and the write opens a new group after it. The trailing backslash
        // is still the value's own.
        QTest::newRow("the same in the last group, then a new group")
            << QByteArray("[user]\nnick=C:\\me\\\r\n") << QStringList{"Install/active=1"}
            << QStringList{"user/nick=C:\\me\\", "Install/active=1"} << QStringList{"Install/active=1"};
        // A key that follows a backslash-ending line must keep its own value and not be read as
        // part of the line before.
        QTest::newRow("a neighbour written before keeps its value")
            << QByteArray("[user]\nnick=D:\\\nuuid=0123\n") << QStringList{"user/token=t"}
            << QStringList{"user/nick=D:\\", "user/uuid=0123", "user/token=t"} << QStringList{"user/token=t"};
        // A null file means there is no file at first. Values written by the store must come back
        // whole through both readers, backslashes included.
        QTest::newRow("stored through the store")
            << QByteArray() << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"};
        // The file holds each backslash doubled; the store reads every pair back as one.
        QTest::newRow("as Qt writes it") // QSettings doubles every backslash
            << QByteArray("[user]\nnick=C:\\\\Users\\\\me\\\\\n") << QStringList{"user/token=tok"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"}
            << QStringList{"user/nick=C:\\Users\\me\\", "user/token=tok"};
        // Two backslashes at the end form one escaped pair, giving "x\" in both readers.
        QTest::newRow("two at the end are one") << QByteArray("[g]\nv=x\\\\\n") << QStringList{"g/w=1"}
                                                << QStringList{"g/v=x\\", "g/w=1"} << QStringList{"g/v=x\\", "g/w=1"};
        // Three backslashes give one pair plus a lone trailing one kept as is, so the store reads
        // "x\\". Qt's reading of v is not checked.
        QTest::newRow("three at the end are two") << QByteArray("[g]\nv=x\\\\\\\n") << QStringList{"g/w=1"}
                                                  << QStringList{"g/v=x\\\\", "g/w=1"} << QStringList{"g/w=1"};
        QTest::newRow("escapes Qt writes decode")
            << QByteArray("[g]\nv=a\\tb\\x41\\\"q\\\"\n") << QStringList{"g/w=1"}
            << QStringList{"g/v=a\tbA\"q\"", "g/w=1"} << QStringList{"g/v=a\tbA\"q\"", "g/w=1"};
        // "\U" and "\m" are not Qt escapes, so the backslashes stay. The " ; note" comment is cut
        // off.
        QTest::newRow("other escapes keep their backslash")
            << QByteArray("[g]\nv=C:\\Users\\me ; note\n") << QStringList{"g/w=1"}
            << QStringList{"g/v=C:\\Users\\me", "g/w=1"} << QStringList{"g/w=1"};
    }
    void oddValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, qtReads);
        // isNull, not isEmpty: only the row built with QByteArray() starts without a file.
        if (!file.isNull())
            writeFile(file);
        for (const QString &w : writes) {
            // A write entry is split at the first "/" and the first "=": the group comes before
            // the slash and the key lies between them. Groups and keys in these rows therefore
            // hold neither character.
            const int slash = w.indexOf('/'), eq = w.indexOf('=');
            // QVERIFY2 names the failing entry in its message.
            QVERIFY2(writeIni(w.left(slash), w.mid(slash + 1, eq - slash - 1), w.mid(eq + 1)), qPrintable(w));
        }
        for (const QString &kv : reads) {
            const int eq = kv.indexOf('=');
            QCOMPARE(readIni(kv.left(eq)), kv.mid(eq + 1));
        }
        // Opened only after all writes, so Qt parses the file as it finally stands.
        QSettings qt(appIniPath(), QSettings::IniFormat);
        for (const QString &kv : qtReads) {
            const int eq = kv.indexOf('=');
            QCOMPARE(qt.value(kv.left(eq)).toString(), kv.mid(eq + 1));
        }
    }

    void stableIdentityDespiteAnOpenQuote()
    {
        // Written by another program with a stray quote before our keys.
        writeFile("[user]\nhelp=\"http://x\n");
        // The second call must find the identity the first one stored, even though an unclosed
        // quote sits earlier in the same group.
        const QString id = deviceId();
        QCOMPARE(deviceId(), id);
        // The first call reports a first start and records it; the second finds the record and
        // reports false.
        QVERIFY(flagFirstStart());
        QVERIFY(!flagFirstStart());
        // The stray quote is read up to its line end without the quote mark.
        QCOMPARE(readIni("user/help"), QString("http://x"));
    }

    // With a folder at the INI path, every write fails and the folder is left standing. It is then
    // removed by hand, because init's QFile::remove removes only files.
    void unreadableFileIsLeftAlone()
    {
        // A folder where the file should be: it cannot be read, so it is
        // not replaced by a file holding the new key alone.
        QVERIFY(QDir().mkpath(appIniPath()));
        QVERIFY(!writeIni("g", "k", "v"));
        QVERIFY(!flagFirstStart());
        QVERIFY(QFileInfo(appIniPath()).isDir());
        QVERIFY(QDir(appIniPath()).removeRecursively());
    }

    // The file is widened to be readable by group and others. A write must narrow it back to
    // exactly owner read and write, 0600.
    void widerRightsAreNarrowed()
    {
        writeFile("[user]\ntoken=secret\n");
        QVERIFY(QFile::setPermissions(appIniPath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(writeIni("user", "token", "other"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(appIniPath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // Each value goes both ways: written by the store and read by QSettings, then written by
    // QSettings and read by the store. The rows cover characters that need quoting or escaping,
    // strings that look like QSettings' "@" forms, NUL, and hex digits right after a non-ASCII
    // letter.
    void sameTextAsQtSettings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "merquon";
        QTest::newRow("empty") << "";
        QTest::newRow("semicolon") << "x;y";
        QTest::newRow("comma") << "a,b";
        QTest::newRow("equals") << "a=b";
        QTest::newRow("blanks") << "  both  ";
        QTest::newRow("escapes") << "q\"b\\n\nt\tr\r";
        QTest::newRow("at") << "@at";
        QTest::newRow("bytearray look") << "@ByteArray(x)";
        QTest::newRow("hash") << "#x";
        QTest::newRow("chinese") << QString::fromUtf8("显示器1 全屏");
        QTest::newRow("hex after escape") << QString::fromUtf8("é1aF");
        QTest::newRow("nul") << QString(QChar(0)) + "7";
        QTest::newRow("colour") << "#ff00aa";
        QTest::newRow("windows path") << "C:\\Users\\u\\x.mp4";
    }
    void sameTextAsQtSettings()
    {
        QFETCH(QString, value);
        // Ours to Qt's.
        writeIni("g", "k", value);
        {
            QSettings qt(appIniPath(), QSettings::IniFormat);
            QCOMPARE(qt.value("g/k").toString(), value);
        }
        // Qt's to ours.
        QFile::remove(appIniPath());
        {
            QSettings qt(appIniPath(), QSettings::IniFormat);
            qt.setValue("g/k", value);
            qt.setValue("General/k", value); // written as [%General]
            qt.setValue("top", "t");         // written under [General]
        }
        // "top" has no group part: the store reads QSettings' top-level keys under "[General]".
        // "General/k" comes from the "[%General]" group.
        QCOMPARE(readIni("g/k"), value);
        QCOMPARE(readIni("General/k"), value);
        QCOMPARE(readIni("top"), QString("t"));
    }

    void defaultChannel()
    {
        // With no file, and also with an empty value, the channel is "default".
        QCOMPARE(installChannel(), QString("default"));
        writeFile("[Install]\nchannel=\n");
        QCOMPARE(installChannel(), QString("default"));
    }

    // Every row lacks an active value of exactly "1": it is absent, "0", "yes", or the quoted " 1"
    // with a blank. Each therefore counts as a first start. The "other value" row also has a
    // different spelling of group and key.
    void firstStartFlag_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("absent") << QByteArray("[Install]\nchannel=x\n");
        QTest::newRow("zero") << QByteArray("[Install]\nactive=0\n");
        QTest::newRow("other value") << QByteArray("[install]\nActive=yes\n");
        QTest::newRow("one with blank") << QByteArray("[Install]\nactive=\" 1\"\n");
    }
    void firstStartFlag()
    {
        QFETCH(QByteArray, file);
        // Only the "no file" row is empty, so it writes nothing and starts without a file.
        if (!file.isEmpty())
            writeFile(file);
        QVERIFY(flagFirstStart());
        QCOMPARE(readIni("Install/active"), QString("1"));
        // Marking the start replaces any existing spelling of "active" rather than adding another
        // line.
        QCOMPARE(fileText().toLower().count("active="), 1);
        QVERIFY(!flagFirstStart());
        QVERIFY(!flagFirstStart());
    }

    void deviceIdIsMadeOnce()
    {
        // A new identity is 32 lower-case hex digits, stored under "user/uuid" and returned again
        // on later calls.
        const QString id = deviceId();
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
        QCOMPARE(readIni("user/uuid"), id);
        QCOMPARE(deviceId(), id);

        // An existing value is returned as found, whatever its form and whatever the case of group
        // and key.
        writeFile("[User]\nUUID=Not-A-Hex-Id\n");
        QCOMPARE(deviceId(), QString("Not-A-Hex-Id"));
    }

    void unusedReaders()
    {
        // A name is given only when "native" is exactly "1"; "yes" gives an empty string.
        writeFile("[Install]\nnative=1\nname=Tool\n");
        QCOMPARE(nativeInstallName(), QString("Tool"));
        writeFile("[Install]\nnative=yes\nname=Tool\n");
        QCOMPARE(nativeInstallName(), QString());

        // Times are seconds since the epoch. 100 seconds ago is recent. 100 seconds ahead is not.
        // 86500 seconds ago, a little over one day, is not. Text that is not a number, or is
        // empty, is not recent either.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QList<QPair<QString, bool>> cases = {{QString::number(now - 100), true},
                                                   {QString::number(now + 100), false},
                                                   {QString::number(now - 86500), false},
                                                   {"abc", false},
                                                   {"", false}};
        for (const auto &c : cases) {
            writeIni("init", "activity", c.first);
            QCOMPARE(isActivityRecent(), c.second);
        }
    }
};

// No widgets are needed, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
