// Two 1280x800 monitors side by side under openbox with a compositor: the
// monitor shades draw nothing at the monitors' edges or at the seam, and a
// main window that grows stays on the monitor that holds it.
#include "plainmainwindow.h"
#include "screenpixels.h"
#include "windowkit/shadowscreen.h"
#include "xkeyboard.h"

#include <QScreen>
#include <QtTest>

#include <memory>
#include <vector>

class TestMonitors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1280, 0, 1280, 800));
    }

    void shadesDrawNoEdges()
    {
        const QRgb grey = qRgb(128, 128, 128);
        ScreenPixels::Backdrop desktop(QRect(0, 0, 2560, 800), grey, grey);
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        const ScreenPixels::Expected edges = {{{0, 400}, grey},    {{1279, 400}, grey}, {{1280, 400}, grey},
                                              {{2559, 400}, grey}, {{640, 0}, grey},    {{640, 799}, grey},
                                              {{1920, 0}, grey},   {{1920, 799}, grey}, {{1279, 0}, grey},
                                              {{1280, 799}, grey}, {{1278, 400}, grey}, {{1281, 400}, grey}};
        QString miss = ScreenPixels::waitFor(edges);
        QVERIFY2(miss.isEmpty(), qPrintable(miss));

        // As the main window lays them: one clear shade per monitor.
        std::vector<std::unique_ptr<ShadowScreen>> shades;
        for (QScreen *screen : QGuiApplication::screens()) {
            shades.push_back(std::make_unique<ShadowScreen>());
            shades.back()->resize(screen->geometry().size());
            shades.back()->move(screen->geometry().topLeft());
            shades.back()->setClear(true);
            shades.back()->show();
            QVERIFY(QTest::qWaitForWindowExposed(shades.back().get()));
        }
        QTest::qWait(300); // the compositor's next frame
        miss = ScreenPixels::waitFor(edges);
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
        // A recorded region across the seam: columns 99 and 100 are the last
        // of the first monitor and the first of the second.
        const QImage frame = ScreenPixels::recordedFrame(QRect(QPoint(1180, 300), QPoint(1379, 499)));
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), QSize(200, 200));
        miss = ScreenPixels::mismatches(frame,
                                        {{{98, 100}, grey},
                                         {{99, 100}, grey},
                                         {{100, 100}, grey},
                                         {{101, 100}, grey},
                                         {{0, 0}, grey},
                                         {{199, 199}, grey},
                                         {{99, 0}, grey},
                                         {{100, 199}, grey}});
        QVERIFY2(miss.isEmpty(), qPrintable(miss));

        // The second monitor hovered: the first is dimmed to its very edge,
        // the second is untouched from its first column on.
        shades[0]->setClear(false);
        QTRY_VERIFY(qRed(ScreenPixels::at({640, 400})) < 100);
        const QRgb dim = ScreenPixels::at({640, 400});
        miss = ScreenPixels::waitFor({{{0, 400}, dim},
                                      {{1279, 400}, dim},
                                      {{640, 0}, dim},
                                      {{640, 799}, dim},
                                      {{1280, 400}, grey},
                                      {{2559, 400}, grey},
                                      {{1920, 0}, grey}});
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
    }

    void positionOnMonitor_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("fits") << QRect(100, 100, 910, 310) << QPoint(100, 100);
        QTest::newRow("grown below the bottom") << QRect(185, 245, 910, 660) << QPoint(185, 140);
        QTest::newRow("past the right edge") << QRect(1000, 100, 910, 310) << QPoint(370, 100);
        QTest::newRow("taller than the monitor") << QRect(100, 100, 910, 900) << QPoint(100, 0);
    }
    void positionOnMonitor()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, placed);
        QCOMPARE(BaseMainWindow::positionOnMonitor(window, QRect(0, 0, 1280, 800)), placed);
    }

    // The main window expands to 910x660 (its list) low on a 1280x800
    // monitor: it moves up to stay wholly on that monitor.
    void grownMainWindowStaysOnItsMonitor_data()
    {
        QTest::addColumn<int>("monitor");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
    }
    void grownMainWindowStaysOnItsMonitor()
    {
        QFETCH(int, monitor);
        const QRect screen = QGuiApplication::screens().at(monitor)->geometry();
        PlainMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFixedSize(910, 310);
        const QPoint start = screen.topLeft() + QPoint(185, 245);
        window.move(start);
        QTRY_COMPARE(window.pos(), start);
        window.setFixedSize(910, 660);
        const QRect expected(screen.left() + 185, screen.bottom() + 1 - 660, 910, 660);
        QTRY_COMPARE(window.frameGeometry(), expected);
        QTRY_COMPARE(XKeyboard::windowGeometry(QString::number(window.winId())), expected);
    }
};

QTEST_MAIN(TestMonitors)
#include "tst_monitors.moc"
