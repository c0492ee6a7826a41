// The floating bar on two 1280x800 monitors side by side under openbox: a
// drag docks it at the desktop's outer edges only, and 28 px stay there (as
// the X server has it); docked from code at the seam it takes the real
// pointer's clicks as at an outer edge.
#include "barinput.h"
#include "recording/recfloatwnd.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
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

    // Docking from code (5 s into a full-screen recording) at the right edge
    // of the bar's monitor, the seam's too: 28 px stay on that monitor. At
    // the seam the rest shows on the neighbour, where the real pointer finds
    // the bar's buttons in place; over the 28 px the bar slides out onto its
    // monitor, as at an outer edge. Either way the click on stop lands.
    void dockRightFromCode_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("slidX");
        QTest::addColumn<int>("pointerX"); // where the pointer comes onto the bar
        QTest::addColumn<int>("shownX");
        QTest::newRow("seam, onto the part on the neighbour")
            << QPoint(1280 - 416, 700) << 1280 - 28 << 1280 + 200 << 1280 - 28;
        QTest::newRow("seam, onto the strip") << QPoint(1280 - 416, 700) << 1280 - 28 << 1280 - 10 << 1280 - 416;
        QTest::newRow("outer edge") << QPoint(2560 - 416, 700) << 2560 - 28 << 2560 - 10 << 2560 - 416;
    }
    void dockRightFromCode()
    {
        QFETCH(QPoint, at);
        QFETCH(int, slidX);
        QFETCH(int, pointerX);
        QFETCH(int, shownX);
        QVERIFY(XPointer::moveTo(QPoint(300, 100)));
        recFloatWnd bar;
        bar.move(at);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *slide = bar.findChild<QPropertyAnimation *>();
        QVERIFY(slide);
        bar.dockRightAndHide();
        QCOMPARE(bar.dockState(), int(recFloatWnd::DockedRight));
        QTRY_COMPARE(serverGeometry(bar).topLeft(), QPoint(slidX, at.y()));
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);

        const QPoint onto(pointerX, at.y() + 30);
        QVERIFY(XPointer::moveTo(onto));
        QTRY_VERIFY(bar.underMouse());
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(serverGeometry(bar).topLeft(), QPoint(shownX, at.y()));
        QVERIFY(serverGeometry(bar).contains(onto));

        QSignalSpy stop(&bar, &recFloatWnd::stopRec);
        QWidget *button = bar.findChild<QWidget *>(QStringLiteral("btn_stop"));
        QVERIFY(XPointer::clickAt(button->mapToGlobal(button->rect().center())));
        QTRY_COMPARE(stop.size(), 1);
    }
};

QTEST_MAIN(RecFloatWndMonitorsTest)
#include "tst_recfloatwnd_monitors.moc"
