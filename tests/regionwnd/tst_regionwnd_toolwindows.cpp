// The tool program's windows over the region frame, as the recorder's own
// dialogs: its cutting window, opened from the main window (video cutting)
// while the frame shows, lies above the frame and takes a real click
// (xdotool) where the frame's edge band lies beneath, while the main window
// waits for the tool, and once it has closed the frame takes its band's
// clicks again; its drawing covers stay above the frame in its recording
// look, which raises itself every 200 ms, and take the click there. The main
// window runs with the engine's double and the real tool program, without a
// window manager and under openbox with and without a compositing manager
// (the frame's shape, and so its input, differs without one).
#include "formchild.h"
#include "regionkeys.h"
#include "scnlibdouble.h"
#include "toolprogram.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include "cutvideodialog.h"
#include "recording/mainwindow.h"
#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "xwindow.h"

#include <QtTest>
#include <QtWidgets>

#include <csignal>
#include <memory>
#include <thread>

namespace {

const QString kTool = QStringLiteral("CorrabecTool");
// Stored region (inclusive edges): the frame lies 4 px around it.
const QRect region(QPoint(100, 100), QPoint(699, 599));

// A window's client area on the screen, as xwininfo reports it (xdotool's
// geometry counts a window manager's frame offset twice).
QRect clientArea(const QString &id)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    info.waitForFinished(10000);
    QMap<QString, int> v;
    for (const QString &line : QString::fromLatin1(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            v[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed().toInt();
    }
    return QRect(v.value("Absolute upper-left X"), v.value("Absolute upper-left Y"), v.value("Width"),
                 v.value("Height"));
}

void killTools()
{
    for (qint64 pid : processIds(kTool))
        ::kill(pid_t(pid), SIGKILL);
}

// Counts the presses a widget gets.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// From another thread while the GUI thread waits for the tool: finds the
// cutting window, moves it until the given point of it lies on target (the
// window manager moves it later than asked and off the asked place by its
// decoration), clicks there and notes whether that closed the window. A
// window the click did not close is closed by Escape, so the wait ends.
class ClickOverTheFrame
{
public:
    ClickOverTheFrame(const QSize &dialogSize, const QPoint &inDialog, const QPoint &target)
        : m_thread([=] { run(dialogSize, inDialog, target); })
    { }
    ~ClickOverTheFrame() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Read after the join.
    bool closedByTheClick = false;
    QString trouble;

private:
    void run(const QSize &dialogSize, const QPoint &inDialog, const QPoint &target)
    {
        const QString title = QStringLiteral("视频剪辑");
        QElapsedTimer clock;
        clock.start();
        QStringList found;
        while ((found = XKeyboard::visibleWindowsNamed(title)).isEmpty() && clock.elapsed() < 20000)
            QThread::msleep(50);
        if (found.isEmpty()) {
            trouble = QStringLiteral("the cutting window never showed");
            return;
        }
        const QString id = found.first();
        const QRect shown = clientArea(id);
        if (shown.size() != dialogSize)
            trouble = QStringLiteral("the cutting window is %1x%2, laid out here %3x%4")
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(dialogSize.width())
                          .arg(dialogSize.height());
        // xdotool moves the window by its own measure: the move is corrected
        // by what the screen shows.
        QPoint was = shown.topLeft() + inDialog;
        QPoint asked = XKeyboard::windowGeometry(id).topLeft();
        for (int tries = 0; tries < 3 && was != target; ++tries) {
            asked += target - was;
            XKeyboard::xdotool({"windowmove", id, QString::number(asked.x()), QString::number(asked.y())});
            for (QElapsedTimer moving; !moving.isValid() || moving.elapsed() < 10000;) {
                if (!moving.isValid())
                    moving.start();
                if (clientArea(id).topLeft() + inDialog != was)
                    break;
                QThread::msleep(50);
            }
            was = clientArea(id).topLeft() + inDialog;
        }
        if (was != target && trouble.isEmpty())
            trouble = QStringLiteral("the cutting window's button lies at %1,%2").arg(was.x()).arg(was.y());
        QThread::msleep(300); // whatever restacks on the move has done so
        XPointer::clickAt(target);
        for (clock.restart(); clock.elapsed() < 5000; QThread::msleep(50))
            if (XKeyboard::visibleWindowsNamed(title).isEmpty()) {
                closedByTheClick = true;
                return;
            }
        XKeyboard::xdotool({"windowfocus", "--sync", id});
        XKeyboard::press("Escape");
    }

    std::thread m_thread;
};

} // namespace

class RegionWndToolWindowsTest : public QObject
{
    Q_OBJECT

    // The cutting window as the tool lays it out: its size and its close
    // button's centre.
    QSize dialogSize;
    QPoint closeButton;

private slots:
    void initTestCase()
    {
        qInfo("window manager: %s, compositing manager: %s", qPrintable(qEnvironmentVariable("CORRABEC_WM", "none")),
              compositingManagerRunning() ? "running" : "none");
        // Before the recorder's fonts are installed here: the tool has none.
        CutVideoDialog laidOut;
        laidOut.setAttribute(Qt::WA_DontShowOnScreen);
        laidOut.show();
        auto *close = formChild<QPushButton>(&laidOut, "btn_close");
        dialogSize = laidOut.size();
        closeButton = close->mapTo(&laidOut, close->rect().center());
        laidOut.hide();
        MainWindow::setToolProgram(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/tool/" + kTool);
    }

    void cleanup()
    {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets)
            if (widget->inherits("regionWnd") || widget->inherits("recFloatWnd"))
                delete widget;
        killTools();
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }

    // Points of the frame's edge band inside the recorded rectangle, away
    // from its tool row and from the main window.
    void cuttingWindowTakesItsClick_data()
    {
        QTest::addColumn<QPoint>("target");
        QTest::newRow("left edge") << QPoint(region.left() + 1, 350);
        QTest::newRow("top edge") << QPoint(300, region.top() + 1);
    }

    void cuttingWindowTakesItsClick()
    {
        QFETCH(QPoint, target);
        std::unique_ptr<MainWindow> window;
        regionWnd *frame = nullptr;
        QVERIFY(showFrameWithTool(window, frame));
        PressCounter counter;
        frame->installEventFilter(&counter);

        auto clicker = std::make_unique<ClickOverTheFrame>(dialogSize, closeButton, target);
        window->on_btn_cutVideo_clicked(); // waits until the tool has handled it
        clicker->join();
        QVERIFY2(clicker->trouble.isEmpty(), qPrintable(clicker->trouble));
        QVERIFY2(clicker->closedByTheClick, "the click did not reach the cutting window's button");
        // A press the frame had taken would have waited in the queue meanwhile.
        QTest::qWait(300);
        QCOMPARE(counter.presses, 0);

        // Closed, the cutting window leaves the frame on top again, taking
        // its band's clicks.
        syncWithServer();
        QVERIFY(XPointer::clickAt(target));
        QTRY_COMPARE(counter.presses, 1);
    }

    // A right click closes the covers: one on the band's place reaches them.
    void drawingCoversTakeTheirClickOverTheRecordingFrame()
    {
        std::unique_ptr<MainWindow> window;
        regionWnd *frame = nullptr;
        QVERIFY(showFrameWithTool(window, frame));
        PressCounter counter;
        frame->installEventFilter(&counter);
        frame->setRecording(true);

        window->on_btn_paint_clicked();
        const QString covers = QStringLiteral("CorrabecTool 画笔");
        QTRY_VERIFY_WITH_TIMEOUT(!XKeyboard::visibleWindowsNamed(covers).isEmpty(), 10000);
        QTest::qWait(600); // the frame's own raise, three times
        const QPoint target(region.left() + 1, 350);
        QVERIFY(XPointer::clickAt(target, 3));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed(covers).isEmpty(), 5000);
        QTest::qWait(300);
        QCOMPARE(counter.presses, 0);

        // Gone, they leave the band to the frame again.
        QTest::qWait(300);
        QVERIFY(XPointer::clickAt(target));
        QTRY_COMPARE(counter.presses, 1);
        frame->setRecording(false);
    }

private:
    // The main window in region mode with the frame shown around region,
    // and the tool started and ready for messages.
    static bool showFrameWithTool(std::unique_ptr<MainWindow> &window, regionWnd *&frame)
    {
        ScnLibDouble::reset();
        QFile::remove(appIniPath());
        writeIni("rec", "recScreenMode", QStringLiteral("区域录制"));
        RegionKeys::store(region);
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<regionWnd *>(widget))
                frame = found;
        return frame && QTest::qWaitFor([frame] { return frame->isVisible(); }) && QTest::qWaitForWindowExposed(frame)
            && frame->geometry() == region.adjusted(-4, -4, 4, 4)
            && QTest::qWaitFor([] { return !readIni("wnd/vshwnd").isEmpty(); }, 10000);
    }
};

QTEST_MAIN(RegionWndToolWindowsTest)
#include "tst_regionwnd_toolwindows.moc"
