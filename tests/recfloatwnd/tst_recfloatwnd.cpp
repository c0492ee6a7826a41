// The floating bar on a real 1920x1080 X screen: looks, buttons, dragging,
// docking and the slide to and from the edge.

#include "barinput.h"
#include "recording/recfloatwnd.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <algorithm>

namespace {

// Returns the style sheet of the child with the given object name; the tests tell the pause and
// play icons, and the shown and slid-away frame, apart by the image file names in these sheets.
QString styleOf(recFloatWnd &bar, const char *name)
{
    return bar.findChild<QWidget *>(QLatin1String(name))->styleSheet();
}

// Collects the hour, minute and second label texts in that order, so one comparison against a
// three-item list checks the whole time display.
QStringList timeTexts(recFloatWnd &bar)
{
    QStringList t;
    for (const char *n : {"label_hour", "label_minute", "label_second"})
        t << bar.findChild<QLabel *>(QLatin1String(n))->text();
    return t;
}

} // namespace

using namespace BarInput;

// Runs widgets on the real screen, so the pixel expectations below (docking at 24 and 1896,
// sliding to 1892) depend on the screen size checked in initTestCase.
class RecFloatWndTest : public QObject
{
    Q_OBJECT

private slots:
    // Fails the run up front unless the primary screen is 1920x1080, the size every coordinate in
    // the rows below is worked out for.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080)); }

    // A new bar is 416x60 with the suspend icon and the volume at 0; each click on btn_rec emits
    // exactly one of pauseRec or resumeRec and swaps the icon, so two clicks return to the
    // recording look.
    void newBarShowsRecordingLookAndTogglesPause()
    {
        recFloatWnd bar;
        QCOMPARE(bar.size(), QSize(416, 60));
        QVERIFY(bar.isRecordingLook());
        QVERIFY(styleOf(bar, "btn_rec").contains("btn_suspend.png"));
        QCOMPARE(bar.volumeSlider()->value(), 0);
        QSignalSpy pause(&bar, &recFloatWnd::pauseRec);
        QSignalSpy resume(&bar, &recFloatWnd::resumeRec);
        QPushButton *rec = bar.findChild<QPushButton *>(QStringLiteral("btn_rec"));

        QTest::mouseClick(rec, Qt::LeftButton);
        QCOMPARE(pause.size(), 1);
        QCOMPARE(resume.size(), 0);
        QVERIFY(!bar.isRecordingLook());
        QVERIFY(styleOf(bar, "btn_rec").contains("btn_play.png"));

        QTest::mouseClick(rec, Qt::LeftButton);
        QCOMPARE(resume.size(), 1);
        QVERIFY(bar.isRecordingLook());
        QVERIFY(styleOf(bar, "btn_rec").contains("btn_suspend.png"));
        QVERIFY(styleOf(bar, "frame").contains("table_recording_toolbar.png"));
    }

    // The lambda is connected in the same thread, so it runs during the stopRec emission; finding
    // "00" there shows the labels are cleared before the signal goes out, not after.
    void stopResetsTheTimeBeforeItSignals()
    {
        recFloatWnd bar;
        bar.setTimeLabels(QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"));
        QCOMPARE(timeTexts(bar), (QStringList{"01", "02", "03"}));
        QStringList seenAtStop;
        connect(&bar, &recFloatWnd::stopRec, [&] { seenAtStop = timeTexts(bar); });
        QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("btn_stop")), Qt::LeftButton);
        QCOMPARE(seenAtStop, (QStringList{"00", "00", "00"}));
    }

    // The paint and show-window buttons each emit their signal once and leave the bar in its
    // recording look.
    void otherButtonsOnlySignal()
    {
        recFloatWnd bar;
        QSignalSpy paint(&bar, &recFloatWnd::showPaint);
        QSignalSpy main(&bar, &recFloatWnd::showMainWnd);
        QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("btn_paint")), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("btn_showwin")), Qt::LeftButton);
        QCOMPARE(paint.size(), 1);
        QCOMPARE(main.size(), 1);
        QVERIFY(bar.isRecordingLook());
    }

    // dragTo presses 200 px from the bar's left and 30 px below its top. Pointer x 24 or less
    // docks left with the bar's left at the pointer, and 1896 or more docks right with the bar's
    // left at 1896 - 416 = 1480. Between those values the bar just follows the grab point, e.g. 25
    // - 200 = -175.
    void draggingDocks_data()
    {
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<int>("dock");
        QTest::addColumn<int>("barLeft");
        QTest::newRow("x 24 docks left") << 24 << int(recFloatWnd::DockedLeft) << 24;
        QTest::newRow("x 25 stays") << 25 << int(recFloatWnd::NotDocked) << 25 - 200;
        QTest::newRow("x 1895 stays") << 1895 << int(recFloatWnd::NotDocked) << 1895 - 200;
        QTest::newRow("x 1896 docks right") << 1896 << int(recFloatWnd::DockedRight) << 1896 - 416;
    }
    void draggingDocks()
    {
        QFETCH(int, pointerX);
        QFETCH(int, dock);
        QFETCH(int, barLeft);
        recFloatWnd bar;
        bar.move(700, 500);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        dragTo(bar, QPoint(pointerX, 600));
        QCOMPARE(bar.dockState(), dock);
        QCOMPARE(bar.x(), barLeft);
        // The bar's top lies 30 px above the pointer because the press was 30 px below the bar's
        // top, whether or not it docked.
        QCOMPARE(bar.y(), 600 - 30);
    }

    // The same drag with the right button leaves the position and dock state untouched, so only
    // the left button moves the bar.
    void rightButtonDoesNotDrag()
    {
        recFloatWnd bar;
        bar.move(700, 500);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        dragTo(bar, QPoint(10, 100), Qt::RightButton);
        QCOMPARE(bar.pos(), QPoint(700, 500));
        QCOMPARE(bar.dockState(), int(recFloatWnd::NotDocked));
    }

    // Two 1920x1080 monitors side by side, and one above the other.
    void holdingScreenOfTwoMonitors_data()
    {
        // The holding monitor is the one the bar counts as on. The docked right rows keep the left
        // monitor even with most of the bar past 1920; slid away, only a 28 px strip (1892..1919)
        // remains there. In the free rows the bar at 1800 has 120 px on the left monitor and 296
        // on the right.
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<int>("side");
        QTest::addColumn<QRect>("holder");
        const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
        // Where the main window puts it 5 s after the start on the left monitor.
        QTest::newRow("docked right on the left monitor")
            << QRect(1919 - 23, 881, 416, 60) << int(recFloatWnd::DockedRight) << left;
        QTest::newRow("slid away right on the left monitor")
            << QRect(1920 - 28, 881, 416, 60) << int(recFloatWnd::DockedRight) << left;
        QTest::newRow("docked right on the right monitor")
            << QRect(3839 - 23, 881, 416, 60) << int(recFloatWnd::DockedRight) << right;
        // 1920 + 28 - 416 = 1532 leaves the bar's rightmost 28 px on the right monitor, so docked
        // left it belongs there.
        QTest::newRow("slid away left on the right monitor")
            << QRect(1920 + 28 - 416, 300, 416, 60) << int(recFloatWnd::DockedLeft) << right;
        QTest::newRow("free, mostly on the right") << QRect(1800, 300, 416, 60) << int(recFloatWnd::NotDocked) << right;
        // A bar touching no screen is expected to report the left monitor, the first in the list.
        QTest::newRow("free, off every screen") << QRect(-900, 300, 416, 60) << int(recFloatWnd::NotDocked) << left;
    }
    // holdingScreen is static and takes the screen list as an argument, so these rows need no
    // window or real monitors.
    void holdingScreenOfTwoMonitors()
    {
        QFETCH(QRect, bar);
        QFETCH(int, side);
        QFETCH(QRect, holder);
        const QVector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
        QCOMPARE(recFloatWnd::holdingScreen(bar, side, screens), holder);
    }

    // Two 1280x800 monitors side by side, a third below the right one.
    void outerEdges_data()
    {
        // An edge is outer when no other monitor lies beyond it at the given height. The two sides
        // of the 1280 seam are not outer. The lower monitor's left side at y 1000 is outer because
        // the left monitor only reaches y 800. NotDocked is never outer.
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("outer");
        const QRect left(0, 0, 1280, 800), right(1280, 0, 1280, 800), below(1280, 800, 1280, 800);
        QTest::newRow("left of the left") << left << int(recFloatWnd::DockedLeft) << 400 << true;
        QTest::newRow("seam, from the left") << left << int(recFloatWnd::DockedRight) << 400 << false;
        QTest::newRow("seam, from the right") << right << int(recFloatWnd::DockedLeft) << 400 << false;
        QTest::newRow("right of the right") << right << int(recFloatWnd::DockedRight) << 400 << true;
        QTest::newRow("left of the lower one") << below << int(recFloatWnd::DockedLeft) << 1000 << true;
        QTest::newRow("not docked") << left << int(recFloatWnd::NotDocked) << 400 << false;
    }
    void outerEdges()
    {
        QFETCH(QRect, screen);
        QFETCH(int, side);
        QFETCH(int, y);
        QFETCH(bool, outer);
        const QVector<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800), QRect(1280, 800, 1280, 800)};
        QCOMPARE(recFloatWnd::isOuterEdge(screen, side, y, screens), outer);
    }

    // onScreen keeps the size and moves the rectangle until it lies wholly on one screen. Here the
    // second screen sits diagonally at (1920, 1080) and is 1020 tall, so its bottom is 2100 and a
    // bar at y 2500 ends at 2100 - 60 = 2040.
    void alwaysWhollyOnAScreen_data()
    {
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<QPoint>("placed");
        // Region mode with an unreadable stored region: right and bottom 0.
        QTest::newRow("from an unreadable region") << QRect(-416, 0, 416, 60) << QPoint(0, 0);
        QTest::newRow("below a region at the bottom") << QRect(1000, 1080, 416, 60) << QPoint(1000, 1020);
        // 1700..2115 has 220 px on the first screen and 196 past 1920, so it goes left to 1920 -
        // 416 = 1504.
        QTest::newRow("across the monitors' seam, mostly left") << QRect(1700, 500, 416, 60) << QPoint(1920 - 416, 500);
        QTest::newRow("below the upper monitor, on none") << QRect(2000, 2500, 416, 60) << QPoint(2000, 2100 - 60);
        QTest::newRow("already on a screen") << QRect(100, 100, 416, 60) << QPoint(100, 100);
    }
    void alwaysWhollyOnAScreen()
    {
        QFETCH(QRect, bar);
        QFETCH(QPoint, placed);
        const QVector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 1080, 1920, 1020)};
        const QRect result = recFloatWnd::onScreen(bar, screens);
        QCOMPARE(result.topLeft(), placed);
        QCOMPARE(result.size(), bar.size());
        bool inside = false;
        for (const QRect &s : screens)
            inside |= s.contains(result);
        QVERIFY(inside);
    }

    // Where the bar goes for a region recording: clear of the region (every
    // picture of it stays bare) and wholly on a monitor, the region's own
    // where it has room, else the nearest; nowhere (a null rectangle, the
    // window then docks it) when no monitor has room.
    void besideRegion_data()
    {
        // edges builds inclusive rectangles, so edges(40, 40, 719, 459) ends at row 459 and the
        // bar just below starts at 460. The bar needs 60 px above or below, or 416 px beside the
        // region, within the monitor. A 1059 bottom leaves 20 px of 1080, too few; 1019 leaves
        // exactly 60.
        QTest::addColumn<QRect>("region");
        QTest::addColumn<QVector<QRect>>("monitors");
        QTest::addColumn<QRect>("placed");
        // Two 1920x1080 monitors side by side, and a third beyond them.
        const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080), third(3840, 0, 1920, 1080);
        const QVector<QRect> two{left, right};
        const auto edges = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
        const auto bar = [](int x, int y) { return QRect(x, y, 416, 60); };
        QTest::newRow("room below") << edges(40, 40, 719, 459) << two << bar(719 - 416, 460);
        QTest::newRow("20 px above the bottom: above") << edges(40, 300, 719, 1059) << two << bar(719 - 416, 300 - 60);
        QTest::newRow("60 px above the bottom: below") << edges(40, 300, 719, 1019) << two << bar(719 - 416, 1020);
        QTest::newRow("the monitor's height: to the right") << edges(40, 0, 719, 1059) << two << bar(720, 1060 - 60);
        QTest::newRow("the height at the right edge: to the left")
            << edges(1200, 0, 1919, 1059) << two << bar(1200 - 416, 1060 - 60);
        QTest::newRow("at the seam: to the left, on the region's monitor")
            << edges(1000, 0, 1919, 1079) << two << bar(1000 - 416, 1080 - 60);
        QTest::newRow("on the right monitor, 10 px above its bottom")
            << edges(2000, 500, 2999, 1069) << two << bar(2999 - 416, 500 - 60);
        // edges(0, 0, 0, 0) is a 1x1 rectangle at the origin, so the bar fits right below it at y
        // 1.
        QTest::newRow("a stored region that cannot be read") << edges(0, 0, 0, 0) << two << bar(0, 1);
        // No room on the region's monitor: the nearest place on another.
        QTest::newRow("the whole left monitor: on the right one")
            << edges(0, 0, 1919, 1079) << two << bar(1920, 1080 - 60);
        // The 1280x800 region keeps 20 px left, 19 right, 30 above and 29 below, none enough, so
        // the bar goes to monitor 1's bottom-right corner at (864, 740).
        QTest::newRow("monitor 2 of two 1280x800, none of its edges free: monitor 1")
            << edges(1300, 30, 2540, 770) << QVector<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)}
            << bar(1280 - 416, 800 - 60);
        QTest::newRow("the middle of three: the nearer neighbour, on the right")
            << edges(1920, 0, 3839, 1079) << QVector<QRect>{left, right, third} << bar(3840, 1080 - 60);
        QTest::newRow("across two of three: the third")
            << edges(0, 0, 3839, 1079) << QVector<QRect>{left, right, third} << bar(3840, 1080 - 60);
        // No monitor with room.
        QTest::newRow("the only monitor, whole") << edges(0, 0, 1919, 1079) << QVector<QRect>{left} << QRect();
        // 50 and 49 px beside are under 416, and 40 and 39 px above and below are under 60, so
        // there is no room anywhere.
        QTest::newRow("1920x1080 but 50 px beside and 40 above and below")
            << edges(50, 40, 1870, 1040) << QVector<QRect>{left} << QRect();
        QTest::newRow("both monitors, whole") << edges(0, 0, 3839, 1079) << two << QRect();
    }
    // Besides the exact place, every non-null result must miss the region and lie wholly inside
    // one monitor; a null result means the window docks the bar instead.
    void besideRegion()
    {
        QFETCH(QRect, region);
        QFETCH(QVector<QRect>, monitors);
        QFETCH(QRect, placed);
        const QRect bar = recFloatWnd::besideRegion(QSize(416, 60), region, monitors);
        QCOMPARE(bar, placed);
        if (bar.isNull())
            return;
        QVERIFY(!bar.intersects(region));
        QVERIFY(std::any_of(monitors.begin(), monitors.end(), [&bar](const QRect &m) { return m.contains(bar); }));
    }

    // From 1504, flush with the right edge, dockRightAndHide slides the bar to 1892 = 1920 - 28,
    // leaving a 28 px strip and the _hide frame. Enter brings it back to 1504 with the normal
    // frame, and leave slides it out again. QTRY waits out each animation.
    void dockedRightSlidesAwayAndBack()
    {
        recFloatWnd bar;
        bar.move(1504, 800);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.dockRightAndHide();
        QCOMPARE(bar.dockState(), int(recFloatWnd::DockedRight));
        QTRY_COMPARE(bar.x(), 1892);
        QCOMPARE(bar.y(), 800);
        QVERIFY(styleOf(bar, "frame").contains("table_recording_toolbar_hide.png"));

        enter(&bar);
        QTRY_COMPARE(bar.x(), 1504);
        QVERIFY(styleOf(bar, "frame").contains("table_recording_toolbar.png"));
        QVERIFY(!styleOf(bar, "frame").contains("_hide"));

        leave(&bar);
        QTRY_COMPARE(bar.x(), 1892);
    }

    // Dragged to x 5 it docks left. Slid away it keeps its rightmost 28 px at 28 - 416 = -388, and
    // on enter it returns flush to x 0, not to where it was dragged.
    void dockedLeftKeepsItsRightmostStrip()
    {
        recFloatWnd bar;
        bar.move(300, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        dragTo(bar, QPoint(5, 330));
        QCOMPARE(bar.dockState(), int(recFloatWnd::DockedLeft));
        leave(&bar);
        QTRY_COMPARE(bar.x(), 28 - 416);
        enter(&bar);
        QTRY_COMPARE(bar.x(), 0);
    }

    // Events during a running slide are ignored, not queued: after enter, leave and enter
    // mid-slide the bar still ends at 1892 and is still there 400 ms later.
    void aSlideIsNeverCutShort()
    {
        recFloatWnd bar;
        bar.move(1504, 800);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.dockRightAndHide();
        // Entering and leaving while the slide runs changes nothing.
        enter(&bar);
        leave(&bar);
        enter(&bar);
        QTRY_COMPARE(bar.x(), 1892);
        QTest::qWait(400);
        QCOMPARE(bar.x(), 1892);
    }

    // Undocked, a leave neither moves the bar nor switches to the _hide frame; the frame check
    // fails on the _hide image because its name lacks the plain "table_recording_toolbar.png"
    // substring.
    void undockedBarIgnoresEnterAndLeave()
    {
        recFloatWnd bar;
        bar.move(600, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        leave(&bar);
        QTest::qWait(350);
        QCOMPARE(bar.pos(), QPoint(600, 400));
        QVERIFY(styleOf(bar, "frame").contains("table_recording_toolbar.png"));
    }
};

QTEST_MAIN(RecFloatWndTest)
#include "tst_recfloatwnd.moc"
