// Common utilities: sizes, colours, folders, page ranges, widgets and the
// words for system errors.

#include "store/systemerror.h"
#include "store/utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates any missing parent folders, then writes the content; a failed open fails the test but
// returns only from this helper.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// lstat reports a link's own mode rather than its target's. A missing path gives 0, which fails
// every comparison with 0700.
mode_t modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    // Units step by 1024 with one decimal, and the unit is chosen before rounding. So 2^30 - 1
    // shows as "1024.0MB", and 3 * 2^29 shows as "1.5GB". KB is the smallest unit, so 0 bytes
    // shows "0.0KB" and -2048 shows "-2.0KB".
    void fileSizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 GB") << qint64(3) * (qint64(1) << 29) << "1.5GB";
        QTest::newRow("2^30") << (qint64(1) << 30) << "1.0GB";
        QTest::newRow("2^30-1") << (qint64(1) << 30) - 1 << "1024.0MB";
        QTest::newRow("2^20") << (qint64(1) << 20) << "1.0MB";
        QTest::newRow("2^20-1") << (qint64(1) << 20) - 1 << "1024.0KB";
        QTest::newRow("1536") << qint64(1536) << "1.5KB";
        QTest::newRow("0") << qint64(0) << "0.0KB";
        QTest::newRow("negative") << qint64(-2048) << "-2.0KB";
    }
    void fileSizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::fileSizeText(bytes), text);
    }

    // Two decimals. Gigabytes are written "G" alone. Below 1024 bytes, and for negatives, the
    // count is given whole in bytes.
    void sizeTextShort_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("G") << qint64(3) * (qint64(1) << 29) << "1.50G";
        QTest::newRow("MB") << (qint64(1) << 20) << "1.00MB";
        QTest::newRow("KB") << qint64(1536) << "1.50KB";
        QTest::newRow("B") << qint64(1023) << "1023B";
        QTest::newRow("negative") << qint64(-5) << "-5B";
    }
    void sizeTextShort()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::sizeTextShort(bytes), text);
    }

    void colours()
    {
        // Red goes to the low byte and blue to bits 16 to 23; alpha is dropped. So red 0x11, green
        // 0x22 and blue 0x33 give 0x00332211.
        QCOMPARE(colorToColorref(QColor(0x11, 0x22, 0x33, 0x44)), quint32(0x00332211));
        QCOMPARE(colorToColorref(QColor("#ff0000")), quint32(0x000000ff));
        // The top byte is read as alpha, then red, green and blue in the lower bytes.
        const QColor c = rgbaToColor(0x80112233u);
        QCOMPARE(c.alpha(), 0x80);
        QCOMPARE(c.red(), 0x11);
        QCOMPARE(c.green(), 0x22);
        QCOMPARE(c.blue(), 0x33);
    }

    void uuidHex()
    {
        const QRegularExpression form("^[0-9a-f]{32}$");
        const QString a = newUuidHex(), b = newUuidHex();
        QVERIFY(form.match(a).hasMatch());
        QVERIFY(form.match(b).hasMatch());
        QVERIFY(a != b);
    }

    // makePath fails on an empty path and succeeds on an existing one or a nested new one. makeDir
    // makes one level only; any existing entry of that name, even a file, counts as success.
    // makePrivatePath gives each level it makes mode 0700.
    void makePathAndDir()
    {
        QTemporaryDir tmp;
        QVERIFY(!makePath(QString()));
        QVERIFY(makePath(tmp.path()));
        QVERIFY(makePath(tmp.path() + "/a/b/c"));
        QVERIFY(QFileInfo(tmp.path() + "/a/b/c").isDir());
        QVERIFY(!makeDir(QString()));
        QVERIFY(!makeDir(tmp.path() + "/x/y")); // one level only
        QVERIFY(makeDir(tmp.path() + "/x"));
        touch(tmp.path() + "/file");
        QVERIFY(makeDir(tmp.path() + "/file")); // something of that name exists
        QVERIFY(makePrivatePath(tmp.path() + "/p/q"));
        QCOMPARE(modeOf(tmp.path() + "/p"), mode_t(0700));
        QCOMPARE(modeOf(tmp.path() + "/p/q"), mode_t(0700));
    }

    // The folder sits under the temporary path and ends with "/". It has mode 0700, belongs to the
    // user, and is the same on each call.
    void tempDirIsPrivate()
    {
        const QString dir = appTempDir();
        QVERIFY(dir.endsWith('/'));
        QVERIFY(dir.startsWith(QDir::tempPath() + "/"));
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(QFileInfo(dir).ownerId(), uint(::getuid()));
        QCOMPARE(appTempDir(), dir);

        // Opened up by accident: closed again.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        // Asking again restores 0700 after the mode was widened.
        QCOMPARE(appTempDir(), dir);
        QCOMPARE(modeOf(dir), mode_t(0700));
    }

    // A link planted at the usual name is not followed. A different folder is used, neither under
    // the link nor in its target, and it stays the same for the rest of the run. Only the link is
    // removed afterwards.
    void tempDirPlantedLinkIsNotUsed()
    {
        const QString usual = QDir::tempPath() + QString("/Corrabec-%1").arg(::getuid());
        QDir(usual).removeRecursively();
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), usual));
        const QString dir = appTempDir();
        QVERIFY(!dir.startsWith(usual + "/"));
        QVERIFY(!dir.startsWith(elsewhere.path()));
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(appTempDir(), dir); // the same fallback for the whole run
        QFile::remove(usual);
    }

    void tempDirWithoutRoom()
    {
        // Nobody, not even root, can make a folder in /proc.
        const QByteArray saved = qgetenv("TMPDIR");
        // QDir::tempPath follows TMPDIR, so "/proc" becomes the temporary path. Since no folder
        // can be made there, appTempDir returns that plain path.
        qputenv("TMPDIR", "/proc");
        const QString plain = QDir::tempPath();
        const QString dir = appTempDir();
        qputenv("TMPDIR", saved);
        QCOMPARE(dir, QString("/proc"));
        QCOMPARE(plain, dir);
    }

    void elideText()
    {
        const QFont font;
        const QFontMetrics metrics(font);
        const QString text = "a fairly long recording name.mp4";
        const int full = metrics.horizontalAdvance(text);
        // One pixel of spare room leaves the text whole. At half the width it ends in an ellipsis
        // and fits the width.
        QCOMPARE(::elideText(font, text, full + 1), text);
        const QString cut = ::elideText(font, text, full / 2);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(cut) <= full / 2);
    }

    void centerWidget_data()
    {
        QTest::addColumn<QSize>("reference");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QPoint>("expected");
        // Centring uses integer halves. (400 - 101) / 2 = 149 and (300 - 51) / 2 = 124. A wider
        // widget gives negatives: (100 - 301) / 2 = -100 and (100 - 200) / 2 = -50.
        QTest::newRow("smaller") << QSize(400, 300) << QSize(101, 51) << QPoint(149, 124);
        QTest::newRow("larger") << QSize(100, 100) << QSize(301, 200) << QPoint(-100, -50);
    }
    void centerWidget()
    {
        QFETCH(QSize, reference);
        QFETCH(QSize, widget);
        QFETCH(QPoint, expected);
        QWidget ref, w;
        ref.setGeometry(QRect(QPoint(30, 40), reference));
        w.resize(widget);
        w.move(5, 6);
        ::centerWidget(&w, nullptr, true);
        QCOMPARE(w.pos(), QPoint(5, 6));
        ::centerWidget(&w, &ref, true);
        QCOMPARE(w.pos(), expected);
        ::centerWidget(&w, &ref, false);
        QCOMPARE(w.pos(), ref.mapToGlobal(expected));
    }

    void fileKinds()
    {
        // Extensions match without regard to case. A drive root counts with or without its slash;
        // a path below it does not.
        QVERIFY(isImageFile("a/B.JPG"));
        QVERIFY(isImageFile("x.tiff"));
        QVERIFY(!isImageFile(""));
        QVERIFY(!isImageFile("x.mp4"));
        QVERIFY(isOfficeFile("r.DocX"));
        QVERIFY(isOfficeFile("t.et"));
        QVERIFY(!isOfficeFile("t.txt"));
        QVERIFY(isDriveRoot("C:"));
        QVERIFY(isDriveRoot("C:/"));
        QVERIFY(!isDriveRoot("C:/a"));
        QVERIFY(hasDriveLetter("C:/a"));
        QVERIFY(!hasDriveLetter("/a"));
        QCOMPARE(levelToNumber(0), 60);
        QCOMPARE(levelToNumber(2), 20);
        QCOMPARE(levelToNumber(7), 40);
        // emptyText is null, not just empty. The timestamp has the form
        // year-month-day-hour-minute-second-milliseconds.
        QVERIFY(emptyText().isNull());
        QCOMPARE(defaultPageRange(), QString("1-3"));
        QVERIFY(
            QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d{3}$").match(timestampText()).hasMatch());
        QVERIFY(textWidthYaHei("abc", 14) > 0);
    }

    // In a fresh process the first call gives 1. The loop uses calls for 3 to 999, so the next
    // call wraps to 0: the counter runs from 0 to 999.
    void counterWraps()
    {
        QCOMPARE(nextCounter(), 1);
        QCOMPARE(nextCounter(), 2);
        for (int i = 3; i < 1000; ++i)
            nextCounter();
        QCOMPARE(nextCounter(), 0);
        QCOMPARE(nextCounter(), 1);
    }

    void pageRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("normalised");
        // Full-width "；" and "，" separate like ";" and ",". Out of this row, 2-3 gives 2 and 3,
        // while 9 exceeds the count of 6 and 3～4 adds no 4. The numbers are sorted and duplicates
        // dropped.
        QTest::newRow("mixed separators") << QString::fromUtf8("5；1,3～4，2-3;9") << 6 << "1,2,3,5";
        QTest::newRow("tilde") << "2~4" << 10 << "2,3,4";
        // A range past the count is clipped to the count. Empty text, or text with no valid page,
        // gives the whole range "1-count".
        QTest::newRow("beyond count") << "8-20" << 10 << "8,9,10";
        QTest::newRow("empty") << "" << 7 << "1-7";
        QTest::newRow("nothing valid") << "x;0;99" << 5 << "1-5";
    }
    void pageRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, normalised);
        // The "~" of the first row is a full-width form: not a range mark.
        QCOMPARE(normalisePageRanges(text, count), normalised);
    }

    void filesAndFolders()
    {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src";
        touch(src + "/a.txt", "aaa");
        touch(src + "/CONFIG/c.txt");
        touch(src + "/sub/CONFIG");
        touch(src + "/sub/deep/d.txt");
        touch(src + "/.hidden");
        // A missing path and a folder both give a size of 0.
        QCOMPARE(fileSize(src + "/a.txt"), qint64(3));
        QCOMPARE(fileSize(src + "/none"), qint64(0));
        QCOMPARE(fileSize(src), qint64(0));

        // Hidden files are copied. An entry named CONFIG is copied at the top level but skipped
        // inside subfolders. copyDirSkippingConfig skips it at the top as well.
        QVERIFY(copyDir(src, tmp.path() + "/all", false));
        QVERIFY(QFileInfo::exists(tmp.path() + "/all/CONFIG/c.txt"));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/all/sub/CONFIG")); // subfolders skip it
        QVERIFY(QFileInfo::exists(tmp.path() + "/all/sub/deep/d.txt"));
        QVERIFY(QFileInfo::exists(tmp.path() + "/all/.hidden"));
        QVERIFY(copyDirSkippingConfig(src, tmp.path() + "/some", false));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/some/CONFIG"));

        touch(tmp.path() + "/t.txt", "old");
        // Without overwrite, an existing target fails. With overwrite, a target written with
        // backslashes is accepted. Copying a file onto itself succeeds, and a missing source
        // fails.
        QVERIFY(!copyFileTo(src + "/a.txt", tmp.path() + "/t.txt", false));
        QVERIFY(copyFileTo(src + "/a.txt", QString(tmp.path() + "/t.txt").replace('/', '\\'), true));
        QCOMPARE(fileSize(tmp.path() + "/t.txt"), qint64(3));
        QVERIFY(copyFileTo(src + "/a.txt", src + "/a.txt", true));
        QVERIFY(!copyFileTo(src + "/none", tmp.path() + "/n", true));

        // A link inside a cleared folder goes, what it points at stays.
        QTemporaryDir outside;
        touch(outside.path() + "/keep");
        QVERIFY(QFile::link(outside.path(), tmp.path() + "/all/link"));
        // Clearing removes the link itself, not what it points at. With true the folder itself
        // goes too. A missing folder counts as success and an empty path fails. With false,
        // subfolders stay and only files are removed.
        QVERIFY(clearDir(tmp.path() + "/all", true));
        QVERIFY(!QFileInfo::exists(tmp.path() + "/all"));
        QVERIFY(QFileInfo::exists(outside.path() + "/keep"));
        QVERIFY(clearDir(tmp.path() + "/nosuch", true));
        QVERIFY(!clearDir(QString(), true));
        QVERIFY(clearDir(tmp.path() + "/some", false));
        QVERIFY(QFileInfo(tmp.path() + "/some/sub/deep").isDir());
        QVERIFY(!QFileInfo::exists(tmp.path() + "/some/sub/deep/d.txt"));

        // The folder stays but is emptied, hidden entries included.
        emptyDir(src);
        QVERIFY(QFileInfo(src).isDir());
        QVERIFY(QDir(src).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void copyCjkNamesToTemp()
    {
        QTemporaryDir tmp;
        const QString plain = tmp.path() + "/clip.mp4";
        const QString cjk = tmp.path() + QString::fromUtf8("/录屏.mp4");
        touch(plain);
        touch(cjk, "video");
        QString target, name, suffix;
        // A plain name is returned unchanged, split into file name and suffix. A CJK name is
        // copied into appTempDir under a braced name with the original suffix; its size shows the
        // content came along.
        copyToTempIfCjk(plain, target, name, suffix);
        QCOMPARE(target, plain);
        QCOMPARE(name, QString("clip.mp4"));
        QCOMPARE(suffix, QString("mp4"));
        copyToTempIfCjk(cjk, target, name, suffix);
        QVERIFY(target.startsWith(appTempDir()));
        QVERIFY(name.startsWith('{') && name.endsWith('}'));
        QCOMPARE(target, appTempDir() + name + ".mp4");
        QCOMPARE(fileSize(target), qint64(5));
    }

    void parentMapFindsThisProcess()
    {
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Maps each process of the given program name to its parent; an unknown name gives an
        // empty map.
        const QMap<int, int> map = processParentMap(self);
        QVERIFY(map.contains(int(::getpid())));
        QCOMPARE(map.value(int(::getpid())), int(::getppid()));
        QVERIFY(processParentMap("no-such-program-name").isEmpty());
    }

    void roundedPixmapClipsCorners()
    {
        // A null pixmap stays null. Otherwise the result takes the requested size, with
        // transparent corners and the source colour kept at the centre.
        QVERIFY(roundedPixmap(QPixmap(), QSize(10, 10), 3).isNull());
        QPixmap red(4, 4);
        red.fill(Qt::red);
        const QImage image = roundedPixmap(red, QSize(40, 20), 8).toImage();
        QCOMPARE(image.size(), QSize(40, 20));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(image.pixelColor(20, 10), QColor(Qt::red));
    }

    void monitorsUnion()
    {
        const QRect monitors[] = {QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)};
        // The union of the first n rectangles. It spans x from 0 to 1920 + 1280 = 3200 and y from
        // -200 to 1080, a height of 1280. A count of 0, or no arguments, gives an empty rectangle.
        QCOMPARE(monitorsUnionRect(2, monitors), QRect(0, -200, 3200, 1280));
        QCOMPARE(monitorsUnionRect(0, monitors), QRect());
        QCOMPARE(monitorsUnionRect(), QRect());
    }

    void elidedLabel()
    {
        QLabel label;
        label.resize(40, 20);
        // The tooltip holds the full text only when the label had to elide it; short text clears
        // the tooltip.
        setElidedLabelText(&label, "a text far wider than forty pixels");
        QCOMPARE(label.toolTip(), QString("a text far wider than forty pixels"));
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        setElidedLabelText(&label, "a");
        QCOMPARE(label.toolTip(), QString());
        QCOMPARE(label.text(), QString("a"));
    }

    // Every error number reads in Chinese, never in the system's English; the
    // ones a disk gives name their cause.
    void systemErrorsInChinese()
    {
        const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        // Error numbers 1 to 133 must each give non-empty text with no Latin letters. An unknown
        // number appears in its text.
        for (int error = 1; error < 134; ++error) {
            const QString text = systemErrorText(error);
            QVERIFY2(!text.isEmpty() && !text.contains(latin), qPrintable(QString::number(error) + ": " + text));
        }
        QCOMPARE(systemErrorText(EROFS), QStringLiteral("只读文件系统"));
        QCOMPARE(systemErrorText(ENOSPC), QStringLiteral("磁盘空间不足"));
        QCOMPARE(systemErrorText(EACCES), QStringLiteral("没有访问权限"));
        QVERIFY(systemErrorText(9999).contains(QStringLiteral("9999")));
    }
};

// Widgets, fonts and pixmaps need a QApplication, which QTEST_MAIN provides.
QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
