// On an X server without a compositing manager translucent windows show
// black: no shadow window is made, the monitor shades stay hidden and the
// main window's shadow band is left out of its shape.
#include "windowkit/basemainwindow.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/shadowscreen.h"

#include "plainmainwindow.h"
#include "screenpixels.h"

#include <QGraphicsEffect>
#include <QProcess>
#include <QScreen>
#include <QtTest>

namespace {
const QRgb desktopGrey = qRgb(128, 128, 128);
const QRgb contentRed = PlainMainWindow::ContentRed;
} // namespace

class TestNoCompositor : public QObject
{
    Q_OBJECT
private slots:
    void noShadowWindow();
    void shadesStayHidden_data();
    void shadesStayHidden();
    void mainWindowShowsNoBand();
};

void TestNoCompositor::noShadowWindow()
{
    QVERIFY(!CWndShadow::registerWindowClass());
    MessageBoxDialog box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.shadow());
    QVERIFY(!box.shadow()->shadowWindow());
    QCOMPARE(int(box.shadow()->status()), 0);
    // The values are still stored.
    QVERIFY(box.shadow()->setShadowDarkness(120));
    QCOMPARE(int(box.shadow()->params().darkness), 120);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(windows.size(), 1);
}

void TestNoCompositor::shadesStayHidden_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("clear") << true;
    QTest::newRow("dim") << false;
}

void TestNoCompositor::shadesStayHidden()
{
    QFETCH(bool, clear);
    ShadowScreen shade;
    shade.setGeometry(QGuiApplication::primaryScreen()->geometry());
    shade.setClear(clear);
    shade.show();
    QTest::qWait(50);
    QVERIFY(!shade.isVisible());
}

// The main window's shadow band shows the desktop, not black, and follows a
// compositing manager that starts and stops.
void TestNoCompositor::mainWindowShowsNoBand()
{
    ScreenPixels::Backdrop desktop(QGuiApplication::primaryScreen()->geometry(), desktopGrey, desktopGrey);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    PlainMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect g = window.geometry();
    const int band = BaseMainWindow::ShadowMargin;
    const ScreenPixels::Expected bare = {{g.topLeft() + QPoint(band / 2, g.height() / 2), desktopGrey},
                                         {g.topLeft() + QPoint(g.width() / 2, band / 2), desktopGrey},
                                         {g.bottomRight() - QPoint(1, 1), desktopGrey},
                                         {g.topLeft() + QPoint(band + 2, band + 2), contentRed},
                                         {g.bottomRight() - QPoint(band + 2, band + 2), contentRed}};
    QString miss = ScreenPixels::waitFor(bare);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    QVERIFY(compositor.waitForStarted());
    // The window paints its shadow into the band only while one runs.
    const QPoint inBand(band / 2, window.height() / 2);
    auto bandAlpha = [&window, inBand] { return qAlpha(window.grab().toImage().pixel(inBand)); };
    QTRY_VERIFY_WITH_TIMEOUT(window.mask().isEmpty(), 10000);
    QVERIFY(bandAlpha() > 0);
    compositor.kill();
    QVERIFY(compositor.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!window.mask().isEmpty(), 10000);
    QCOMPARE(bandAlpha(), 0);
    miss = ScreenPixels::waitFor(bare);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

QTEST_MAIN(TestNoCompositor)
#include "tst_nocompositor.moc"
