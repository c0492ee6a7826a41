// The tool program as the recorder meets it, on a real X server with a
// compositor: started from the program folder, found and ended by name, and
// its three messages with real pointer and key input: the drawing cover, the
// cutting window the sender waits for (also when the tool is killed, and for
// no more than two seconds when it is stopped), the exit.
#include "runningtool.h"
#include "store/settingsstore.h"
#include "toolprogram.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

const QString kTool = RunningTool::name();

// A sent message waited for on a thread of its own, as the recorder's GUI
// thread would wait; the changes of the windows' stacking told meanwhile are
// counted.
class PendingSend
{
public:
    PendingSend(quint32 window, quint32 message)
        : m_thread([this, window, message] {
            bool silent = false;
            m_result =
                sendToolMessage(window, message, MessageDelivery::SendAndWait, &silent, [this] { ++m_stackChanges; });
            m_silent = silent;
            m_elapsed = m_clock.elapsed();
            m_done = true;
        })
    { }
    ~PendingSend() { m_thread.join(); }
    bool done() const { return m_done; }
    bool result() const { return m_result; }
    bool silent() const { return m_silent; }
    qint64 elapsedMs() const { return m_elapsed; } // from the send to its return
    int stackChanges() const { return m_stackChanges; }

private:
    QElapsedTimer m_clock{[] {
        QElapsedTimer t;
        t.start();
        return t;
    }()};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_silent{false};
    std::atomic<qint64> m_elapsed{-1};
    std::atomic<bool> m_result{false};
    std::atomic<int> m_stackChanges{0};
    std::thread m_thread;
};

} // namespace

class TestToolProgram : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(!isProcessRunning(kTool));
        m_window = RunningTool::start();
        QVERIFY(m_window != 0);
    }

    void cleanup() { QVERIFY(RunningTool::end()); }

    void foundByNameWithoutRegardToCase()
    {
        QVERIFY(isProcessRunning("corrabectool"));
        QVERIFY(isProcessRunning("CORRABECTOOL"));
        QVERIFY(!isProcessRunning("CorrabecToo"));
        QProcess name;
        name.start("xdotool", {"getwindowname", QString::number(m_window)});
        QVERIFY(name.waitForFinished(5000));
        QCOMPARE(name.readAllStandardOutput().trimmed(), QByteArray("CorrabecTool"));
        // Its message window names its process.
        QCOMPARE(toolProcessOf(m_window), processIds(kTool).value(0));
    }

    // The message window is never mapped, so no taskbar lists it; messages
    // reach it all the same (the cases below).
    void messageWindowStaysUnmapped()
    {
        QProcess info;
        info.start("xwininfo", {"-id", QString::number(m_window)});
        QVERIFY(info.waitForFinished(5000));
        QVERIFY2(info.readAllStandardOutput().contains("Map State: IsUnMapped"), "the tool's window is mapped");
        QVERIFY(XKeyboard::visibleWindowsNamed("CorrabecTool").isEmpty());
    }

    void drawingCoverTakesStrokesAndCloses()
    {
        QVERIFY(sendToolMessage(m_window, USER_MSG_PAINT, MessageDelivery::SendAndWait));
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").size(), 1, 10000);
        QTest::qWait(500); // the cover's keyboard grab

        QVERIFY(XPointer::moveTo({300, 300}));
        QVERIFY(XPointer::press());
        for (int x = 320; x <= 500; x += 20)
            QVERIFY(XPointer::moveTo({x, 300 + (x - 300) / 2}));
        QVERIFY(XPointer::release());
        QTest::qWait(300);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(RunningTool::penNear(screen, {400, 350}));
        QVERIFY(!RunningTool::penNear(screen, {400, 600}));

        QVERIFY(XKeyboard::press("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").isEmpty(), 5000);

        // Again, closed by a right click this time; the tool lives on.
        QVERIFY(sendToolMessage(m_window, USER_MSG_PAINT, MessageDelivery::SendAndWait));
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").size(), 1, 10000);
        QVERIFY(XPointer::clickAt({700, 500}, 3));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").isEmpty(), 5000);
        QVERIFY(isProcessRunning(kTool));
    }

    // The sender waits until the cutting window closes, and hears meanwhile
    // that windows came (so the recorder can keep its frame under them).
    void cuttingIsHandledWhenItsWindowCloses()
    {
        PendingSend send(m_window, USER_MSG_CUTVIDEO);
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("视频剪辑").size(), 1, 10000);
        QTRY_VERIFY(send.stackChanges() > 0);
        // Open past the sender's silence limit: the tool at work says so.
        QTest::qWait(kToolSilenceLimitMs + 1500);
        QVERIFY(!send.done());
        const QString dialog = XKeyboard::visibleWindowsNamed("视频剪辑").first();
        QVERIFY(XKeyboard::xdotool({"windowfocus", "--sync", dialog}));
        QVERIFY(XKeyboard::press("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(send.done(), 5000);
        QVERIFY(send.result());
        QVERIFY(XKeyboard::visibleWindowsNamed("视频剪辑").isEmpty());
    }

    void killedToolReleasesTheSender()
    {
        PendingSend send(m_window, USER_MSG_CUTVIDEO);
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("视频剪辑").size(), 1, 10000);
        QVERIFY(!send.done());
        QElapsedTimer clock;
        clock.start();
        const QList<qint64> tools = processIds(kTool); // this display's only
        QVERIFY(!tools.isEmpty());
        for (qint64 pid : tools)
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(send.done(), 3000);
        QVERIFY(!send.result());
        qInfo("the sender stopped waiting %lld ms after the kill", clock.elapsed());
    }

    // A stopped tool (SIGSTOP) never answers: the sender gives up after the
    // silence limit and says so; ended at once by killProcessNow.
    void stoppedToolReleasesTheSender()
    {
        const QList<qint64> tools = processIds(kTool);
        QVERIFY(!tools.isEmpty());
        for (qint64 pid : tools)
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        {
            PendingSend send(m_window, USER_MSG_PAINT);
            QTRY_VERIFY_WITH_TIMEOUT(send.done(), kToolSilenceLimitMs + 5000);
            QVERIFY(!send.result());
            QVERIFY(send.silent());
            QVERIFY2(send.elapsedMs() >= kToolSilenceLimitMs - 50 && send.elapsedMs() < kToolSilenceLimitMs + 2000,
                     qPrintable(QString::number(send.elapsedMs())));
            qInfo("the sender gave up %lld ms after its send", send.elapsedMs());
        }
        killProcessNow(kTool);
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }

    void exitMessageEndsTheTool()
    {
        QVERIFY(sendToolMessage(m_window, USER_MSG_EXIT, MessageDelivery::SendAndWait));
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }

    void postedMessageDoesNotWait()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sendToolMessage(m_window, USER_MSG_CUTVIDEO, MessageDelivery::Post));
        QVERIFY(clock.elapsed() < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("视频剪辑").size(), 1, 10000);
    }

    // Nothing is sent to a window that is not the tool's: no window, a
    // stranger's window (a stale id taken over), an id that exists nowhere.
    void noMessageToAStranger()
    {
        QWidget stranger;
        stranger.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stranger));
        const quint32 ids[] = {0u, quint32(stranger.winId()), 0x1fffff0u};
        for (quint32 id : ids) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!sendToolMessage(id, USER_MSG_PAINT, MessageDelivery::SendAndWait));
            QVERIFY(!sendToolMessage(id, USER_MSG_PAINT, MessageDelivery::Post));
            QCOMPARE(toolProcessOf(id), 0);
            QVERIFY(clock.elapsed() < 1000);
        }
        QVERIFY(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").isEmpty());
    }

    void killProcessEndsIt()
    {
        killProcess("corrabectool.");
        QTest::qWait(300);
        QVERIFY(isProcessRunning(kTool)); // another name ends nothing
        killProcess("corrabectool");
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }

    // A process of the same name started for another X display (another
    // session of the user) is neither seen nor ended.
    void otherDisplayIsOutOfReach()
    {
        cleanup(); // no real tool for this one
        QTemporaryDir dir;
        const QString fake = dir.filePath("corrabecTOOL");
        QVERIFY(QFile::copy("/bin/sleep", fake));
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":4242");
        other.setProcessEnvironment(env);
        other.start(fake, {"30"});
        QVERIFY(other.waitForStarted());
        QTest::qWait(100);
        QVERIFY(!isProcessRunning(kTool));
        killProcess(kTool);
        QVERIFY(!other.waitForFinished(300));

        QProcess same;
        same.start(fake, {"30"});
        QVERIFY(same.waitForStarted());
        QTRY_VERIFY(isProcessRunning(kTool));
        killProcess(kTool);
        QVERIFY(same.waitForFinished(3000));
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
        QVERIFY(openProgram(RunningTool::path())); // for cleanup()
        QTRY_VERIFY(isProcessRunning(kTool));
    }

    // Without an X display the tool ends at once instead of lingering.
    void withoutDisplayTheToolEnds()
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A display name no X server has: Qt goes offscreen, and the tool is
        // out of reach of recorders that other tests start without a display
        // (each ends the tools of its own display at its start).
        env.insert("DISPLAY", QString(":none-%1").arg(QCoreApplication::applicationPid()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tool.setProcessEnvironment(env);
        tool.start(RunningTool::path(), QStringList());
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 1);
    }

private:
    quint32 m_window = 0;
};

QTEST_MAIN(TestToolProgram)
#include "tst_toolprogram.moc"
