// On a real X server, read from the screen: without a compositing manager the
// region frame leaves the inside of the region showing the desktop (its
// translucent inside would show black, on the screen and in every picture of
// the region), keeping its red edge outside the region and, while idle, what
// its tool row and move handle paint (not their see-through parts); in its
// recording look only the edge, and a recording of the region holds only the
// desktop although an input-only window lies over the edge band inside it.
// It follows a compositing manager that starts and stops. The display starts
// without one.

#include "recording/regionwnd.h"
#include "screenpixels.h"
#include "store/settingsstore.h"
#include "xwindow.h"

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QtTest>

namespace {

const QRgb desktopColour = qRgb(0x3c, 0x78, 0xb4);
const QRgb red = qRgb(255, 0, 0);
// Stored rectangle (inclusive edges): the frame lies 4 px around it.
const QRect region(QPoint(100, 100), QPoint(699, 499));

} // namespace

class RegionWndShapeTest : public QObject
{
    Q_OBJECT

private:
    ScreenPixels::OneColourDesktop desktop;

    // Points inside the region away from the tool row and the move handle,
    // its corners included, and where the tools are.
    static ScreenPixels::Expected insideShowsDesktop()
    {
        return {{region.topLeft(), desktopColour},
                {region.bottomLeft(), desktopColour},
                {region.bottomRight(), desktopColour},
                {region.center() + QPoint(-150, 80), desktopColour},
                {QPoint(region.left() + 20, region.center().y()), desktopColour}};
    }

    static QPoint centreOf(regionWnd &frame, const char *name)
    {
        auto *part = frame.findChild<QWidget *>(name);
        return part->mapToGlobal(part->rect().center());
    }

    // A point of a part of the frame, in the part's own coordinates.
    static QPoint pointOf(regionWnd &frame, const char *name, const QPoint &local)
    {
        return frame.findChild<QWidget *>(name)->mapToGlobal(local);
    }

    // Empty when the screen shows the frame's look, else what it misses: the
    // region's inside is the desktop's, the corners of the edge are red, the
    // tools show while idle and leave the desktop in their place while
    // recording.
    static QString lookMiss(regionWnd &frame, bool recording)
    {
        const QRect g = frame.geometry();
        ScreenPixels::Expected expected = insideShowsDesktop();
        expected << qMakePair(g.topLeft() + QPoint(1, 6), red) << qMakePair(g.bottomRight() - QPoint(6, 1), red);
        for (const char *tool : {"widget_rect", "label_move"})
            if (recording)
                expected << qMakePair(centreOf(frame, tool), desktopColour);
        // The tools' see-through parts: the strips above and below the tool
        // row's panel, the move handle's corners.
        expected << qMakePair(pointOf(frame, "widget_rect", QPoint(20, 6)), desktopColour)
                 << qMakePair(pointOf(frame, "widget_rect", QPoint(20, 47)), desktopColour)
                 << qMakePair(pointOf(frame, "label_move", QPoint(2, 2)), desktopColour)
                 << qMakePair(pointOf(frame, "label_move", QPoint(35, 35)), desktopColour);
        QString miss = ScreenPixels::waitFor(expected);
        for (const char *tool : {"widget_rect", "label_move"}) {
            const QPoint at = centreOf(frame, tool);
            if (miss.isEmpty() && !recording
                && !QTest::qWaitFor([at] { return !ScreenPixels::near(ScreenPixels::at(at), desktopColour); }))
                miss = QStringLiteral("%1 does not show").arg(tool);
        }
        if (miss.isEmpty())
            return miss;
        return (recording ? QStringLiteral("recording look: ") : QStringLiteral("idle look: ")) + miss;
    }

    // Empty when the first picture of a recording of the region by the real
    // engine is the desktop's colour in every pixel, else the first that is
    // not.
    static QString recordingMiss()
    {
        const QImage picture = ScreenPixels::recordedFrame(region);
        if (picture.isNull())
            return QStringLiteral("no recording");
        if (picture.size() != region.size())
            return QStringLiteral("a picture of %1x%2").arg(picture.width()).arg(picture.height());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!ScreenPixels::near(picture.pixel(x, y), desktopColour, 8))
                    return QStringLiteral("recorded (%1,%2) is %3")
                        .arg(x)
                        .arg(y)
                        .arg(ScreenPixels::text(picture.pixel(x, y)));
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!compositingManagerRunning());
        QVERIFY(desktop.start(desktopColour));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("left"), QString::number(region.left()));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("top"), QString::number(region.top()));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("right"), QString::number(region.right()));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("bottom"), QString::number(region.bottom()));
    }

    void shapeTable_data()
    {
        QTest::addColumn<QRegion>("tools");
        QTest::addColumn<QRegion>("expected");
        const QSize size(100, 80);
        const QRegion ring = QRegion(0, 0, 100, 80) - QRegion(4, 4, 92, 72);
        QTest::newRow("edge only") << QRegion() << ring;
        QTest::newRow("with a tool") << QRegion(60, 0, 40, 20) << (ring | QRegion(60, 0, 40, 20));
        QTest::newRow("a tool reaching out is cut") << QRegion(90, 70, 30, 30) << (ring | QRegion(90, 70, 10, 10));
    }

    void shapeTable()
    {
        QFETCH(QRegion, tools);
        QFETCH(QRegion, expected);
        QCOMPARE(regionWnd::visibleRegion(QSize(100, 80), tools), expected);
    }

    void insideShowsTheDesktopAndFollowsTheCompositor()
    {
        regionWnd frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.geometry(), region.adjusted(-4, -4, 4, 4));
        QVERIFY(!frame.mask().isEmpty());
        QVERIFY(frame.inputBand() && frame.inputBand()->isMapped());
        QCOMPARE(lookMiss(frame, false), QString());
        frame.setRecording(true);
        QCOMPARE(lookMiss(frame, true), QString());
        QCOMPARE(recordingMiss(), QString());
        frame.setRecording(false);
        QCOMPARE(lookMiss(frame, false), QString());

        // A compositing manager starts: the inside is see-through, so the
        // window is whole again; and goes: the shape comes back.
        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(frame.mask().isEmpty(), 10000);
        QVERIFY(!frame.inputBand()->isMapped()); // the frame takes its band itself
        QCOMPARE(lookMiss(frame, false), QString());
        frame.setRecording(true);
        QCOMPARE(lookMiss(frame, true), QString());
        compositor.kill();
        QVERIFY(compositor.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!frame.mask().isEmpty(), 10000);
        QVERIFY(frame.inputBand()->isMapped());
        QCOMPARE(lookMiss(frame, true), QString());
        frame.setRecording(false);
        QCOMPARE(lookMiss(frame, false), QString());
    }
};

QTEST_MAIN(RegionWndShapeTest)
#include "tst_regionwnd_shape.moc"
