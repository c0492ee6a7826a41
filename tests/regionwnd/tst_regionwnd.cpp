/*
 * Tests regionWnd, the frame laid over the screen region to record, against the recRegion keys of
 * the settings file. Pure static helpers are checked first: zone lookup, the conversion between a
 * stored pixel rectangle and frame geometry at a pixel ratio, and the growing of small regions
 * across monitors. Real frames are then built, fed synthetic mouse events through Pointer, and
 * checked for geometry, size read-out and the keys written on release. Each frame loads the stored
 * keys when it is constructed, so every such test writes the keys before building it. Tests whose
 * figures hold only at some pixel ratios skip themselves on other screens.
 */
#include "recording/regionwnd.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Returns the raw key texts in left, top, right, bottom order, so a test can compare keys that do
// not parse as numbers, such as "x" or "".
QStringList storedRegion()
{
    return {readIni(QStringLiteral("recRegion/left")), readIni(QStringLiteral("recRegion/top")),
            readIni(QStringLiteral("recRegion/right")), readIni(QStringLiteral("recRegion/bottom"))};
}

// Expects four items in left, top, right, bottom order and writes them as given, with no check, so
// refused values can be planted.
void storeRegion(const QStringList &v)
{
    writeIni(QStringLiteral("recRegion"), QStringLiteral("left"), v.at(0));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("top"), v.at(1));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("right"), v.at(2));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("bottom"), v.at(3));
}

// A pointer gesture in global coordinates, as the window system reports it.
struct Pointer
{
    // Receives every event; global is kept between calls, so successive moveBy steps add up to one
    // gesture.
    QWidget *w;
    QPoint global;
    // Left by default; rightClickStoresToo passes the right button as the third aggregate member.
    Qt::MouseButton button = Qt::LeftButton;

    // The local position is mapped from the global one when each event is sent, so after the frame
    // has moved or resized the local point shifts while the global path stays fixed, as with a
    // real pointer. sendEvent delivers synchronously, so geometry can be checked right after.
    void send(QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void press(const QPoint &local)
    {
        global = w->mapToGlobal(local);
        send(QEvent::MouseButtonPress, button, button);
    }
    // The event's own button is NoButton while the pressed button stays in the held set, which
    // makes it a drag and not a hover.
    void moveBy(const QPoint &d)
    {
        global += d;
        send(QEvent::MouseMove, Qt::NoButton, button);
    }
    void hover(const QPoint &local)
    {
        global = w->mapToGlobal(local);
        // Nothing held: only the cursor shape should react.
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    }
    void release() { send(QEvent::MouseButtonRelease, button, Qt::NoButton); }
};

// The size read-out label, named "label"; its text has the form width✶height, e.g. "400✶300".
QString readout(regionWnd &frame)
{
    return frame.findChild<QLabel *>(QStringLiteral("label"))->text();
}

} // namespace

class RegionWndTest : public QObject
{
    Q_OBJECT

private slots:
    // Zone codes read as row then column: the tens digit is 1 top, 2 middle, 3 bottom, and the
    // units digit is 1 left, 2 middle, 3 right, so 31 is the bottom-left corner and 22 the inside.
    void zones_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("zone");
        // Frame 400x300: edges are x < 10, x >= 391, y < 10, y >= 291.
        QTest::newRow("top left") << QPoint(0, 0) << 11;
        QTest::newRow("top left inner") << QPoint(9, 9) << 11;
        QTest::newRow("top") << QPoint(200, 9) << 12;
        QTest::newRow("top right") << QPoint(391, 0) << 13;
        QTest::newRow("left") << QPoint(9, 150) << 21;
        QTest::newRow("middle from left") << QPoint(10, 150) << 22;
        QTest::newRow("middle to right") << QPoint(390, 290) << 22;
        QTest::newRow("right") << QPoint(391, 150) << 23;
        QTest::newRow("bottom left") << QPoint(5, 299) << 31;
        QTest::newRow("bottom") << QPoint(200, 291) << 32;
        QTest::newRow("bottom right") << QPoint(399, 299) << 33;
    }
    void zones()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, zone);
        QCOMPARE(regionWnd::zoneAt(pos, QSize(400, 300)), zone);
    }

    // Right and bottom are inclusive: 100..499 is 400 pixels. The frame
    // gives back the numbers it was placed from, so load and release cycles
    // never shrink or move the rectangle.
    void frameAroundStoredRectangle_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<int>>("back");
        // 100..499 by 100..399 is 400x300 pixels. At ratio 1 the frame adds four logical pixels of
        // border on each side: 100-4=96 and 400+8=408. At ratio 2 the pixels halve first: 50-4=46,
        // 200+8=208, 150+8=158.
        const QList<int> r{100, 100, 499, 399};
        // clang-format off
        QTest::newRow("ratio 1") << r << 1.0 << true << QRect(96, 96, 408, 308) << r;
        QTest::newRow("ratio 2") << r << 2.0 << true << QRect(46, 46, 208, 158) << r;
        // 401x301 pixels, so the frame is 409x309.
        QTest::newRow("ratio 1, edges 500 and 400 inclusive")
            << QList<int>{100, 100, 500, 400} << 1.0 << true << QRect(96, 96, 409, 309) << QList<int>{100, 100, 500, 400};
        // An odd width at ratio 2 has no whole logical size; the frame takes
        // the pixel pair that starts it.
        QTest::newRow("ratio 2, odd width")
            << QList<int>{100, 100, 500, 400} << 2.0 << true << QRect(46, 46, 208, 158) << r;
        // The least region is 50 pixels a side: right - left = 49.
        QTest::newRow("49 wide refused") << QList<int>{100, 100, 148, 400} << 1.0 << false << QRect() << QList<int>{};
        // The 50-pixel least size is checked in pixels, before the ratio is applied.
        QTest::newRow("49 wide refused at ratio 2")
            << QList<int>{100, 100, 148, 400} << 2.0 << false << QRect() << QList<int>{};
        // 149-100+1 = 50 pixels wide, so the frame is 50+8 = 58.
        QTest::newRow("50 wide placed")
            << QList<int>{100, 100, 149, 400} << 1.0 << true << QRect(96, 96, 58, 309) << QList<int>{100, 100, 149, 400};
        // 50 pixels at ratio 2 is 25 logical, plus 8 gives 33; 300 pixels high gives 150+8 = 158.
        QTest::newRow("50 wide placed at ratio 2")
            << QList<int>{100, 100, 149, 399} << 2.0 << true << QRect(46, 46, 33, 158) << QList<int>{100, 100, 149, 399};
        QTest::newRow("49 high refused") << QList<int>{100, 100, 500, 148} << 1.0 << false << QRect() << QList<int>{};
        QTest::newRow("50 high placed")
            << QList<int>{100, 100, 499, 149} << 1.0 << true << QRect(96, 96, 408, 58) << QList<int>{100, 100, 499, 149};
        // Any negative edge is refused, even where the width would pass, as in the next row (291
        // pixels wide).
        QTest::newRow("negative left refused") << QList<int>{-1, 100, 500, 400} << 1.0 << false << QRect() << QList<int>{};
        QTest::newRow("negative right refused")
            << QList<int>{-300, 100, -10, 400} << 1.0 << false << QRect() << QList<int>{};
        // The border hangs off the screen at -4; 1920+8 = 1928 wide.
        QTest::newRow("origin")
            << QList<int>{0, 0, 1919, 1079} << 1.0 << true << QRect(-4, -4, 1928, 1088) << QList<int>{0, 0, 1919, 1079};
        // 3840 pixels at ratio 2 is 1920 logical, so the frame matches the ratio-1 row.
        QTest::newRow("origin at ratio 2")
            << QList<int>{0, 0, 3839, 2159} << 2.0 << true << QRect(-4, -4, 1928, 1088) << QList<int>{0, 0, 3839, 2159};
        // clang-format on
    }
    void frameAroundStoredRectangle()
    {
        QFETCH(QList<int>, stored);
        QFETCH(double, ratio);
        QFETCH(bool, placed);
        QFETCH(QRect, frame);
        QFETCH(QList<int>, back);
        regionWnd::Region region{stored[0], stored[1], stored[2], stored[3]};
        QRect got;
        QCOMPARE(regionWnd::frameForRegion(region, ratio, &got), placed);
        if (placed) {
            QCOMPARE(got, frame);
            // regionForFrame is the inverse; in the odd-width row it gives 499/399 back, not the
            // stored 500/400.
            const regionWnd::Region released = regionWnd::regionForFrame(got, ratio);
            QCOMPARE((QList<int>{released.left, released.top, released.right, released.bottom}), back);
            // Placed again from what it released, the frame stays where it is.
            if (back == stored) {
                QRect again;
                QVERIFY(regionWnd::frameForRegion(released, ratio, &again));
                QCOMPARE(again, frame);
            }
        }
    }

    // Loaded and clicked without a move, the frame stores what it loaded, at
    // whatever ratio this run's screen has (the suite runs at 1, 1.5 and 2).
    void unmovedFrameStoresTheSameNumbers_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("plain") << QStringList{"100", "100", "499", "399"};
        QTest::newRow("odd width") << QStringList{"100", "100", "500", "400"};
        QTest::newRow("odd") << QStringList{"101", "77", "1333", "999"};
        QTest::newRow("small") << QStringList{"7", "9", "58", "60"};
        QTest::newRow("full hd") << QStringList{"0", "0", "1919", "1079"};
    }
    void unmovedFrameStoresTheSameNumbers()
    {
        QFETCH(QStringList, stored);
        storeRegion(stored);
        regionWnd frame;
        frame.show();
        Pointer p{&frame, {}};
        // Three presses and releases without a move; comparing after each one catches a drift that
        // would build up over cycles.
        for (int click = 0; click < 3; ++click) {
            p.press(QPoint(frame.width() / 2, frame.height() / 2));
            p.release();
            QCOMPARE(storedRegion(), stored);
        }
        // Hiding and loading again does not move it either.
        frame.hide();
        frame.loadRegion();
        frame.show();
        // A click in the top-left corner zone also stores, and must store the same numbers.
        p.press(QPoint(2, 2));
        p.release();
        QCOMPARE(storedRegion(), stored);
    }

    void loadPlacesTheFrameAndReadout()
    {
        // A fractional ratio has no whole logical frame for these pixel figures, so the test only
        // runs at 1 or 2.
        const double ratio = regionWnd::firstScreenPixelRatio();
        if (ratio != 1.0 && ratio != 2.0)
            QSKIP("geometry figures are for ratios 1 and 2");
        const QRect placed = ratio == 1.0 ? QRect(96, 96, 408, 308) : QRect(46, 46, 208, 158);
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        QCOMPARE(frame.geometry(), placed);
        QCOMPARE(readout(frame), QStringLiteral("400✶300"));

        // A refused rectangle leaves frame, read-out and keys as they were.
        for (const QStringList &refused : {QStringList{"-1", "100", "500", "400"}, QStringList{"", "x", "", ""},
                                           QStringList{"100", "100", "", "400"}}) {
            storeRegion(refused);
            frame.loadRegion();
            QCOMPARE(frame.geometry(), placed);
            QCOMPARE(readout(frame), QStringLiteral("400✶300"));
            QCOMPARE(storedRegion(), refused);
        }

        // The least region is placed: 50 pixels.
        storeRegion({"100", "100", "149", "400"});
        frame.loadRegion();
        // 149-100+1 = 50 wide and 400-100+1 = 301 high.
        QCOMPARE(readout(frame), QStringLiteral("50✶301"));
    }

    // A region smaller than the least one (an older version's, or one
    // written by hand) is grown to it away from its top-left corner, within
    // the monitor that holds that corner, as the region picker grows a small
    // drag; anything else comes back unchanged.
    void leastRegion_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("grown");
        // Grown rows keep the top-left corner and extend right and down to 50 pixels a side.
        const QRect r(100, 200, 20, 20);
        QTest::newRow("20x20") << r << QRect(100, 200, 50, 50);
        QTest::newRow("narrow only") << QRect(100, 200, 10, 300) << QRect(100, 200, 50, 300);
        QTest::newRow("one pixel") << QRect(100, 200, 1, 1) << QRect(100, 200, 50, 50);
        // Growing from 1270 would end past 1279, the first monitor's last column, so the region is
        // shifted back: right 1279, left 1230; likewise bottom 799, top 750.
        QTest::newRow("at the first monitor's edge")
            << QRect(1270, 790, 8, 8) << QRect(QPoint(1230, 750), QPoint(1279, 799));
        QTest::newRow("on the second monitor") << QRect(1280, 0, 20, 20) << QRect(1280, 0, 50, 50);
        QTest::newRow("at the second monitor's corner")
            << QRect(2550, 790, 5, 5) << QRect(QPoint(2510, 750), QPoint(2559, 799));
        QTest::newRow("least already") << QRect(100, 200, 50, 50) << QRect(100, 200, 50, 50);
        QTest::newRow("large") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 800);
        // Regions with a negative edge or a right edge left of the left one are returned
        // unchanged.
        QTest::newRow("negative: left as it is") << QRect(-30, 200, 20, 20) << QRect(-30, 200, 20, 20);
        QTest::newRow("inverted: left as it is")
            << QRect(QPoint(120, 200), QPoint(100, 219)) << QRect(QPoint(120, 200), QPoint(100, 219));
    }
    void leastRegion()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, grown);
        // Two 1280x800 monitors side by side; x 1280 starts the second one.
        const QVector<QRect> monitors{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)};
        const regionWnd::Region got = regionWnd::leastRegionFor(
            regionWnd::Region{stored.left(), stored.top(), stored.right(), stored.bottom()}, monitors);
        QCOMPARE(QRect(QPoint(got.left, got.top), QPoint(got.right, got.bottom)), grown);
    }

    // Loaded, a small stored region is stored grown, so the recording takes
    // what the frame shows.
    void loadGrowsASmallRegionAndStoresIt()
    {
        // 20 wide by 10 high; loading grows both sides to 50 and writes the grown keys back.
        storeRegion({"100", "100", "119", "109"});
        regionWnd frame;
        QCOMPARE(storedRegion(), (QStringList{"100", "100", "149", "149"}));
        QCOMPARE(readout(frame), QStringLiteral("50✶50"));
        QRect framed;
        // The frame is placed from the grown region at this screen's ratio, not from the stored
        // small one.
        QVERIFY(regionWnd::frameForRegion(regionWnd::Region{100, 100, 149, 149}, regionWnd::firstScreenPixelRatio(),
                                          &framed));
        QCOMPARE(frame.geometry(), framed);
    }

    // A frame moved, released and loaded again comes back where it was left,
    // however often: nothing creeps.
    void movedFrameComesBackWhereItWasLeft()
    {
        const double ratio = regionWnd::firstScreenPixelRatio();
        if (ratio != 1.0 && ratio != 2.0)
            QSKIP("a fractional ratio has logical sizes with no whole pixel count");
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        frame.show();
        Pointer p{&frame, {}};
        // A move of (13, 7) from the middle, then the right edge dragged 5 pixels left, leave a
        // frame that is neither at its loaded place nor its loaded size.
        p.press(QPoint(frame.width() / 2, frame.height() / 2));
        p.moveBy(QPoint(13, 7));
        p.release();
        p.press(QPoint(frame.width() - 2, frame.height() / 2));
        p.moveBy(QPoint(-5, 0));
        p.release();
        const QRect left = frame.geometry();
        const QStringList stored = storedRegion();
        // Each cycle builds a fresh frame from the keys alone; it must land on the geometry left
        // behind, and a click on its left edge must store the same keys again.
        for (int cycle = 0; cycle < 3; ++cycle) {
            regionWnd again;
            QCOMPARE(again.geometry(), left);
            again.show();
            Pointer q{&again, {}};
            q.press(QPoint(3, again.height() / 2));
            q.release();
            QCOMPARE(storedRegion(), stored);
        }
    }

    void dragging_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("travel");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("readout");
        QTest::addColumn<QStringList>("stored");
        // Frame (96, 96, 408, 308) around 100,100 - 499,399. The read-out
        // is the rectangle inside the edge, the one the release stores.
        QTest::newRow("middle moves") << QPoint(200, 200) << QPoint(30, 20) << QRect(126, 116, 408, 308) << "400✶300"
                                      << QStringList{"130", "120", "529", "419"};
        // A corner drag moves the top and left edges by (-20, -10) and grows the frame by the same
        // amounts; right and bottom stay put.
        QTest::newRow("top left corner") << QPoint(5, 5) << QPoint(-20, -10) << QRect(76, 86, 428, 318) << "420✶310"
                                         << QStringList{"80", "90", "499", "399"};
        QTest::newRow("right edge") << QPoint(405, 150) << QPoint(50, 0) << QRect(96, 96, 458, 308) << "450✶300"
                                    << QStringList{"100", "100", "549", "399"};
        // y = 306 lies in the bottom band of a 308-high frame; the sideways 7 is ignored and
        // height shrinks by 8.
        QTest::newRow("bottom edge") << QPoint(200, 306) << QPoint(7, -8) << QRect(96, 96, 408, 300) << "400✶292"
                                     << QStringList{"100", "100", "499", "391"};
        // Dragging the bottom-left corner by (10, 10) moves the left edge in, making it 10
        // narrower, and the bottom edge out, making it 10 taller.
        QTest::newRow("bottom left corner") << QPoint(3, 305) << QPoint(10, 10) << QRect(106, 96, 398, 318) << "390✶310"
                                            << QStringList{"110", "100", "499", "409"};
    }
    void dragging()
    {
        if (regionWnd::firstScreenPixelRatio() != 1.0)
            QSKIP("geometry figures are for ratio 1");
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, travel);
        QFETCH(QRect, geometry);
        QFETCH(QString, readout);
        QFETCH(QStringList, stored);
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        frame.show();
        Pointer p{&frame, {}};
        p.press(pressAt);
        // In two steps: each move adds only the new travel.
        p.moveBy(travel / 2);
        p.moveBy(travel - travel / 2);
        QCOMPARE(frame.geometry(), geometry);
        QCOMPARE(::readout(frame), readout);
        p.release();
        QCOMPARE(storedRegion(), stored);
    }

    // The frame never gets smaller than the frame around the least region,
    // and at a whole ratio stores no smaller region.
    void resizeKeepsTheMinimumSize()
    {
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        frame.show();
        Pointer p{&frame, {}};
        // A drag far up and left from the bottom-right corner; the frame stops at the least size
        // instead of collapsing.
        p.press(QPoint(frame.width() - 2, frame.height() - 2));
        p.moveBy(QPoint(-1000, -1000));
        const double ratio = regionWnd::firstScreenPixelRatio();
        QCOMPARE(frame.size(), regionWnd::leastFrameSize(ratio));
        p.release();
        // Only at a whole ratio does the least frame convert back to exactly 50 pixels, i.e.
        // 100..149.
        if (ratio == 1.0 || ratio == 2.0)
            QCOMPARE(storedRegion(), (QStringList{"100", "100", "149", "149"}));
    }

    void lockedFrameDoesNotMoveButStillStores()
    {
        if (regionWnd::firstScreenPixelRatio() != 1.0)
            QSKIP("geometry figures are for ratio 1");
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        frame.show();
        // The move handle is shown only while unlocked.
        QLabel *handle = frame.findChild<QLabel *>(QStringLiteral("label_move"));
        QVERIFY(handle->isVisible());
        QTest::mouseClick(frame.findChild<QPushButton *>(QStringLiteral("btn_lock")), Qt::LeftButton);
        QVERIFY(frame.isLocked());
        QVERIFY(!handle->isVisible());

        Pointer p{&frame, {}};
        // Locked, the edge and corner zones still set the resize cursors.
        p.hover(QPoint(2, 150));
        QCOMPARE(frame.cursor().shape(), Qt::SizeHorCursor);
        p.hover(QPoint(2, 2));
        QCOMPARE(frame.cursor().shape(), Qt::SizeFDiagCursor);

        // Zeroed keys make the release's write visible: the locked frame does not move under the
        // drag, yet the release stores its unchanged region again.
        storeRegion({"0", "0", "0", "0"});
        p.press(QPoint(200, 200));
        p.moveBy(QPoint(40, 40));
        QCOMPARE(frame.geometry(), QRect(96, 96, 408, 308));
        p.release();
        QCOMPARE(storedRegion(), (QStringList{"100", "100", "499", "399"}));

        QTest::mouseClick(frame.findChild<QPushButton *>(QStringLiteral("btn_lock")), Qt::LeftButton);
        QVERIFY(!frame.isLocked());
        QVERIFY(handle->isVisible());
    }

    void rightClickStoresToo()
    {
        storeRegion({"100", "100", "499", "399"});
        regionWnd frame;
        frame.show();
        // Keys are overwritten after loading; the release stores the original numbers, so the
        // right-button drag stored the frame without moving it.
        storeRegion({"1", "2", "3", "4"});
        Pointer p{&frame, {}, Qt::RightButton};
        p.press(QPoint(200, 200));
        p.moveBy(QPoint(50, 50));
        p.release();
        QCOMPARE(storedRegion(), (QStringList{"100", "100", "499", "399"}));
    }

    void recordingLookShowsOnlyTheEdge()
    {
        regionWnd frame;
        frame.show();
        // The tool strip is the child named "widget"; the first QTimer child is taken as the
        // dashed-edge timer.
        QWidget *tools = frame.findChild<QWidget *>(QStringLiteral("widget"));
        QTimer *dash = frame.findChild<QTimer *>();
        QVERIFY(dash);
        frame.setRecording(true);
        QVERIFY(!tools->isVisible());
        QVERIFY(dash->isActive());
        // While recording the edge animates every 200 ms; leaving recording stops the timer and
        // shows the tools again.
        QCOMPARE(dash->interval(), 200);
        frame.setRecording(false);
        QVERIFY(tools->isVisible());
        QVERIFY(!dash->isActive());
    }

    void buttons()
    {
        regionWnd frame;
        frame.show();
        QSignalSpy start(&frame, &regionWnd::startRecordSignal);
        // The record button emits startRecordSignal once; the close button hides the frame and
        // emits nothing more.
        QTest::mouseClick(frame.findChild<QPushButton *>(QStringLiteral("btn_rec")), Qt::LeftButton);
        QCOMPARE(start.size(), 1);
        QTest::mouseClick(frame.findChild<QPushButton *>(QStringLiteral("btn_close")), Qt::LeftButton);
        QVERIFY(!frame.isVisible());
        QCOMPARE(start.size(), 1);
    }
};

QTEST_MAIN(RegionWndTest)
#include "tst_regionwnd.moc"
