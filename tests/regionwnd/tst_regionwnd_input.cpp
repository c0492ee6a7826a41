// Under a real X server: only the frame's edge band, tool row and move handle
// take the pointer; a click inside the frame reaches the window underneath.
// Clicks are real XTEST events sent by xdotool. Runs without a window manager
// and under openbox.

#include "recording/regionwnd.h"
#include "store/settingsstore.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QtTest>

namespace {

class Counting : public QWidget
{
public:
    QList<QPoint> presses; // global positions
protected:
    void mousePressEvent(QMouseEvent *e) override { presses << e->globalPos(); }
};

class CountingFrame : public regionWnd
{
public:
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        presses << e->globalPos();
        regionWnd::mousePressEvent(e);
    }
};

void clickAt(const QPoint &p)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                QStringLiteral("click"), QStringLiteral("1")}),
             0);
}

} // namespace

class RegionWndInputTest : public QObject
{
    Q_OBJECT

private slots:
    void insideClicksReachTheWindowBelow()
    {
        writeIni(QStringLiteral("recRegion"), QStringLiteral("left"), QStringLiteral("100"));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("top"), QStringLiteral("100"));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("right"), QStringLiteral("699"));
        writeIni(QStringLiteral("recRegion"), QStringLiteral("bottom"), QStringLiteral("599"));

        Counting below;
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(0, 0, 900, 800);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));

        CountingFrame frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.geometry(), QRect(96, 96, 608, 508));
        QTest::qWait(200);

        // Inside, away from the tool row and the move handle.
        clickAt(QPoint(200, 450));
        QTRY_COMPARE(below.presses.size(), 1);
        QCOMPARE(below.presses.last(), QPoint(200, 450));
        QVERIFY(frame.presses.isEmpty());

        // The edge band belongs to the frame.
        clickAt(QPoint(98, 350));
        QTRY_COMPARE(frame.presses.size(), 1);
        QCOMPARE(below.presses.size(), 1);

        // So does the move handle.
        QLabel *handle = frame.findChild<QLabel *>(QStringLiteral("label_move"));
        const QPoint handleCentre = handle->mapToGlobal(handle->rect().center());
        clickAt(handleCentre);
        QTRY_COMPARE(frame.presses.size(), 2);

        // While recording only the edge takes input: the handle's place lets
        // clicks through.
        frame.setRecording(true);
        QTest::qWait(100);
        clickAt(handleCentre);
        QTRY_COMPARE(below.presses.size(), 2);
        QCOMPARE(frame.presses.size(), 2);
        clickAt(QPoint(400, 601));
        QTRY_COMPARE(frame.presses.size(), 3);
    }
};

QTEST_MAIN(RegionWndInputTest)
#include "tst_regionwnd_input.moc"
