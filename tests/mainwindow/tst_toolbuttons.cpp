// The main window and the real tool program under Xvfb with a compositor:
// the tool restarted with the window, started by the drawing button when it
// is not running, the video-cutting button hiding the window until the tool
// has handled the message (or is killed meanwhile) and then showing a login
// stored meanwhile, a stopped tool that holds the window for two seconds at
// most and is replaced at the next use, the exit message. The web service is
// a fake on 127.0.0.1.
#include "fakewebservice.h"
#include "mainwindowtesting.h"
#include "scnlibdouble.h"
#include "toolprogram.h"
#include "xkeyboard.h"

#include "recording/mainwindow.h"
#include "settings/settingsdialog.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"

#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

namespace {

const QString kTool = QStringLiteral("CorrabecTool");

// Kills the tools of this test's display only: the suites run side by side,
// each on a display of its own, with tools of their own.
void killTools()
{
    for (qint64 pid : processIds(kTool))
        ::kill(pid_t(pid), SIGKILL);
}

// The map state xwininfo reports for a window ("IsViewable", "IsUnMapped").
QString mapState(quint32 window)
{
    QProcess info;
    info.start("xwininfo", {"-id", QString::number(window)});
    info.waitForFinished(10000);
    for (const QString &line : QString::fromLatin1(info.readAllStandardOutput()).split('\n'))
        if (line.trimmed().startsWith("Map State:"))
            return line.section(':', 1).trimmed();
    return QString();
}

// Watches from another thread while the GUI thread blocks in the send: waits
// for the cutting window, notes the main window's map state, stores token
// (when given) as a login elsewhere would, then ends the cutting either by
// Escape (handled) or by killing the tool.
class CutWatcher
{
public:
    CutWatcher(quint32 mainWindow, bool kill, const QString &token)
        : m_thread([this, mainWindow, kill, token] {
            QElapsedTimer clock;
            clock.start();
            QStringList dialog;
            while ((dialog = XKeyboard::visibleWindowsNamed(QStringLiteral("视频剪辑"))).isEmpty()
                   && clock.elapsed() < 15000)
                QThread::msleep(100);
            if (dialog.isEmpty())
                return;
            sawDialog = true;
            QThread::msleep(500);
            stateWhileCutting = mapState(mainWindow);
            if (!token.isEmpty())
                writeIni("user", "token", token);
            if (kill) {
                killTools();
            } else {
                XKeyboard::xdotool({"windowfocus", "--sync", dialog.first()});
                XKeyboard::press("Escape");
            }
        })
    { }
    ~CutWatcher() { m_thread.join(); }

    std::atomic<bool> sawDialog{false};
    QString stateWhileCutting;

private:
    std::thread m_thread;
};

} // namespace

class TestToolButtons : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    FakeWebService service;

    void makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void initTestCase()
    {
        MainWindow::setToolProgram(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/tool/" + kTool);
        QVERIFY(service.start());
        service.applyToThisProcess();
        service.setRoute("/v1/config",
                         QJsonObject{{"status", 200}, {"body", QJsonObject{{"qqUrl", "https://help.example/"}}}});
    }

    void init()
    {
        ScnLibDouble::reset();
        QFile::remove(appIniPath());
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
        // Every tool of this display, also several and stopped ones a failed
        // case left: a stopped tool would outlive the X server and meet a
        // later suite that gets the same display number.
        killTools();
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }

    // A tool left from before is ended and a new one started. Only this
    // display's tools count (other suites run theirs meanwhile), and an ended
    // tool counts as gone before its parent has collected it.
    void windowRestartsTheTool()
    {
        QVERIFY(openProgram(MainWindow::toolProgram()));
        QTRY_COMPARE_WITH_TIMEOUT(processIds(kTool).size(), 1, 10000);
        const qint64 before = processIds(kTool).first();
        makeWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!processIds(kTool).contains(before), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(processIds(kTool).size(), 1, 10000);
    }

    // Button and hotkey alike start the tool when it is not running.
    void drawingStartsTheToolAndOpensTheCover_data()
    {
        QTest::addColumn<bool>("hotkey");
        QTest::newRow("button") << false;
        QTest::newRow("hotkey") << true;
    }
    void drawingStartsTheToolAndOpensTheCover()
    {
        QFETCH(bool, hotkey);
        makeWindow();
        killProcess(kTool);
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
        if (hotkey) {
            QVERIFY(XKeyboard::press("ctrl+g"));
            QTRY_VERIFY_WITH_TIMEOUT(isProcessRunning(kTool), 5000);
        } else {
            formChild<QPushButton>(window.get(), "btn_paint")->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").size(), 1, 10000);
        QTest::qWait(500);
        QVERIFY(XKeyboard::press("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").isEmpty(), 5000);
    }

    void cuttingHidesTheWindowUntilHandled_data()
    {
        QTest::addColumn<bool>("killTool");
        QTest::addColumn<QString>("token"); // stored while the tool cuts
        QTest::newRow("closed by the user") << false << QString();
        QTest::newRow("tool killed") << true << QString();
        QTest::newRow("closed by the user, logged in meanwhile") << false << "CUT-TOKEN";
    }
    void cuttingHidesTheWindowUntilHandled()
    {
        QFETCH(bool, killTool);
        QFETCH(QString, token);
        // The logout at the configuration reply empties this key: once it is
        // empty, the window shows what it found at its start (logged out).
        writeIni("user", "oxtideToken", "stale");
        makeWindow();
        QTRY_VERIFY_WITH_TIMEOUT(readIni("user/oxtideToken").isEmpty(), 10000);
        auto *login = formChild<QPushButton>(window.get(), "btn_login");
        auto *name = formChild<QLabel>(window.get(), "label_username");
        QCOMPARE(login->text(), QString("登录"));
        QTRY_VERIFY_WITH_TIMEOUT(!readIni("wnd/vshwnd").isEmpty(), 10000);
        QTest::qWait(300);
        QCOMPARE(mapState(quint32(window->winId())), QString("IsViewable"));
        {
            CutWatcher watcher(quint32(window->winId()), killTool, token);
            window->on_btn_cutVideo_clicked(); // blocks until the tool has handled it
            QVERIFY(watcher.sawDialog);
            QCOMPARE(watcher.stateWhileCutting, QString("IsUnMapped"));
        }
        QVERIFY(window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(mapState(quint32(window->winId())), QString("IsViewable"), 5000);
        QCOMPARE(isProcessRunning(kTool), !killTool);
        // A login stored meanwhile shows at once.
        QCOMPARE(login->text().isEmpty(), !token.isEmpty());
        QCOMPARE(name->isVisible(), !token.isEmpty());
    }

    // The drawing button, then the settings button, while the tool is
    // stopped (SIGSTOP): the drawing message gives up after two seconds and
    // the settings dialog opens within three of the clicks. The next drawing
    // ends the stopped tool and reaches a fresh one.
    void stoppedToolDoesNotHoldTheWindow()
    {
        makeWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!readIni("wnd/vshwnd").isEmpty(), 10000);
        const QList<qint64> stopped = processIds(kTool);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(::kill(pid_t(stopped.first()), SIGSTOP), 0);

        // How long the settings dialog takes to show after its click, with
        // the drawing click queued before it or not.
        auto settingsShownAfter = [&](bool paintFirst) {
            QElapsedTimer clock;
            qint64 shown = -1;
            QTimer poll;
            connect(&poll, &QTimer::timeout, [&] {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *dialog = qobject_cast<SettingsDialog *>(w); dialog && dialog->isVisible() && shown < 0) {
                        shown = clock.elapsed();
                        dialog->close();
                    }
                }
            });
            poll.start(20);
            // Both clicks queued at once, as a user's two clicks would be.
            if (paintFirst)
                QTimer::singleShot(0, window.get(),
                                   [&] { formChild<QPushButton>(window.get(), "btn_paint")->click(); });
            QTimer::singleShot(0, window.get(), [&] { window->on_btn_settings_clicked(); });
            clock.start();
            for (QElapsedTimer waited; !waited.isValid() || (shown < 0 && waited.elapsed() < 15000);) {
                if (!waited.isValid())
                    waited.start();
                QTest::qWait(20);
            }
            return shown;
        };
        const qint64 alone = settingsShownAfter(false);
        const qint64 afterPaint = settingsShownAfter(true);
        QVERIFY(alone >= 0 && afterPaint >= 0);
        qInfo("the settings dialog showed %lld ms after its click, %lld ms with the stopped tool's drawing before",
              alone, afterPaint);
        // The stopped tool costs the two seconds of the silence limit, no
        // more (within 3 s of the click while opening the dialog takes < 1 s).
        QVERIFY2(afterPaint < alone + kToolSilenceLimitMs + 500, qPrintable(QString::number(afterPaint)));

        formChild<QPushButton>(window.get(), "btn_paint")->click();
        QTRY_COMPARE_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").size(), 1, 10000);
        QCOMPARE(processIds(kTool).size(), 1);
        QVERIFY(!processIds(kTool).contains(stopped.first()));
        QTest::qWait(500);
        QVERIFY(XKeyboard::press("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(XKeyboard::visibleWindowsNamed("CorrabecTool 画笔").isEmpty(), 5000);
    }

    void exitEndsTheTool()
    {
        makeWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!readIni("wnd/vshwnd").isEmpty(), 10000);
        QTest::qWait(300);
        whenShown<MessageBoxDialog>(window.get(),
                                    [](MessageBoxDialog *box) { formChild<QPushButton>(box, "btn_ok")->click(); });
        window->on_btn_close_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(kTool), 5000);
    }
};

QTEST_MAIN(TestToolButtons)
#include "tst_toolbuttons.moc"
