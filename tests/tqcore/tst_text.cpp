// The core library's texts: code pages against Qt's own codecs, the string
// helpers, URL decoding and the time and size formats.

#include "tqformat.h"
#include "tqtext.h"

#include <QTextCodec>
#include <QtTest>

#include "tqtestutil.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>

using namespace tq;

class TstText : public QObject
{
    Q_OBJECT

private slots:
    void gbkAgainstQtCodec_data();
    void gbkAgainstQtCodec();
    void conversionFaults();
    void systemCodePage();
    void wideBuffers();
    void urlDecode_data();
    void urlDecode();
    void replaceAll_data();
    void replaceAll();
    void endsAndStarts();
    void asciiAndTrim();
    void durations_data();
    void durations();
    void timeTexts();
    void sizes_data();
    void sizes();
    void guidText();
    void localTimeRecords();
};

void TstText::gbkAgainstQtCodec_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << "Corrabec 12.5";
    QTest::newRow("chinese") << "注册表写入失败!";
    QTest::newRow("mixed") << "卸载Velmora (x64)";
    QTest::newRow("pinyin letters") << "é ü";
}

void TstText::gbkAgainstQtCodec()
{
    QFETCH(QString, text);
    // Qt's GBK codec serves as the reference both ways.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    const QByteArray expected = gbk->fromUnicode(text);
    // Each text must round-trip through GBK to exactly the bytes Qt produces and back, which "é ü"
    // can only do because GBK holds those letters.
    const std::string bytes = WideToCodePage(w(text), kCodePageGbk);
    QCOMPARE(QByteArray::fromStdString(bytes), expected);
    QCOMPARE(q(CodePageToWide(bytes, kCodePageGbk)), text);
    // UTF-8 both ways through the system code page's twins.
    QCOMPARE(QByteArray::fromStdString(WideToUtf8(w(text))), text.toUtf8());
    QCOMPARE(q(Utf8StringToWide(text.toUtf8().toStdString())), text);
    // The UTF-8 code page through the generic functions must match the dedicated UTF-8 ones.
    QCOMPARE(q(CodePageToWide(WideToCodePage(w(text), kCodePageUtf8), kCodePageUtf8)), text);
}

void TstText::conversionFaults()
{
    // Known bytes of 中文 in GBK.
    QCOMPARE(QByteArray::fromStdString(WideToCodePage(L"中文", 936)), QByteArray("\xD6\xD0\xCE\xC4"));
    // A character GBK lacks becomes "?", the text goes on.
    QCOMPARE(QByteArray::fromStdString(WideToCodePage(L"a\U0001F600b", 936)), QByteArray("a?b"));
    // A broken sequence becomes U+FFFD, the text goes on; a cut one ends it.
    QCOMPARE(q(CodePageToWide("a\xFF"
                              "b",
                              936)),
             QString::fromUtf8("a\xEF\xBF\xBD"
                               "b"));
    QCOMPARE(q(Utf8StringToWide("x\xE4\xB8")), QString::fromUtf8("x\xEF\xBF\xBD"));
    // Input ends at its first zero.
    QCOMPARE(q(Utf8StringToWide(std::string("ab\0cd", 5))), QString("ab"));
    // Unknown code pages give the empty text; empty input too.
    QCOMPARE(q(CodePageToWide("abc", 12345)), QString());
    QCOMPARE(QByteArray::fromStdString(WideToCodePage(L"abc", 12345)), QByteArray());
    // Empty input gives the empty text.
    QCOMPARE(q(CodePageToWide("", 936)), QString());
    // Code page 0 returns a copy untouched.
    QCOMPARE(AnsiToCodePage("\xFF\xFE", 0), std::string("\xFF\xFE"));
    QCOMPARE(CodePageToAnsi("\xFF\xFE", 0), std::string("\xFF\xFE"));
    // Code page numbers map to charset names in the form the converter uses.
    QCOMPARE(CodePageCharset(936), std::string("GBK"));
    QCOMPARE(CodePageCharset(1252), std::string("CP1252"));
    QCOMPARE(CodePageCharset(28595), std::string("ISO-8859-5"));
}

void TstText::systemCodePage()
{
    // The tests run without a locale: plain ASCII counts as UTF-8.
    QCOMPARE(q(AnsiToWide("\xE4\xB8\xAD")), QString::fromUtf8("中"));
    // The UTF-8 bytes of 中 become its two GBK bytes, the same ones conversionFaults checks.
    QCOMPARE(AnsiToCodePage("\xE4\xB8\xAD", 936), std::string("\xD6\xD0"));
    QCOMPARE(CodePageToAnsi("\xD6\xD0", 936), std::string("\xE4\xB8\xAD"));
    QCOMPARE(AnsiToUtf8(Utf8ToAnsi("\xE4\xB8\xAD")), std::string("\xE4\xB8\xAD"));
}

void TstText::wideBuffers()
{
    // Four wide characters: three letters and the terminating zero.
    wchar_t buffer[4];
    // -1 takes the terminating zero along.
    QCOMPARE(AnsiToWideBuffer("ab", -1, buffer, 4), 3);
    QCOMPARE(std::wstring(buffer), std::wstring(L"ab"));
    // "abcd" with its zero needs 5 places; the buffer has 4, so 0 is returned.
    QCOMPARE(AnsiToWideBuffer("abcd", -1, buffer, 4), 0);  // 5 do not fit
    QCOMPARE(AnsiToWideBuffer("abcd", -1, nullptr, 0), 5); // size query
    // An explicit length of 3 bytes counts no zero, so the result is 1, the single character 中.
    QCOMPARE(AnsiToWideBuffer("\xE4\xB8\xAD", 3, buffer, 4), 1);
    QCOMPARE(buffer[0], L'中');
    // A null source or a length of 0 converts nothing.
    QCOMPARE(AnsiToWideBuffer(nullptr, 3, buffer, 4), 0);
    QCOMPARE(AnsiToWideBuffer("a", 0, buffer, 4), 0);

    // Filled with 'x' so that the checks show the zero terminator was written.
    wchar_t target[4] = {L'x', L'x', L'x', L'x'};
    // A count of 0 copies the whole source; success returns 0.
    QCOMPARE(CopyWideBuffer(L"abc", 0, target, 4), 0);
    QCOMPARE(std::wstring(target), std::wstring(L"abc"));
    QCOMPARE(CopyWideBuffer(L"abcdef", 0, target, 4), ERANGE); // cut, still terminated
    QCOMPARE(std::wstring(target), std::wstring(L"abc"));
    // A null source still clears the target's first character.
    QCOMPARE(CopyWideBuffer(nullptr, 0, target, 4), EINVAL);
    QCOMPARE(target[0], L'\0');
    QCOMPARE(CopyWideBuffer(L"a", 0, target, 0), EINVAL);
    QCOMPARE(CopyWideBuffer(L"a", 0, nullptr, 4), EINVAL);
    QCOMPARE(CopyWideText(L"abc"), std::wstring(L"abc"));
}

void TstText::urlDecode_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // %20 and + become blanks, while the letter escape %41 and the cut escape %2 stay as written.
    QTest::newRow("letter escape kept, blank, plus, cut escape") << QByteArray("%41%20+b%2") << QByteArray("%41  b%2");
    // Escapes of these punctuation characters stay encoded, hex case included.
    QTest::newRow("kept punctuation") << QByteArray("%2F%3a%3D%40%5F%2B") << QByteArray("%2F%3a%3D%40%5F%2B");
    QTest::newRow("decoded bytes") << QByteArray("%E4%B8%AD%25%22%3C") << QByteArray("\xE4\xB8\xAD%\"<");
    QTest::newRow("not hexadecimal") << QByteArray("%G1%%") << QByteArray("%G1%%");
    QTest::newRow("escape at the end") << QByteArray("a%") << QByteArray("a%");
    // %00 becomes a real zero byte, kept inside the result's length of 3.
    QTest::newRow("zero byte") << QByteArray("a%00b") << QByteArray("a\0b", 3);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TstText::urlDecode()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(QByteArray::fromStdString(UrlDecode(in.toStdString())), out);
}

void TstText::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("plain") << "a-b-c"
                           << "-"
                           << "+"
                           << "a+b+c";
    // Searching goes on after each inserted replacement, so one that holds the searched text is
    // not replaced again and the loop ends.
    QTest::newRow("replacement holds the searched") << "a.b.c"
                                                    << "."
                                                    << ".."
                                                    << "a..b..c";
    QTest::newRow("replacement equals the searched") << "xx"
                                                     << "x"
                                                     << "x"
                                                     << "xx";
    QTest::newRow("empty searched") << "abc"
                                    << ""
                                    << "z"
                                    << "abc";
    // Matches are taken left to right without overlap: "aaaa" holds two "aa", giving "bb".
    QTest::newRow("overlapping") << "aaaa"
                                 << "aa"
                                 << "b"
                                 << "bb";
    // The C++ literal holds two backslashes; removing each leaves "ab".
    QTest::newRow("removal") << "a\\\\b"
                             << "\\"
                             << ""
                             << "ab";
    QTest::newRow("not found") << "abc"
                               << "d"
                               << "e"
                               << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b"
                                << "";
}

void TstText::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, searched);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(q(ReplaceAll(w(text), w(searched), w(replacement))), result);
}

void TstText::endsAndStarts()
{
    const struct
    {
        const wchar_t *text, *part;
        bool ends;
    } cases[] = {{L"ab", L"abc", false}, {L"abc", L"bc", true},  {L"abc", L"", true},
                 {L"", L"", true},       {L"abc", L"ab", false}, {L"文件.exe", L".exe", true}};
    for (const auto &c : cases) {
        QCOMPARE(EndsWith(c.text, c.part), c.ends);
        QCOMPARE(EndsWithNarrow(q(c.text).toStdString(), q(c.part).toStdString()), c.ends);
    }
    QVERIFY(StartsWithNarrow("abc", "ab"));
    QVERIFY(StartsWithNarrow("abc", ""));
    QVERIFY(!StartsWithNarrow("ab", "abc"));
    QVERIFY(!StartsWithNarrow("xabc", "abc"));
    QVERIFY(ContainsText(L"download.exe", L"load"));
    // Matching is case-sensitive.
    QVERIFY(!ContainsText(L"download.exe", L"Load"));
}

void TstText::asciiAndTrim()
{
    // All 256 byte values, the negative chars included; only ASCII letters change case, and bytes
    // from 128 up stay as they are.
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        QCOMPARE(IsAsciiDigit(c), i >= '0' && i <= '9');
        QCOMPARE(IsAsciiLower(c), i >= 'a' && i <= 'z');
        QCOMPARE(IsAsciiUpper(c), i >= 'A' && i <= 'Z');
        QCOMPARE(ToLowerAscii(c), i >= 'A' && i <= 'Z' ? static_cast<char>(i + 32) : c);
        QCOMPARE(ToUpperAscii(c), i >= 'a' && i <= 'z' ? static_cast<char>(i - 32) : c);
    }
    QCOMPARE(Trim(L" \t\r\n\v\fa b\f\v\n\r\t "), std::wstring(L"a b"));
    QCOMPARE(TrimLeft(L"  a  "), std::wstring(L"a  "));
    QCOMPARE(TrimRight(L"  a  "), std::wstring(L"  a"));
    QCOMPARE(Trim(L"\u3000a\u00A0"), std::wstring(L"\u3000a\u00A0")); // only the C white space
    // A text of blanks only trims to empty.
    QCOMPARE(Trim(L"   "), std::wstring());
}

void TstText::durations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // 3725.5 s is 1 h, 2 min and 5 s plus 500 ms.
    QTest::newRow("hour, minutes, half second") << 3725.5 << "01:02:05.500";
    QTest::newRow("zero") << 0.0 << "00:00:00.000";
    // 0.0129 s is 12.9 ms, cut to 12 rather than rounded.
    QTest::newRow("milliseconds truncated") << 0.0129 << "00:00:00.012";
    QTest::newRow("just under a minute") << 59.999 << "00:00:59.999";
    // The hours field grows past two digits instead of wrapping.
    QTest::newRow("over 99 hours") << 360000.25 << "100:00:00.250";
    QTest::newRow("negative") << -5.5 << "00:00:00.000";
    QTest::newRow("not a number") << std::nan("") << "00:00:00.000";
    // The seconds are capped at the int maximum: 596523 × 3600 + 14 × 60 + 7 = 2147483647.
    QTest::newRow("beyond int") << 1e12 << "596523:14:07.000";
}

void TstText::durations()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(q(FormatDurationMs(seconds)), text);
}

void TstText::timeTexts()
{
    QCOMPARE(q(FormatDuration(3725)), QString("01:02:05"));
    QCOMPARE(q(FormatDuration(0)), QString("00:00:00"));
    // Missing fields are the later ones: "1:2" is 1 h and 2 min, "7" is 7 hours.
    QCOMPARE(TimeTextToSeconds(L"01:02:05"), 3725);
    QCOMPARE(TimeTextToSeconds(L"1:2"), 3720);
    QCOMPARE(TimeTextToSeconds(L"7"), 25200);
    QCOMPARE(TimeTextToSeconds(L""), 0);
    QCOMPARE(TimeTextToMs(L"01:02:05.500"), qint64(3725500));
    QCOMPARE(TimeTextToMs(L"1:2:3"), qint64(3723000));
    // Past 596 hours a 32-bit sum would wrap; the 64-bit one does not.
    QCOMPARE(TimeTextToMs(L"1000:00:00.1"), qint64(3600000001));
    // Text that does not parse gives 0.
    QCOMPARE(TimeTextToMs(L"junk"), qint64(0));
}

void TstText::sizes_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("text64");
    // SizeText turns to MB only above 1 MiB, so exactly 1 MiB stays "1024.0 KB", while SizeText64
    // turns at 1 MiB itself; 1048575 bytes are 1023.999 KB, which both round to "1024.0".
    QTest::newRow("0") << 0.0 << "0.0 KB"
                       << "0.0KB";
    QTest::newRow("1 MiB") << 1048576.0 << "1024.0 KB"
                           << "1.0MB";
    QTest::newRow("1 MiB + 1") << 1048577.0 << "1.0 MB"
                               << "1.0MB";
    QTest::newRow("1 GiB") << 1073741824.0 << "1024.0 MB"
                           << "1.0GB";
    QTest::newRow("1.5 GiB") << 1610612736.0 << "1.5 GB"
                             << "1.5GB";
    QTest::newRow("1536 bytes") << 1536.0 << "1.5 KB"
                                << "1.5KB";
    QTest::newRow("just under 1 MiB") << 1048575.0 << "1024.0 KB"
                                      << "1024.0KB";
}

void TstText::sizes()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QFETCH(QString, text64);
    QCOMPARE(q(SizeText(bytes)), text);
    // The 64-bit form gets the same sizes as whole bytes and writes no blank before the unit.
    QCOMPARE(q(SizeText64(static_cast<std::uint64_t>(bytes))), text64);
}

void TstText::guidText()
{
    const QString braces = q(NewGuidText(true));
    const QString plain = q(NewGuidText(false));
    // The braced form is an upper-case random UUID: version digit 4 and a variant digit from 8 to
    // B.
    QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$")
                 .match(braces)
                 .hasMatch(),
             qPrintable(braces));
    QVERIFY2(QRegularExpression("^[0-9A-F]{32}$").match(plain).hasMatch(), qPrintable(plain));
    // Two calls in a row give different texts.
    QVERIFY(plain != q(NewGuidText(false)));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // CurrentTimeMs counts milliseconds since the epoch, within five seconds of Qt's clock.
    QVERIFY(qAbs(CurrentTimeMs() - now) < 5000);
}

void TstText::localTimeRecords()
{
    // A zone with daylight-saving time: a summer and a winter moment go to
    // the same clock time and back.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read the new TZ before any local-time conversion.
    tzset();
    const struct
    {
        TqSystemTime time;
        qint64 utc;
    } cases[] = {
        {{2026, 7, 3, 15, 12, 30, 45, 0}, QDateTime(QDate(2026, 7, 15), QTime(10, 30, 45), Qt::UTC).toSecsSinceEpoch()},
        {{2026, 1, 4, 15, 12, 30, 45, 0},
         QDateTime(QDate(2026, 1, 15), QTime(11, 30, 45), Qt::UTC).toSecsSinceEpoch()}};
    for (const auto &c : cases) {
        // Local clock time to seconds since the epoch, then back, must give the same fields and
        // weekday, with milliseconds 0.
        QCOMPARE(qint64(SystemTimeToTime64(c.time)), c.utc);
        const TqSystemTime back = Time64ToSystemTime(c.utc);
        QCOMPARE(back.year, c.time.year);
        QCOMPARE(back.month, c.time.month);
        QCOMPARE(back.day, c.time.day);
        QCOMPARE(back.hour, c.time.hour);
        QCOMPARE(back.minute, c.time.minute);
        QCOMPARE(back.second, c.time.second);
        QCOMPARE(back.dayOfWeek, c.time.dayOfWeek);
        QCOMPARE(back.milliseconds, 0);
    }
}

// These tests need no application object.
QTEST_APPLESS_MAIN(TstText)
#include "tst_text.moc"
