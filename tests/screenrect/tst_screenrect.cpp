/*
 * Checks the screen-rect helpers with fixed geometry: buildScreenRectMap turning logical screens
 * with pixel ratios into named physical rectangles, monitorNumber reading the number back from a
 * name, centeredWindowPos placing a 910×310 window, and chosenScreenRect picking a monitor by name
 * with a fallback. The map rows look each expected rectangle up by name, so map order does not
 * matter there; a separate test pins the key order.
 */
#include "recording/screenrect.h"

#include <QtTest>

Q_DECLARE_METATYPE(ScreenRect)
Q_DECLARE_METATYPE(QVector<ScreenGeometry>)

namespace {
// Builds an expected rectangle; right and bottom are inclusive, so a 1920-wide screen starting at
// 0 ends at 1919.
ScreenRect rect(const QString &name, int l, int t, int r, int b)
{
    ScreenRect s;
    s.name = name;
    s.left = l;
    s.top = t;
    s.right = r;
    s.bottom = b;
    return s;
}
} // namespace

class TestScreenRect : public QObject
{
    Q_OBJECT

private slots:
    void map_data()
    {
        QTest::addColumn<QVector<ScreenGeometry>>("screens");
        QTest::addColumn<QList<ScreenRect>>("expected");

        QTest::newRow("one monitor, ratio 1") << QVector<ScreenGeometry>{{QRect(0, 0, 1920, 1080), 1.0}}
                                              << QList<ScreenRect>{rect("显示器1", 0, 0, 1919, 1079)};
        // 1280×1.5 gives 1920 physical pixels, so right is 1919; the origin stays as given.
        QTest::newRow("one monitor, ratio 1.5 gives physical size")
            << QVector<ScreenGeometry>{{QRect(0, 0, 1280, 720), 1.5}}
            << QList<ScreenRect>{rect("显示器1", 0, 0, 1919, 1079)};
        // 1229×1.25 = 1536.25 truncates to 1536, right 1535; 691×1.25 = 863.75 gives 863, bottom
        // 862.
        QTest::newRow("ratio 1.25 truncates the physical size")
            << QVector<ScreenGeometry>{{QRect(0, 0, 1229, 691), 1.25}}
            << QList<ScreenRect>{rect("显示器1", 0, 0, 1535, 862)};
        // Only the size is scaled, not the origin: the second screen starts at logical 1920 and
        // spans 1280×2 = 2560, ending at 4479.
        QTest::newRow("two monitors side by side, mixed ratios")
            << QVector<ScreenGeometry>{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 2.0}}
            << QList<ScreenRect>{rect("显示器1", 0, 0, 1919, 1079), rect("显示器2", 1920, 0, 4479, 1439)};
        // Names follow input order, and negative origins keep their sign, so the monitor left of
        // the primary ends at -1.
        QTest::newRow("three monitors, one left of the primary and one below")
            << QVector<ScreenGeometry>{{QRect(0, 0, 1920, 1080), 1.0},
                                       {QRect(-1280, 0, 1280, 1024), 1.0},
                                       {QRect(0, 1080, 1600, 900), 1.5}}
            << QList<ScreenRect>{rect("显示器1", 0, 0, 1919, 1079), rect("显示器2", -1280, 0, -1, 1023),
                                 rect("显示器3", 0, 1080, 2399, 2429)};
        QTest::newRow("no screen") << QVector<ScreenGeometry>{} << QList<ScreenRect>{};
    }

    void map()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        QFETCH(QList<ScreenRect>, expected);
        const ScreenRectMap map = buildScreenRectMap(screens);
        QCOMPARE(map.size(), expected.size());
        for (const ScreenRect &e : expected) {
            QVERIFY2(map.contains(e.name), qPrintable(e.name));
            const ScreenRect got = map.value(e.name);
            QCOMPARE(got.name, e.name);
            QCOMPARE(got.left, e.left);
            QCOMPARE(got.top, e.top);
            QCOMPARE(got.right, e.right);
            QCOMPARE(got.bottom, e.bottom);
        }
    }

    void tenMonitorsIterateInTextOrder()
    {
        QVector<ScreenGeometry> screens;
        for (int i = 0; i < 11; ++i)
            screens.append({QRect(i * 100, 0, 100, 100), 1.0});
        // keys() returns names in string order, so the 10th and 11th sort before the 2nd.
        const QStringList names = buildScreenRectMap(screens).keys();
        QCOMPARE(names.at(0), QStringLiteral("显示器1"));
        QCOMPARE(names.at(1), QStringLiteral("显示器10"));
        QCOMPARE(names.at(2), QStringLiteral("显示器11"));
        QCOMPARE(names.at(3), QStringLiteral("显示器2"));
    }

    void monitorNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("first") << "显示器1" << 1;
        QTest::newRow("tenth") << "显示器10" << 10;
        // An empty name, the prefix alone or a non-digit suffix all give 0.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("prefix only") << "显示器" << 0;
        QTest::newRow("garbage") << "显示器x" << 0;
    }

    void monitorNumber()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(::monitorNumber(name), number);
    }

    void centeredWindow_data()
    {
        QTest::addColumn<ScreenRect>("screen");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPoint>("pos");
        // The window is centred in the physical size divided by the ratio: (1920−910)/2 = 505,
        // (1080−310)/2 = 385; at ratio 2 the 2560 width is 1280 logical, so x = 1920 + 185.
        QTest::newRow("primary 1920x1080") << rect("显示器1", 0, 0, 1919, 1079) << 1.0 << QPoint(505, 385);
        QTest::newRow("second monitor at ratio 2")
            << rect("显示器2", 1920, 0, 4479, 1439) << 2.0 << QPoint(1920 + 640 - 455, 360 - 155);
        QTest::newRow("monitor left of the primary")
            << rect("显示器2", -1280, 0, -1, 1023) << 1.0 << QPoint(-1095, 357);
        // A ratio of 0 (no such screen) must not divide by zero.
        QTest::newRow("ratio 0 counts as 1") << rect("显示器1", 0, 0, 1919, 1079) << 0.0 << QPoint(505, 385);
    }

    void centeredWindow()
    {
        QFETCH(ScreenRect, screen);
        QFETCH(double, ratio);
        QFETCH(QPoint, pos);
        QCOMPARE(centeredWindowPos(screen, ratio, QSize(910, 310)), pos);
    }

    void chosenMonitorFallsBackToTheFirst()
    {
        const ScreenRectMap map = buildScreenRectMap(
            {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 1.0}, {QRect(3200, 0, 800, 600), 1.0}});
        QCOMPARE(chosenScreenRect(map, "显示器3").left, 3200);
        // An empty or unknown name falls back to the first monitor; an empty map gives a default
        // rectangle with an empty name.
        QCOMPARE(chosenScreenRect(map, "").name, QStringLiteral("显示器1"));
        QCOMPARE(chosenScreenRect(map, "显示器9").name, QStringLiteral("显示器1"));
        QCOMPARE(chosenScreenRect(ScreenRectMap(), "显示器1").name, QString());
    }
};

// No GUI application is needed, as these tests only pass geometry values.
QTEST_GUILESS_MAIN(TestScreenRect)
#include "tst_screenrect.moc"
