// The region picker under a real X server, driven by real pointer and key
// events (xdotool, XTEST): it stores the dragged rectangle, grown to the
// least region when smaller, in the APP.ini it was given, with the settings
// store's case rules, and Escape stores nothing.
// Its cover shows the desktop dimmed, also without a compositing manager, and
// the selection clear as it will be stored.

#include "screenpixels.h"
#include "store/inidocument.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString programPath()
{
    return qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/Zonegrab");
}

using XPointer::xdotool;

// True once the picker's cover is mapped on the screen.
bool waitForCover(int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (!XKeyboard::visibleWindowsNamed(QStringLiteral("Zonegrab")).isEmpty()) {
            QTest::qWait(300); // the keyboard grab follows the mapping
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The picker's dimming: black at alpha 110 over the colour.
QRgb dimmed(QRgb c)
{
    const auto d = [](int v) { return v * (255 - 110) / 255; };
    return qRgb(d(qRed(c)), d(qGreen(c)), d(qBlue(c)));
}

} // namespace

class ZonegrabTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString ini;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(programPath()));
        ini = dir.filePath(QStringLiteral("APP.ini"));
    }

    void init()
    {
        // Another program's spelling of the group and a key: the picker must
        // rewrite those, not add a second spelling beside them.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Install]\nchannel=merquon\n\n[RecRegion]\nLeft=1\nTOP=2\n");
    }

    void dragStoresTheRectangle_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("stored");
        QTest::newRow("down right") << QPoint(100, 200) << QPoint(400, 500)
                                    << QRect(QPoint(100, 200), QPoint(400, 500));
        QTest::newRow("up left") << QPoint(600, 500) << QPoint(150, 120) << QRect(QPoint(150, 120), QPoint(600, 500));
        QTest::newRow("screen corner") << QPoint(0, 0) << QPoint(1919, 1079) << QRect(0, 0, 1920, 1080);
        // Smaller than the least region (50 a side): grown away from where
        // the drag began, within the screen.
        QTest::newRow("small") << QPoint(100, 200) << QPoint(119, 215) << QRect(100, 200, 50, 50);
        QTest::newRow("small, up left") << QPoint(600, 500) << QPoint(590, 495)
                                        << QRect(QPoint(551, 451), QPoint(600, 500));
        QTest::newRow("narrow only") << QPoint(300, 100) << QPoint(310, 400) << QRect(300, 100, 50, 301);
        QTest::newRow("small, at the screen's corner")
            << QPoint(1912, 1072) << QPoint(1919, 1079) << QRect(QPoint(1870, 1030), QPoint(1919, 1079));
    }
    void dragStoresTheRectangle()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, stored);
        QProcess picker;
        picker.start(programPath(), {ini});
        QVERIFY(picker.waitForStarted());
        QVERIFY(waitForCover());
        const QPoint mid = (from + to) / 2;
        QVERIFY(xdotool({"mousemove",
                         QString::number(from.x()),
                         QString::number(from.y()),
                         "sleep",
                         "0.1",
                         "mousedown",
                         "1",
                         "sleep",
                         "0.1",
                         "mousemove",
                         QString::number(mid.x()),
                         QString::number(mid.y()),
                         "sleep",
                         "0.1",
                         "mousemove",
                         QString::number(to.x()),
                         QString::number(to.y()),
                         "sleep",
                         "0.1",
                         "mouseup",
                         "1"}));
        QVERIFY(picker.waitForFinished(10000));
        QCOMPARE(picker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(picker.exitCode(), 0);

        IniDocument doc;
        QVERIFY(doc.load(ini));
        QCOMPARE(doc.value(QStringLiteral("recRegion"), QStringLiteral("left")), QString::number(stored.left()));
        QCOMPARE(doc.value(QStringLiteral("recRegion"), QStringLiteral("top")), QString::number(stored.top()));
        QCOMPARE(doc.value(QStringLiteral("recRegion"), QStringLiteral("right")), QString::number(stored.right()));
        QCOMPARE(doc.value(QStringLiteral("recRegion"), QStringLiteral("bottom")), QString::number(stored.bottom()));
        QCOMPARE(doc.value(QStringLiteral("Install"), QStringLiteral("channel")), QStringLiteral("merquon"));
        const QByteArray text = contents(ini);
        QVERIFY2(text.contains("[RecRegion]") && !text.contains("[recRegion]"), text.constData());
        QVERIFY2(text.contains("\nLeft=" + QByteArray::number(stored.left()) + "\n"), text.constData());
        QVERIFY2(text.contains("\nTOP=" + QByteArray::number(stored.top()) + "\n"), text.constData());
        QCOMPARE(text.count("eft="), 1);
    }

    void escapeStoresNothing()
    {
        const QByteArray before = contents(ini);
        QProcess picker;
        picker.start(programPath(), {ini});
        QVERIFY(picker.waitForStarted());
        QVERIFY(waitForCover());
        // A drag under way is given up as well.
        QVERIFY(xdotool({"mousemove", "300", "300", "mousedown", "1", "mousemove", "500", "450"}));
        QVERIFY(xdotool({"key", "Escape"}));
        QVERIFY(picker.waitForFinished(10000));
        xdotool({"mouseup", "1"});
        QCOMPARE(picker.exitCode(), 1);
        QCOMPARE(contents(ini), before);
    }

    void clickWithoutDragKeepsPicking()
    {
        const QByteArray before = contents(ini);
        QProcess picker;
        picker.start(programPath(), {ini});
        QVERIFY(picker.waitForStarted());
        QVERIFY(waitForCover());
        QVERIFY(xdotool({"mousemove", "300", "300", "click", "1"}));
        QVERIFY(!picker.waitForFinished(500));
        QCOMPARE(contents(ini), before);
        QVERIFY(xdotool({"key", "Escape"}));
        QVERIFY(picker.waitForFinished(10000));
        QCOMPARE(contents(ini), before);
    }

    void aRectangleItCannotStoreFailsTheRun()
    {
        // The settings file's name taken by a folder: nothing can be stored.
        const QString blocked = QFileInfo(ini).dir().filePath("blocked.ini");
        QVERIFY(QDir().mkpath(blocked));
        QProcess picker;
        picker.start(programPath(), {blocked});
        QVERIFY(picker.waitForStarted());
        QVERIFY(waitForCover());
        QVERIFY(xdotool({"mousemove", "300", "300", "mousedown", "1", "mousemove", "500", "450", "mouseup", "1"}));
        QVERIFY(picker.waitForFinished(10000));
        QCOMPARE(picker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(picker.exitCode(), 3);
        QVERIFY(QFileInfo(blocked).isDir());
    }

    // This display has no compositing manager: a translucent cover would be
    // black. The cover shows the desktop as it was, dimmed, and the
    // selection clear.
    void coverShowsTheDesktopDimmed()
    {
        const QRgb left = qRgb(200, 100, 50);
        const QRgb right = qRgb(60, 160, 220);
        ScreenPixels::Backdrop backdrop(QGuiApplication::primaryScreen()->geometry(), left, right);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        const QString bare = ScreenPixels::waitFor({{{100, 600}, left}, {{1500, 600}, right}});
        QVERIFY2(bare.isEmpty(), qPrintable(bare));

        QProcess picker;
        picker.start(programPath(), {ini});
        QVERIFY(picker.waitForStarted());
        QVERIFY(waitForCover());
        const QString dim = ScreenPixels::waitFor({{{100, 600}, dimmed(left)},
                                                   {{1500, 600}, dimmed(right)},
                                                   {{0, 1079}, dimmed(left)},
                                                   {{1919, 0}, dimmed(right)}});
        QVERIFY2(dim.isEmpty(), qPrintable(dim));

        QVERIFY(xdotool(
            {"mousemove", "300", "300", "mousedown", "1", "mousemove", "800", "500", "mousemove", "1300", "700"}));
        const QString picked = ScreenPixels::waitFor(
            {{{400, 400}, left}, {{1200, 650}, right}, {{100, 900}, dimmed(left)}, {{1500, 900}, dimmed(right)}});
        // Back to a drag smaller than the least region: the clear part is
        // the 50x50 that a release would store.
        QVERIFY(xdotool({"mousemove", "310", "305"}));
        const QString least = ScreenPixels::waitFor(
            {{{345, 345}, left}, {{400, 340}, dimmed(left)}, {{340, 400}, dimmed(left)}, {{400, 400}, dimmed(left)}});
        QVERIFY(xdotool({"key", "Escape"}));
        QVERIFY(picker.waitForFinished(10000));
        xdotool({"mouseup", "1"});
        QVERIFY2(picked.isEmpty(), qPrintable(picked));
        QVERIFY2(least.isEmpty(), qPrintable(least));
    }

    void withoutTheFileArgumentItRefuses()
    {
        QProcess picker;
        picker.start(programPath(), QStringList());
        QVERIFY(picker.waitForFinished(10000));
        QCOMPARE(picker.exitCode(), 2);
    }
};

QTEST_MAIN(ZonegrabTest)
#include "tst_zonegrab.moc"
