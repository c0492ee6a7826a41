// The settings store against its reference (referenceini.h): hand-picked
// and generated INI files (duplicate keys and groups, names differing in
// case, escapes, comments, blank lines, CRLF and lone CR, a missing last line
// end, keys outside any group, non-ASCII names, very long lines, random
// bytes), random series of writes through the store, and the bytes each
// write leaves on disk and the text each read gives, compared with the
// reference's. CORRABEC_INI_SEED and CORRABEC_INI_ROUNDS run another or a
// longer series; a failure names its seed and round.

#include "referenceini.h"
#include "store/inidocument.h"
#include "store/settingsstore.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Files met in the store's own cases and in outside programs' hands.
const QList<QByteArray> kSeedFiles = {
    "",
    "[user]\nname=a\n",
    "[install]\nChannel=x\n",
    "[Install]\nchannel=a\n\n[user]\nuuid=u\n\n[INSTALL]\nCHANNEL=b\nactive=0\n",
    "; written by hand\r\n[recRegion]\r\nleft=10\r\ntop = 20 \r\n\r\n[wnd]\nvshwnd=77\n",
    "[user]\nname=\"abc\nuuid=0123456789abcdef0123456789abcdef\n[Install]\nactive=1\n",
    "[g]\na=x\\\n",
    "[user]\nnick=C:\\Users\\me\\\n",
    "[user]\nnick=C:\\Users\\me\\",
    "[user]\nnick=C:\\me\\\r\n",
    "[user]\nnick=D:\\\nuuid=0123\n",
    "[user]\nnick=C:\\\\Users\\\\me\\\\\n",
    "[g]\nv=x\\\\\\\n",
    "[g]\nv=a\\tb\\x41\\\"q\\\"\n",
    "[g]\nv=C:\\Users\\me ; note\n",
    "[user]\nhelp=\"http://x\n",
    "[General]\ntop=t\n\n[%General]\nk=v\n\n[g]\nk=\"a,b\"\n",
    "top=before any group\n[g]\nk=1",
    "[Install]\nactive=\" 1\"\n",
    "[User]\nUUID=Not-A-Hex-Id\n",
};

// Raw spellings as files hold them.
// clang-format off
const QList<QByteArray> kRawGroups = {
    "Install", "install", "INSTALL", "user", "USER", "rec", "g", "G", "General", "general", "%General",
    "%general", "a%20b", "%U4E2D%U6587", "\xe4\xb8\xad\xe6\x96\x87", "caf\xe9", "Gr\xc3\xbc\xc3\x9f", "x\\y",
    "%U212A", "K", "k", "\xc4\xb0", "", " spaced ", "%41", "a",
};
const QList<QByteArray> kRawKeys = {
    "channel", "Channel", "CHANNEL", "active", "uuid", "UUID", "k", "K", "%U212A", "a\\b", "a%2Fb",
    "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "\xd0\x9a\xd0\x9b\xd0\xae\xd0\xa7", "caf\xe9", "CAF\xc9", "", "#hash",
    "k%3Db", "left", "Left", "%E9", "%u4e2d", "v",
};
const QList<QByteArray> kRawValues = {
    "", "1", "0", "v", "a,b", " spaced ", "\"quoted;x\"", "\"open", "x ; comment", "C:\\Users\\me\\", "\\\\",
    "\\", "a\\tb\\x41", "@String(x)", "@ByteArray(y)", "@Variant(abc)", "@@at", "@Invalid()", "@", "\\x4e2d1",
    "\\0", "\\101", "\xe6\x98\xbe\xe7\xa4\xba", "caf\xe9", "\"a\" b \"c\"", "x\\", "\\\"", "a=b", "#ff00aa",
    "'single'", "\\q\\z", "\t tab",
};

// Names and values as the recorder's code hands them to the store.
const QStringList kGroups = {
    "Install", "install", "INSTALL", "user", "User", "rec", "g", "G", "General", "general", "", "%General",
    QString::fromUtf8("中文"), QString::fromUtf8("Grüß"), QString::fromUtf8("GRÜSS"), QString(QChar(0x212A)), "k",
    QString::fromUtf8("İ"), "a b", "x/y", "A",
};
const QStringList kKeys = {
    "channel", "Channel", "active", "Active", "uuid", "k", "K", QString(QChar(0x212A)), "a/b",
    QString::fromUtf8("ключ"), QString::fromUtf8("КЛЮЧ"), QString::fromUtf8("café"), QString::fromUtf8("CAFÉ"), "",
    "x y", "=", ";", "[x", "left", "v",
};
const QStringList kValues = {
    "", "1", "0", "x;y", "a,b", "a=b", "  both  ", "q\"b\\n\nt\tr\r", "@at", "@ByteArray(x)", "#x",
    QString::fromUtf8("显示器1 全屏"), QString::fromUtf8("é1aF"), QString(QChar(0)) + "7", "#ff00aa",
    "C:\\Users\\u\\x.mp4", "C:\\Users\\u\\", "\\", QString(QChar(0xD800)) + "x", "@", "@@", " ",
};
// clang-format on

class Fuzzer
{
public:
    explicit Fuzzer(quint32 seed)
        : m_rng(seed)
    { }

    int below(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T &pick(const QList<T> &list)
    {
        return list.at(below(list.size()));
    }

    QByteArray lineEnd()
    {
        const int r = below(100);
        return r < 70 ? "\n" : r < 90 ? "\r\n" : r < 96 ? "\r" : "\n\r";
    }
    QByteArray blanks() { return chance(80) ? QByteArray() : QByteArray(" \t  ").left(1 + below(4)); }

    QByteArray line()
    {
        const int r = below(100);
        if (r < 15) { // a section
            QByteArray head = blanks() + '[' + blanks() + pick(kRawGroups) + blanks();
            if (!chance(5))
                head += ']';
            if (chance(5))
                head += " trailing";
            return head;
        }
        if (r < 70) // an entry
            return blanks() + pick(kRawKeys) + blanks() + '=' + blanks() + pick(kRawValues) + blanks();
        if (r < 78)
            return chance(50) ? "; a comment = with an equals sign" : "# hash, no equals";
        if (r < 88)
            return blanks();
        if (r < 92) // a very long line
            return "long" + QByteArray::number(below(3)) + '='
                + (chance(50) ? QByteArray(4000 + below(8000), 'x') : QByteArray("\\n\\x41 ").repeated(800));
        if (r < 96)
            return "text without an equals sign";
        QByteArray noise;
        for (int i = below(40); i > 0; --i)
            noise += char(1 + below(255));
        return noise;
    }

    QByteArray file()
    {
        QByteArray text;
        if (chance(20))
            text = pick(kSeedFiles);
        for (int i = below(30); i > 0; --i)
            text += line() + lineEnd();
        if (chance(20)) // no end on the last line
            while (text.endsWith('\n') || text.endsWith('\r'))
                text.chop(1);
        if (chance(25)) { // duplicate a stretch: repeated keys and groups
            const int from = below(text.size() + 1), size = below(text.size() - from + 1);
            text.insert(below(text.size() + 1), text.mid(from, size));
        }
        if (chance(25)) { // byte-level mutations
            // The literal's own end is one of the bytes: a NUL in a file too.
            static const char kSpecial[] = "[]=;\"\\\r\n %@\xe4\xff\t";
            static const QByteArray special(kSpecial, sizeof kSpecial);
            for (int i = 1 + below(6); i > 0; --i) {
                const int at = below(text.size() + 1);
                if (chance(50) || text.isEmpty())
                    text.insert(at, special.at(below(special.size())));
                else
                    text.remove(qMin(at, text.size() - 1), 1 + below(3));
            }
        }
        return text;
    }

    // A name as code hands it: from the list, or one of the file's own with
    // its case changed.
    QString caseChanged(QString name)
    {
        for (QChar &c : name)
            if (chance(50))
                c = chance(50) ? c.toUpper() : c.toLower();
        return name;
    }
    QString group(const QVector<QPair<QString, QString>> &names)
    {
        return !names.isEmpty() && chance(40) ? caseChanged(pick(names.toList()).first) : pick(kGroups);
    }
    QString key(const QVector<QPair<QString, QString>> &names)
    {
        return !names.isEmpty() && chance(40) ? caseChanged(pick(names.toList()).second) : pick(kKeys);
    }
    QString value()
    {
        if (chance(70))
            return pick(kValues);
        QString text;
        for (int i = below(chance(5) ? 3000 : 12); i > 0; --i) {
            const int r = below(10);
            text += r < 5 ? QChar(ushort(0x20 + below(0x5f)))
                : r < 7   ? QChar(ushort(below(0x20)))
                : r < 9   ? QChar(ushort(0xa0 + below(0xd000)))
                          : QChar(ushort(pick(QList<ushort>{'\\', '"', ';', ',', '=', '@', ' '})));
        }
        return text;
    }

private:
    QRandomGenerator m_rng;
};

quint32 seedFromEnvironment()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("CORRABEC_INI_SEED").toUInt(&ok);
    return ok ? seed : 20240611u;
}

int roundsFromEnvironment(int fallback)
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("CORRABEC_INI_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : fallback;
}

// "group/key" as readIni takes it.
QString joined(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : group + '/' + key;
}

// Whether the two documents read alike: the same names with the same
// values, and the same value and presence for each of them and each probe.
QString differences(const IniDocument &doc, const reference::IniDocument &ref,
                    const QList<QPair<QString, QString>> &probes)
{
    QHash<QString, QHash<QString, QString>> values;
    for (const auto &name : ref.names())
        values[name.first].insert(name.second, ref.value(name.first, name.second));
    if (doc.values() != values)
        return QStringLiteral("the names and their values differ");
    QList<QPair<QString, QString>> all = probes;
    for (const auto &name : ref.names())
        all.append(name);
    for (const auto &name : all) {
        if (doc.value(name.first, name.second) != ref.value(name.first, name.second))
            return QStringLiteral("value of %1 differs").arg(joined(name.first, name.second));
        if (doc.contains(name.first, name.second) != ref.contains(name.first, name.second))
            return QStringLiteral("presence of %1 differs").arg(joined(name.first, name.second));
    }
    return QString();
}

QString quoted(const QByteArray &text)
{
    return QString::fromLatin1(text.size() > 400 ? text.left(400).toPercentEncoding() + "..."
                                                 : text.toPercentEncoding());
}

// Where a failure happened, to run it again.
QString place(quint32 seed, int round, const QByteArray &text)
{
    return QStringLiteral("seed %1 round %2, file \"%3\"").arg(seed).arg(round).arg(quoted(text));
}

} // namespace

class TestIniReference : public QObject
{
    Q_OBJECT

private:
    static bool writeFile(const QByteArray *text)
    {
        if (!text)
            return !QFile::exists(appIniPath()) || QFile::remove(appIniPath());
        QFile file(appIniPath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*text) == text->size();
    }
    static bool fileText(QByteArray &text)
    {
        QFile file(appIniPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        text = file.readAll();
        return true;
    }

private slots:
    // The document alone: parse, then a series of writes, each followed by
    // its text and every read, against the reference document.
    void documentsAgree()
    {
        const quint32 seed = seedFromEnvironment();
        const int rounds = roundsFromEnvironment(5000);
        for (int round = 0; round < rounds; ++round) {
            Fuzzer fuzz(seed + quint32(round));
            const QByteArray text = fuzz.file();
            IniDocument doc;
            reference::IniDocument ref;
            doc.setText(text);
            ref.setText(text);
            const QString where = place(seed, round, text);
            for (int step = fuzz.below(8); step >= 0; --step) {
                QList<QPair<QString, QString>> probes;
                for (int i = 0; i < 6; ++i)
                    probes.append({fuzz.group(ref.names()), fuzz.key(ref.names())});
                const QString problem = differences(doc, ref, probes);
                QVERIFY2(problem.isEmpty(), qPrintable(problem + ", " + where));
                QVERIFY2(doc.text() == ref.text(), qPrintable("text differs, " + where));
                const QString group = fuzz.group(ref.names()), key = fuzz.key(ref.names()), value = fuzz.value();
                doc.setValue(group, key, value);
                ref.setValue(group, key, value);
                QVERIFY2(doc.text() == ref.text(),
                         qPrintable(QStringLiteral("text after %1 differs, ").arg(joined(group, key)) + where));
            }
        }
    }

    // The store through its file: writeIni, writeIniFile and flagFirstStart,
    // each against the reference's write on the same text (what it returns,
    // whether the file was replaced, its bytes), then readIni and readIniOr
    // of every name and of some probes.
    void storeWritesAgree()
    {
        const quint32 seed = seedFromEnvironment() ^ 0x5a5a5a5au;
        // Each write syncs the file to disk: fewer rounds than in memory.
        const int rounds = qMax(1, roundsFromEnvironment(5000) / 30);
        int refused = 0, unchanged = 0, written = 0;
        for (int round = 0; round < rounds; ++round) {
            Fuzzer fuzz(seed + quint32(round));
            const bool absent = fuzz.chance(5);
            QByteArray text = absent ? QByteArray() : fuzz.file();
            QVERIFY(writeFile(absent ? nullptr : &text));
            bool exists = !absent;
            const QString where = place(seed, round, text);
            for (int step = fuzz.below(6); step >= 0; --step) {
                reference::IniDocument ref;
                ref.setText(text);
                const auto names = ref.names();
                reference::Outcome expected;
                bool returned = false, expectedReturn = false;
                QString op;
                const int kind = fuzz.below(10);
                if (kind < 6) {
                    const QString group = fuzz.group(names), key = fuzz.key(names), value = fuzz.value();
                    op = "writeIni " + joined(group, key);
                    expected = reference::storeValues(text, group, {{key, value}});
                    expectedReturn = expected.returned;
                    returned = writeIni(group, key, value);
                } else if (kind < 9) {
                    const QString group = fuzz.group(names);
                    QList<QPair<QString, QString>> values;
                    for (int i = 1 + fuzz.below(4); i > 0; --i)
                        values.append({fuzz.key(names), fuzz.value()});
                    op = "writeIniFile " + group;
                    expected = reference::storeValues(text, group, values);
                    expectedReturn = expected.returned;
                    returned = writeIniFile(appIniPath(), group, values);
                } else {
                    op = "flagFirstStart";
                    expected = reference::flagFirstStart(text, expectedReturn);
                    returned = flagFirstStart();
                }
                const QString at = op + ", " + where;
                QVERIFY2(returned == expectedReturn, qPrintable("returns differ: " + at));
                QByteArray after;
                const bool existsAfter = fileText(after);
                QVERIFY2(existsAfter == (exists || expected.written), qPrintable("presence differs: " + at));
                QVERIFY2(after == expected.text,
                         qPrintable(QStringLiteral("bytes differ: %1\n   got \"%2\"\n  want \"%3\"")
                                        .arg(at, quoted(after), quoted(expected.text))));
                refused += !expected.returned;
                written += expected.written;
                unchanged += expected.returned && !expected.written;
                text = after;
                exists = existsAfter;

                ref.setText(text);
                QList<QPair<QString, QString>> reads = ref.names().toList();
                for (int i = 0; i < 4; ++i)
                    reads.append({fuzz.group(reads.toVector()), fuzz.key(reads.toVector())});
                for (const auto &name : reads) {
                    // readIni splits its key at the first slash, so a
                    // group holding one names another value: read that.
                    const QString key = joined(name.first, name.second);
                    const int slash = key.indexOf('/');
                    const QString group = slash < 0 ? QString() : key.left(slash);
                    const QString rest = slash < 0 ? key : key.mid(slash + 1);
                    QVERIFY2(readIni(key) == ref.value(group, rest), qPrintable("readIni " + key + " differs: " + at));
                    const QString fallback = QStringLiteral("<absent>");
                    QVERIFY2(readIniOr(key, fallback)
                                 == (ref.contains(group, rest) ? ref.value(group, rest) : fallback),
                             qPrintable("readIniOr " + key + " differs: " + at));
                }
            }
        }
        // Writes that replace the file and writes that leave it alone must
        // both be met. No refusal is expected: the check behind it guards
        // against a writer's fault.
        qInfo("%d writes, %d left the file as it was, %d refused", written, unchanged, refused);
        QVERIFY(written > 0 && unchanged > 0);
    }

    // A file of 3,000 keys in ten sections, spellings repeated within and
    // across them: the same bytes after each write.
    void largeFileAgrees()
    {
        Fuzzer fuzz(seedFromEnvironment() + 7u);
        QByteArray text;
        for (int i = 0; i < 3000; ++i) {
            if (i % 300 == 0)
                text += "\n[" + fuzz.pick(kRawGroups) + "]\n";
            text += (i % 7 ? "k" + QByteArray::number(i % 1000) : fuzz.pick(kRawKeys)) + '=' + fuzz.pick(kRawValues)
                + (i % 11 ? "\n" : "\r\n");
        }
        for (int step = 0; step < 6; ++step) {
            reference::IniDocument ref;
            ref.setText(text);
            const QString group = fuzz.group(ref.names()), key = fuzz.key(ref.names()), value = fuzz.value();
            QVERIFY(writeFile(&text));
            const reference::Outcome expected = reference::storeValues(text, group, {{key, value}});
            QCOMPARE(writeIni(group, key, value), expected.returned);
            QByteArray after;
            QVERIFY(fileText(after));
            QVERIFY2(after == expected.text, qPrintable("bytes differ after writeIni " + joined(group, key)));
            text = after;
        }
    }
};

QTEST_GUILESS_MAIN(TestIniReference)
#include "tst_inireference.moc"
