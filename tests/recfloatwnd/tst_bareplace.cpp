// Where the recorder's own windows can go beside what a recording takes: the
// place of a given size nearest to the wanted one that lies wholly on a
// monitor and covers nothing to avoid (the recorded rectangle, the floating
// bar), or none.

#include "recording/bareplace.h"

#include <QtTest>

class BarePlaceTest : public QObject
{
    Q_OBJECT

private slots:
    // A notice of 416x212 wanted mid-screen, two 1280x800 monitors side by
    // side unless a row says otherwise.
    void nearestBarePlace_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QVector<QRect>>("avoid");
        QTest::addColumn<QVector<QRect>>("monitors");
        QTest::addColumn<QRect>("place");
        const QRect one(0, 0, 1280, 800), two(1280, 0, 1280, 800), wide(0, 0, 1920, 1080);
        const QVector<QRect> both{one, two};
        const auto box = [](int x, int y) { return QRect(x, y, 416, 212); };
        QTest::newRow("bare already: where it was wanted")
            << box(400, 300) << QVector<QRect>{QRect(0, 0, 300, 200)} << both << box(400, 300);
        QTest::newRow("over a region: out by its nearest side")
            << box(400, 300) << QVector<QRect>{QRect(350, 400, 500, 300)} << both << box(400, 400 - 212);
        QTest::newRow("monitor 1 recorded: on monitor 2, level")
            << box(432, 294) << QVector<QRect>{one} << both << box(1280, 294);
        QTest::newRow("across the seam: wholly on the monitor nearer")
            << box(1100, 300) << QVector<QRect>{} << both << box(1280, 300);
        QTest::newRow("across the seam, mostly left: on the left")
            << box(1000, 300) << QVector<QRect>{} << both << box(1280 - 416, 300);
        QTest::newRow("the floating bar beside the region avoided too")
            << box(500, 500) << QVector<QRect>{QRect(0, 0, 1280, 480), QRect(400, 500, 416, 60)} << both
            << box(500, 560);
        QTest::newRow("a gap too narrow between two rectangles: past both")
            << box(300, 300) << QVector<QRect>{QRect(0, 0, 1280, 400), QRect(0, 500, 1280, 300)} << both
            << box(1280, 300);
        QTest::newRow("a 900x500 region on a 1920x1080 screen")
            << box(347, 149) << QVector<QRect>{QRect(510, 290, 900, 500)} << QVector<QRect>{wide}
            << box(347, 290 - 212);
        QTest::newRow("the only monitor recorded: nowhere")
            << box(347, 149) << QVector<QRect>{wide} << QVector<QRect>{wide} << QRect();
        QTest::newRow("both recorded: nowhere")
            << box(432, 294) << QVector<QRect>{QRect(0, 0, 2560, 800)} << both << QRect();
        QTest::newRow("no monitors") << box(0, 0) << QVector<QRect>{} << QVector<QRect>{} << QRect();
    }
    void nearestBarePlace()
    {
        QFETCH(QRect, wanted);
        QFETCH(QVector<QRect>, avoid);
        QFETCH(QVector<QRect>, monitors);
        QFETCH(QRect, place);
        const QRect found = ::nearestBarePlace(wanted, avoid, monitors);
        QCOMPARE(found, place);
        QCOMPARE(isBarePlace(found, avoid, monitors), !place.isNull());
    }
};

QTEST_MAIN(BarePlaceTest)
#include "tst_bareplace.moc"
