// The countdown on a real X server, read from the screen over a desktop of
// one colour: without a compositing manager only its picture and its hint
// panel show, the rest of its 300x458 box is the desktop (not black), picture
// after picture; with one that starts, it is translucent and whole again.
// Runs without a window manager and under openbox.

#include "recording/countdowndialog.h"
#include "recording/countdownthread.h"
#include "screenpixels.h"
#include "xwindow.h"

#include <QProcess>
#include <QtTest>

namespace {

const QRgb desktopColour = qRgb(0x3c, 0x78, 0xb4);
const QPoint place(200, 150);

// Points of the dialog (its own coordinates) that it leaves see-through:
// the corners of its box, beside the picture's disc, the margins around the
// hint panel.
const QList<QPoint> seeThrough = {{2, 2},    {297, 2},  {2, 455},   {297, 455}, {150, 10}, {10, 150},
                                  {30, 290}, {10, 380}, {290, 380}, {150, 306}, {150, 452}};
// Points it paints: the disc's middle and edge, the hint panel.
const QList<QPoint> painted = {{150, 150}, {150, 30}, {60, 379}, {240, 379}};

// Empty when the screen shows the see-through points in the desktop's colour
// and the painted ones in another, else the first that does not.
QString lookMiss(CountDownDialog &dialog)
{
    ScreenPixels::Expected expected;
    for (const QPoint &p : seeThrough)
        expected << qMakePair(dialog.mapToGlobal(p), desktopColour);
    QString miss = ScreenPixels::waitFor(expected);
    if (!miss.isEmpty())
        return miss;
    for (const QPoint &p : painted) {
        const QPoint at = dialog.mapToGlobal(p);
        if (!QTest::qWaitFor([at] { return !ScreenPixels::near(ScreenPixels::at(at), desktopColour); }))
            return QStringLiteral("(%1,%2) shows the desktop").arg(at.x()).arg(at.y());
    }
    return QString();
}

} // namespace

class CountDownScreenTest : public QObject
{
    Q_OBJECT

private:
    ScreenPixels::OneColourDesktop desktop;

private slots:
    void initTestCase()
    {
        QVERIFY(!compositingManagerRunning());
        QVERIFY(desktop.start(desktopColour));
    }

    void noBlackBoxWithoutACompositor()
    {
        CountDownDialog dialog;
        // The pictures are stepped here, not by the ticker's clock: it ends,
        // and the ticks it sent meanwhile are taken.
        dialog.tickerThread()->requestStop();
        QVERIFY(dialog.tickerThread()->wait(10000));
        QCoreApplication::sendPostedEvents();
        auto *pictureWidget = dialog.findChild<QWidget *>(QStringLiteral("widgeMain"));
        dialog.move(place);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(dialog.geometry().topLeft(), place);
        QCOMPARE(dialog.size(), QSize(300, 458));
        QCOMPARE(lookMiss(dialog), QString());
        for (const int picture : {1, 35, 70}) {
            const QString path = CountDownDialog::framePath(picture);
            while (!pictureWidget->styleSheet().contains(path) && dialog.isVisible())
                dialog.CloseMe();
            QVERIFY(dialog.isVisible());
            const QString miss = lookMiss(dialog);
            QVERIFY2(miss.isEmpty(), qPrintable(QStringLiteral("picture %1: %2").arg(picture).arg(miss)));
        }

        // A compositing manager starts: translucency shows, the shape goes.
        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.mask().isEmpty(), 10000);
        QCOMPARE(lookMiss(dialog), QString());
        compositor.kill();
        QVERIFY(compositor.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.mask().isEmpty(), 10000);
        QCOMPARE(lookMiss(dialog), QString());
    }
};

QTEST_MAIN(CountDownScreenTest)
#include "tst_countdown_screen.moc"
