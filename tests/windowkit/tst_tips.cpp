// The hover tip (real pointer) and the selection rectangle.
#include "windowkit/autohidetipswnd.h"
#include "windowkit/hoverbtnwidget.h"
#include "windowkit/selectionrect.h"

#include "xpointer.h"

#include <QTimer>
#include <QtTest>

class TestTips : public QObject
{
    Q_OBJECT
private slots:
    void tipShownNextToItsIconWhileHovered();
    void tipHidesItselfOnlyAfterRestart();

    void selectionAfterReset();
    void selectionSpannedBackwards();
    void containsStrictly_data();
    void containsStrictly();
    void moveBy_data();
    void moveBy();
};

void TestTips::tipShownNextToItsIconWhileHovered()
{
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    panel.setGeometry(400, 300, 500, 200);
    // The icon is a child at (60,30) in a panel at (400,300). Its tip starts hidden, with fixed
    // text and a fixed size of 316x44.
    auto *icon = new hoverBtnWidget(&panel);
    icon->move(60, 30);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    AutoHideTipsWnd *tip = icon->tips();
    QVERIFY(!tip->isVisible());
    QCOMPARE(tip->tipText(), QStringLiteral("帧率越高画面越流畅，但对电脑性能要求越高"));
    QCOMPARE(tip->size(), QSize(316, 44));

    // Parking the pointer away from the panel first means the next move is a fresh entry onto the
    // icon.
    QVERIFY(XPointer::moveTo(QPoint(10, 10)));
    QTest::qWait(100);
    QVERIFY(XPointer::moveTo(icon->mapToGlobal(QPoint(20, 20))));
    QTRY_VERIFY(tip->isVisible());
    // Global coordinates: just below the icon on the screen.
    QCOMPARE(tip->pos(), QPoint(400 + 60, 300 + 30 + 40 + hoverBtnWidget::TipGap));
    // Still visible after 300 ms: while the pointer stays on the icon, the tip stays up.
    QTest::qWait(300);
    QVERIFY(tip->isVisible());

    QVERIFY(XPointer::moveTo(panel.mapToGlobal(QPoint(400, 20))));
    QTRY_VERIFY(!tip->isVisible());
}

void TestTips::tipHidesItselfOnlyAfterRestart()
{
    AutoHideTipsWnd tip;
    tip.setTipText(QStringLiteral("帧率"));
    QCOMPARE(tip.tipText(), QStringLiteral("帧率"));
    tip.show();
    // Showing alone starts no timer. Only restartHideTimer arms the 3000 ms hide, and the 10 s
    // wait leaves room for it.
    QVERIFY(!tip.hideTimer()->isActive());
    tip.restartHideTimer();
    QVERIFY(tip.hideTimer()->isActive());
    QCOMPARE(tip.hideTimer()->interval(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 10000);
}

void TestTips::selectionAfterReset()
{
    SelectionRect r;
    r.setStartPoint(3, 4);
    r.setEndPoint(30, 40);
    r.setState(5);
    // reset puts all four points at (-1,-1), sets state to 0 and stores the bounds given.
    r.reset(1920, 1080);
    QCOMPARE(r.topLeft(), QPoint(-1, -1));
    QCOMPARE(r.bottomRight(), QPoint(-1, -1));
    QCOMPARE(r.startPoint(), QPoint(-1, -1));
    QCOMPARE(r.endPoint(), QPoint(-1, -1));
    QCOMPARE(r.state(), 0);
    QCOMPARE(r.maxX(), 1920);
    QCOMPARE(r.maxY(), 1080);
}

void TestTips::selectionSpannedBackwards()
{
    SelectionRect r;
    r.reset(1000, 1000);
    r.setStartPoint(300, 200);
    QCOMPARE(r.topLeft(), QPoint(-1, -1)); // the start alone spans nothing
    // topLeft and bottomRight take the minimum and maximum on each axis, while start and end keep
    // the order they were set in. Start (300,200) with end (400,10) gives a top left of (300,10).
    r.setEndPoint(100, 50);
    QCOMPARE(r.topLeft(), QPoint(100, 50));
    QCOMPARE(r.bottomRight(), QPoint(300, 200));
    QCOMPARE(r.startPoint(), QPoint(300, 200));
    QCOMPARE(r.endPoint(), QPoint(100, 50));
    r.setEndPoint(400, 10);
    QCOMPARE(r.topLeft(), QPoint(300, 10));
    QCOMPARE(r.bottomRight(), QPoint(400, 200));

    QPoint a(5, 1), b(2, 9);
    // normalise orders each axis separately, so the corners (5,1) and (2,9) become (2,1) and
    // (5,9).
    SelectionRect::normalise(a, b);
    QCOMPARE(a, QPoint(2, 1));
    QCOMPARE(b, QPoint(5, 9));
}

void TestTips::containsStrictly_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    // With corners (10,20) and (100,80), a point on any edge counts as outside. (11,21) is the
    // first point inside.
    QTest::newRow("inside") << QPoint(50, 50) << true;
    QTest::newRow("left edge") << QPoint(10, 50) << false;
    QTest::newRow("right edge") << QPoint(100, 50) << false;
    QTest::newRow("top edge") << QPoint(50, 20) << false;
    QTest::newRow("bottom edge") << QPoint(50, 80) << false;
    QTest::newRow("outside") << QPoint(150, 50) << false;
    QTest::newRow("just inside corner") << QPoint(11, 21) << true;
}

void TestTips::containsStrictly()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    SelectionRect r;
    r.reset(1000, 1000);
    r.setStartPoint(10, 20);
    r.setEndPoint(100, 80);
    QCOMPARE(r.containsStrictly(point.x(), point.y()), inside);
}

void TestTips::moveBy_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    // Rectangle (100,100)-(300,200) within bounds 400 x 250.
    QTest::newRow("free move") << QPoint(50, 20) << QPoint(150, 120) << QPoint(350, 220);
    QTest::newRow("far edge held at the bound") << QPoint(150, 80) << QPoint(100, 100) << QPoint(400, 250);
    QTest::newRow("near edge held at zero") << QPoint(-150, -120) << QPoint(0, 0) << QPoint(300, 200);
    QTest::newRow("exactly onto the bounds") << QPoint(100, 50) << QPoint(200, 150) << QPoint(400, 250);
    QTest::newRow("exactly onto zero") << QPoint(-100, -100) << QPoint(0, 0) << QPoint(200, 100);
}

void TestTips::moveBy()
{
    QFETCH(QPoint, delta);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    SelectionRect r;
    r.reset(400, 250);
    r.setStartPoint(100, 100);
    r.setEndPoint(300, 200);
    r.moveBy(delta.x(), delta.y());
    QCOMPARE(r.topLeft(), topLeft);
    QCOMPARE(r.bottomRight(), bottomRight);
    // After moveBy, start and end equal the ordered corners.
    QCOMPARE(r.startPoint(), topLeft);
    QCOMPARE(r.endPoint(), bottomRight);
}

QTEST_MAIN(TestTips)
#include "tst_tips.moc"
