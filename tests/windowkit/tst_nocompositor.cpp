// On an X server without a compositing manager translucent windows show
// black: no shadow window is made and the monitor shades stay hidden.
#include "windowkit/cwndshadow.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/shadowscreen.h"

#include <QScreen>
#include <QtTest>

class TestNoCompositor : public QObject
{
    Q_OBJECT
private slots:
    void noShadowWindow();
    void shadesStayHidden_data();
    void shadesStayHidden();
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

QTEST_MAIN(TestNoCompositor)
#include "tst_nocompositor.moc"
