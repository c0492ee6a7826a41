// Under a real X server: only the frame's edge band, tool row and move handle
// take the pointer; a click inside the frame reaches the window underneath.
// The whole edge band takes a press, and a drag from it moves the edges of
// its zone, also where the frame's shape leaves the band out (no compositing
// manager). The recorder's dialogs shown over the frame take their clicks.
// Clicks are real XTEST events sent by xdotool. Runs without a window
// manager, under openbox, and under openbox with a compositing manager.

#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"
#include "xwindow.h"

#include "regionkeys.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Stored rectangle, inclusive edges: the frame lies 4 px around it.
const QRect region(QPoint(100, 100), QPoint(699, 599));
const QRect frameAround = region.adjusted(-4, -4, 4, 4);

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

// A point of the frame given from its edges: negative coordinates count
// from the right and bottom edges (-1 is the last column or row).
QPoint pointOf(const QRect &frame, const QPoint &fromEdges)
{
    return QPoint(fromEdges.x() >= 0 ? frame.left() + fromEdges.x() : frame.right() + 1 + fromEdges.x(),
                  fromEdges.y() >= 0 ? frame.top() + fromEdges.y() : frame.bottom() + 1 + fromEdges.y());
}

// A dialog of the recorder's own and the button that accepts it.
struct Dialog
{
    std::unique_ptr<QDialog> window;
    QPushButton *ok = nullptr;
};

Dialog makeDialog(const QString &kind)
{
    Dialog d;
    if (kind == QLatin1String("message box")) {
        auto *box = new MessageBoxDialog;
        box->setText(QStringLiteral("确定退出登录吗？"), QString());
        d.window.reset(box);
        d.ok = box->findChild<QPushButton *>(QStringLiteral("btn_ok"));
    } else {
        // Any dialog: Qt's own ones are plain QDialogs too.
        d.window.reset(new QDialog);
        d.window->resize(200, 120);
        d.ok = new QPushButton(QStringLiteral("确定"), d.window.get());
        d.ok->setGeometry(50, 40, 100, 40);
        QObject::connect(d.ok, &QPushButton::clicked, d.window.get(), &QDialog::accept);
    }
    return d;
}

// Moves a shown window until the centre of its part lies on target, as the
// X server has it. The window manager moves the window some time after it is
// asked, and puts it off the asked place by its decoration; Qt's idea of the
// window's place may lag behind both, so the place asked for is kept here.
bool placeOn(QWidget *window, QWidget *part, const QPoint &target)
{
    const QString id = QString::number(window->winId());
    const QPoint inWindow = part->mapTo(window, part->rect().center());
    const auto centre = [&id, inWindow] { return XKeyboard::windowGeometry(id).topLeft() + inWindow; };
    QPoint was = centre();
    QPoint asked = was - inWindow;
    for (int tries = 0; tries < 3 && was != target; ++tries) {
        asked += target - was;
        if (!XKeyboard::xdotool(
                {QStringLiteral("windowmove"), id, QString::number(asked.x()), QString::number(asked.y())})
            || !QTest::qWaitFor([&] { return centre() != was; }, 10000))
            return false;
        was = centre();
    }
    return was == target;
}

} // namespace

class RegionWndInputTest : public QObject
{
    Q_OBJECT

private:
    Counting below;

    // A frame around the stored rectangle on the screen, and the window
    // manager (if any) done with it and with the window below.
    static bool showFrame(regionWnd &frame, bool recording)
    {
        frame.show();
        if (!QTest::qWaitForWindowExposed(&frame) || frame.geometry() != frameAround)
            return false;
        frame.setRecording(recording);
        syncWithServer();
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase()
    {
        qInfo("window manager: %s, compositing manager: %s", qPrintable(qEnvironmentVariable("CORRABEC_WM", "none")),
              compositingManagerRunning() ? "running" : "none");
        below.setWindowFlags(Qt::FramelessWindowHint);
        below.setGeometry(0, 0, 900, 800);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
    }

    void init()
    {
        RegionKeys::store(region);
        below.presses.clear();
    }

    void insideClicksReachTheWindowBelow()
    {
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

    // Every part of the band (x < 10 or x >= W - 9, the same for y) takes a
    // press, in the idle and in the recording look: the outer 4 px lie
    // outside the recorded rectangle, the rest inside it.
    void wholeEdgeBandTakesThePress_data()
    {
        QTest::addColumn<QPoint>("fromEdges");
        QTest::addColumn<bool>("recording");
        for (const bool recording : {false, true}) {
            const char *look = recording ? "recording" : "idle";
            QTest::addRow("%s, left edge, outer", look) << QPoint(1, 300) << recording;
            QTest::addRow("%s, left edge, inner", look) << QPoint(9, 300) << recording;
            QTest::addRow("%s, top edge, inner", look) << QPoint(200, 7) << recording;
            QTest::addRow("%s, right edge, inner", look) << QPoint(-9, 300) << recording;
            QTest::addRow("%s, bottom edge, inner", look) << QPoint(300, -8) << recording;
            QTest::addRow("%s, top-left corner, inner", look) << QPoint(5, 5) << recording;
        }
    }

    void wholeEdgeBandTakesThePress()
    {
        QFETCH(QPoint, fromEdges);
        QFETCH(bool, recording);
        CountingFrame frame;
        QVERIFY(showFrame(frame, recording));
        const QPoint at = pointOf(frame.geometry(), fromEdges);
        clickAt(at);
        QTRY_COMPARE(frame.presses.size(), 1);
        QCOMPARE(frame.presses.first(), at);
        // A click inside, next to the band, still reaches the window below.
        const QPoint inside = frame.geometry().center() + QPoint(-150, 100);
        clickAt(inside);
        QTRY_COMPARE(below.presses.size(), 1);
        QCOMPARE(frame.presses.size(), 1);
    }

    // A press 5 px inside a corner (or an edge's band) and a drag move the
    // edges of that zone, and the release stores the new rectangle.
    void dragFromTheBandMovesItsEdges_data()
    {
        QTest::addColumn<QPoint>("fromEdges");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QRect>("expected"); // the frame's geometry after the drag
        const QRect f = frameAround;
        QTest::newRow("top-left corner") << QPoint(5, 5) << QPoint(-30, -20) << false
                                         << QRect(QPoint(f.left() - 30, f.top() - 20), f.bottomRight());
        QTest::newRow("bottom-right corner")
            << QPoint(-6, -6) << QPoint(25, 15) << false << QRect(f.topLeft(), f.bottomRight() + QPoint(25, 15));
        QTest::newRow("left edge") << QPoint(7, 300) << QPoint(40, 10) << false
                                   << QRect(QPoint(f.left() + 40, f.top()), f.bottomRight());
        QTest::newRow("top-left corner, recording")
            << QPoint(5, 5) << QPoint(-30, -20) << true << QRect(QPoint(f.left() - 30, f.top() - 20), f.bottomRight());
    }

    void dragFromTheBandMovesItsEdges()
    {
        QFETCH(QPoint, fromEdges);
        QFETCH(QPoint, drag);
        QFETCH(bool, recording);
        QFETCH(QRect, expected);
        regionWnd frame;
        QVERIFY(showFrame(frame, recording));
        const QPoint start = pointOf(frame.geometry(), fromEdges);
        QVERIFY(XPointer::moveTo(start));
        QVERIFY(XPointer::press());
        QVERIFY(XPointer::moveTo(start + drag));
        QTRY_COMPARE(frame.geometry(), expected);
        QVERIFY(XPointer::release());
        const QRect stored = expected.adjusted(4, 4, -4, -4);
        QTRY_COMPARE(RegionKeys::stored(), stored);
        QVERIFY(below.presses.isEmpty());
    }

    // A dialog over the frame lies above it and takes the click on its
    // button, wherever that lies over the frame's input: the move handle,
    // the tool row, the edge band; also over the recording look, which
    // raises itself every 200 ms.
    void dialogOverTheFrameTakesItsClick_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("recording");
        QTest::newRow("message box over the move handle") << "message box"
                                                          << "label_move" << false;
        QTest::newRow("message box over the tool row") << "message box"
                                                       << "label" << false;
        QTest::newRow("message box over the edge band") << "message box"
                                                        << "band" << false;
        QTest::newRow("message box over the recording edge") << "message box"
                                                             << "band" << true;
        QTest::newRow("plain dialog over the move handle") << "plain dialog"
                                                           << "label_move" << false;
    }

    void dialogOverTheFrameTakesItsClick()
    {
        QFETCH(QString, kind);
        QFETCH(QString, over);
        QFETCH(bool, recording);
        CountingFrame frame;
        QVERIFY(showFrame(frame, recording));
        QPoint target = pointOf(frame.geometry(), QPoint(6, 250));
        if (over != QLatin1String("band")) {
            auto *part = frame.findChild<QWidget *>(over);
            target = part->mapToGlobal(part->rect().center());
        }

        Dialog dialog = makeDialog(kind);
        QVERIFY(dialog.ok);
        QSignalSpy accepted(dialog.window.get(), &QDialog::accepted);
        dialog.window->setWindowModality(Qt::ApplicationModal); // as the recorder runs them
        dialog.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.window.get()));
        QVERIFY(placeOn(dialog.window.get(), dialog.ok, target));
        if (recording)
            frame.timeoutSlot(); // the recording look's own raise
        syncWithServer();

        clickAt(target);
        QTRY_COMPARE(accepted.size(), 1);
        QVERIFY(frame.presses.isEmpty());

        // Closed, the dialog leaves the frame on top again, taking its input.
        QVERIFY(!dialog.window->isVisible());
        syncWithServer();
        clickAt(target);
        QTRY_COMPARE(frame.presses.size(), 1);
    }
};

QTEST_MAIN(RegionWndInputTest)
#include "tst_regionwnd_input.moc"
