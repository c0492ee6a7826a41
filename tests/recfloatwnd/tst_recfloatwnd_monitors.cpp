// The floating bar on two 1280x800 monitors side by side under openbox: it
// docks at the desktop's outer edges and leaves exactly 28 px there (as the X
// server has it), and never docks at the seam between the monitors.
#include "barinput.h"
#include "recording/recfloatwnd.h"
#include "xkeyboard.h"

#include <QScreen>
#include <QtTest>

using namespace BarInput;

namespace {

// Where the X server has the bar (no window manager frame in between).
QRect serverGeometry(recFloatWnd &bar)
{
    return XKeyboard::windowGeometry(QString::number(bar.winId()));
}

} // namespace

class RecFloatWndMonitorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1280, 0, 1280, 800));
        QCOMPARE(qEnvironmentVariable("CORRABEC_WM"), QStringLiteral("openbox"));
    }

    void docking_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<int>("dock");
        QTest::addColumn<int>("slidX");  // after the pointer left
        QTest::addColumn<int>("shownX"); // after it came back
        QTest::newRow("outer left edge") << QPoint(300, 300) << 5 << int(recFloatWnd::DockedLeft) << 28 - 416 << 0;
        QTest::newRow("outer right edge")
            << QPoint(1800, 300) << 2555 << int(recFloatWnd::DockedRight) << 2560 - 28 << 2560 - 416;
        // The seam: the bar stays where it was dragged, on its monitor.
        QTest::newRow("seam, first monitor")
            << QPoint(300, 300) << 1275 << int(recFloatWnd::NotDocked) << 1275 - 200 << 1275 - 200;
        QTest::newRow("seam, second monitor")
            << QPoint(1800, 300) << 1285 << int(recFloatWnd::NotDocked) << 1285 - 200 << 1285 - 200;
    }
    void docking()
    {
        QFETCH(QPoint, start);
        QFETCH(int, pointerX);
        QFETCH(int, dock);
        QFETCH(int, slidX);
        QFETCH(int, shownX);
        recFloatWnd bar;
        bar.move(start);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        dragTo(bar, QPoint(pointerX, 400));
        QCOMPARE(bar.dockState(), dock);
        leave(&bar);
        QTRY_COMPARE(bar.x(), slidX);
        QTRY_COMPARE(serverGeometry(bar), QRect(slidX, 370, 416, 60));
        enter(&bar);
        QTRY_COMPARE(bar.x(), shownX);
        QTRY_COMPARE(serverGeometry(bar), QRect(shownX, 370, 416, 60));
    }

    // Docking from code (5 s after a start) at a right edge: the first
    // monitor's lies at the seam and is kept free.
    void dockRightFromCode_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("dock");
        QTest::addColumn<int>("slidX");
        QTest::newRow("first monitor") << QPoint(1280 - 416, 700) << int(recFloatWnd::NotDocked) << 1280 - 416;
        QTest::newRow("second monitor") << QPoint(2560 - 416, 700) << int(recFloatWnd::DockedRight) << 2560 - 28;
    }
    void dockRightFromCode()
    {
        QFETCH(QPoint, at);
        QFETCH(int, dock);
        QFETCH(int, slidX);
        recFloatWnd bar;
        bar.move(at);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.dockRightAndHide();
        QCOMPARE(bar.dockState(), dock);
        QTRY_COMPARE(serverGeometry(bar).topLeft(), QPoint(slidX, at.y()));
        QTest::qWait(400); // a slide would be over by now
        QCOMPARE(serverGeometry(bar).topLeft(), QPoint(slidX, at.y()));
    }
};

QTEST_MAIN(RecFloatWndMonitorsTest)
#include "tst_recfloatwnd_monitors.moc"
