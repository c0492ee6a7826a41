// The drawing cover on a desktop of two monitors side by side (Xvnc split
// into RandR outputs), run with and without a compositor: each monitor's
// cover shows what lay on that monitor before it opened, and strokes drawn
// on the second monitor land where the pointer went. Without a compositor
// the cover paints a picture of its monitor; with one it is see-through.
#include "runningtool.h"
#include "screenpixels.h"
#include "toolprogram.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

using ScreenPixels::Expected;

namespace {

const QString kCover = QStringLiteral("CorrabecTool 画笔");

// Two colours a monitor: a picture of the wrong monitor, or of the wrong
// part of the right one, differs from the screen somewhere.
const QRgb kColours[2][2] = {{qRgb(230, 190, 40), qRgb(40, 170, 220)}, {qRgb(200, 60, 180), qRgb(90, 210, 90)}};

// Points spread over both halves of each monitor, clear of the cover's hint
// at the top and of the stroke drawn below.
Expected backdropPoints(const QList<QRect> &monitors)
{
    Expected points;
    for (int m = 0; m < monitors.size(); ++m) {
        const QRect r = monitors.at(m);
        for (int fx : {3, 25, 45, 55, 75, 97})
            for (int fy : {15, 40, 95}) {
                const QPoint at(r.left() + r.width() * fx / 100, r.top() + r.height() * fy / 100);
                points.append({at, kColours[m][fx < 50 ? 0 : 1]});
            }
    }
    return points;
}

// The first monitor whose cover's hint (a dark box at the top centre) is not
// on the screen, empty when every one shows: proof that the covers painted.
QString missingHint(const QList<QRect> &monitors)
{
    for (const QRect &r : monitors) {
        const QRgb c = ScreenPixels::at(QPoint(r.center().x(), r.top() + 26));
        if (qRed(c) > 80 || qGreen(c) > 80 || qBlue(c) > 80)
            return QStringLiteral("no hint on the monitor at %1,%2: %3")
                .arg(r.x())
                .arg(r.y())
                .arg(ScreenPixels::text(c));
    }
    return QString();
}

// The pen's red near a point of the desktop.
bool redNear(const QPoint &at)
{
    QScreen *screen = QGuiApplication::screenAt(at);
    return RunningTool::penNear(screen->grabWindow(0).toImage(), at - screen->geometry().topLeft());
}

} // namespace

class TestDrawingMonitors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        for (QScreen *screen : screens)
            m_monitors << screen->geometry();
        QVERIFY2(m_monitors.at(1).left() > m_monitors.at(0).right(), "the second monitor lies right of the first");

        m_window = RunningTool::start();
        QVERIFY(m_window != 0);
    }

    void cleanupTestCase() { QVERIFY(RunningTool::end()); }

    void eachCoverShowsItsOwnMonitor()
    {
        ScreenPixels::Backdrop first(m_monitors.at(0), kColours[0][0], kColours[0][1]);
        ScreenPixels::Backdrop second(m_monitors.at(1), kColours[1][0], kColours[1][1]);
        first.show();
        second.show();
        const Expected backdrop = backdropPoints(m_monitors);
        QString miss = ScreenPixels::waitFor(backdrop);
        QVERIFY2(miss.isEmpty(), qPrintable("before the covers: " + miss));

        QVERIFY(sendToolMessage(m_window, USER_MSG_PAINT, MessageDelivery::SendAndWait));
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed(kCover).size(), 2, 10000);
        QVERIFY2(QTest::qWaitFor([&] { return (miss = missingHint(m_monitors)).isEmpty(); }, 10000), qPrintable(miss));
        miss = ScreenPixels::waitFor(backdrop, 0);
        QVERIFY2(miss.isEmpty(), qPrintable("under the covers: " + miss));

        // A stroke on the second monitor, over that monitor's own picture.
        const QPoint from = m_monitors.at(1).topLeft() + QPoint(300, 500);
        QVERIFY(XPointer::moveTo(from));
        QVERIFY(XPointer::press());
        for (int d = 20; d <= 200; d += 20)
            QVERIFY(XPointer::moveTo(from + QPoint(d, d / 2)));
        QVERIFY(XPointer::release());
        QTRY_VERIFY_WITH_TIMEOUT(redNear(from + QPoint(100, 50)), 10000);
        QVERIFY(!redNear(from + QPoint(100, 200)));
        miss = ScreenPixels::waitFor(backdrop, 0);
        QVERIFY2(miss.isEmpty(), qPrintable("beside the stroke: " + miss));

        QVERIFY(XKeyboard::press("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed(kCover).isEmpty(), 5000);
        // The strokes go with the covers (the monitor below repaints).
        QTRY_VERIFY_WITH_TIMEOUT(!redNear(from + QPoint(100, 50)), 10000);
    }

private:
    QList<QRect> m_monitors;
    quint32 m_window = 0;
};

QTEST_MAIN(TestDrawingMonitors)
#include "tst_drawingmonitors.moc"
