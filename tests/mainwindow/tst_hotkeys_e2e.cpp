// The main window's hotkeys, timed end and exit with the real engine on a
// real X display: keys pressed by xdotool while another program or the
// recorder's own windows have the focus, recordings checked with ffprobe.
// Also run under openbox with a compositor (mainwindow_hotkeys_wm).
#include "mainwindowtesting.h"
#include "xkeyboard.h"

#include "ScnLib.h"
#include "recording/mainwindow.h"
#include "recording/recfloatwnd.h"
#include "settings/settingsdialog.h"
#include "store/settingsstore.h"
#include "windowkit/messageboxdialog.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

double ffprobeDuration(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

class TestHotkeysEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    QTemporaryDir scratch;
    QString folder;
    XKeyboard::ForeignFocus focus;

    int page() { return formChild<QStackedWidget>(window.get(), "stackedWidget_record")->currentIndex(); }
    int pausePage() { return formChild<QStackedWidget>(window.get(), "stackedWidget_pause")->currentIndex(); }

    QFileInfoList recordings() { return QDir(folder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Name); }

    void makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(focus.focus()); // another program has the keyboard
    }

    // Presses a combination; the recording page must become `expected`.
    void pressFor(const QString &combination, int expected)
    {
        QVERIFY(XKeyboard::press(combination));
        QTRY_COMPARE_WITH_TIMEOUT(page(), expected, 15000);
    }

    // Gives a window of the recorder the keyboard: through the window
    // manager where one runs, else directly. The floating bar is kept out of
    // the window manager, which then neither activates it nor lets it keep
    // the focus; there the user can only click the bar, so the press follows
    // a real click on the bar's clock (no button).
    void focusOn(QWidget *target)
    {
        QVERIFY(target && target->isVisible());
        const QString id = QString::number(target->winId());
        if (!qEnvironmentVariableIsEmpty("CORRABEC_WM") && (target->windowFlags() & Qt::X11BypassWindowManagerHint)) {
            // Slid away to the screen's edge the bar shows a strip, and its
            // clock is off the screen: the pointer comes from elsewhere onto
            // the strip, which brings the bar out, as for a user. (xdotool's
            // --sync is left out: it waits 15 s when the pointer is already
            // where it is sent.)
            const QRect screen = target->screen()->geometry();
            const auto pointTo = [](const QPoint &p) {
                QVERIFY(XKeyboard::xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
                QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), p, 5000);
            };
            // The bar takes no notice of a pointer that comes while it is
            // still sliding away; a user moves again.
            const auto out = [&] { return screen.contains(target->frameGeometry()); };
            for (int i = 0; i < 5 && !out(); ++i) {
                const QRect shown = target->frameGeometry() & screen;
                pointTo(
                    QPoint(shown.left() > screen.center().x() ? screen.left() : screen.right(), shown.center().y()));
                pointTo(shown.center());
                if (QTest::qWaitFor(out, 2000))
                    break;
            }
            QVERIFY(out());
            // The server delivers the click before the keys pressed after it.
            auto *clock = formChild<QLabel>(target, "label_minute");
            pointTo(clock->mapToGlobal(clock->rect().center()));
            QVERIFY(XKeyboard::xdotool({"click", "1"}));
            return;
        }
        if (XKeyboard::xdotool({"windowactivate", "--sync", id})) {
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), target->window(), 5000);
            return;
        }
        QVERIFY(XKeyboard::xdotool({"windowfocus", "--sync", id}));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), target->window(), 5000);
    }

    void checkLastRecording(double atLeast)
    {
        const QFileInfoList files = recordings();
        QVERIFY(!files.isEmpty());
        const double length = ffprobeDuration(files.last().absoluteFilePath());
        QVERIFY2(length >= atLeast, qPrintable(QString("%1: %2 s").arg(files.last().fileName()).arg(length)));
    }

private slots:
    void initTestCase() { QVERIFY(scratch.isValid()); }

    void init()
    {
        QFile::remove(appIniPath());
        folder = scratch.filePath(QString(QTest::currentTestFunction()) + "-" + QTest::currentDataTag());
        QDir().mkpath(folder);
        writeIni("rec", "recDir", folder);
        writeIni("rec", "recVideoFrameRate", "24");
        writeIni("control", "showCountDown", "0");
        writeIni("control", "hideMainWnd", "0");
        writeIni("control", "showFloatWnd", "0");
        MainWindow::setToolProgram(scratch.filePath("no-tool")); // the tool has its own test
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
    }

    void startStopHotkey_data()
    {
        QTest::addColumn<bool>("capsLock");
        QTest::newRow("no lock") << false;
        QTest::newRow("Caps Lock on") << true;
    }
    void startStopHotkey()
    {
        QFETCH(bool, capsLock);
        makeWindow();
        QCOMPARE(formChild<QPushButton>(window.get(), "btn_start")->toolTip(), QStringLiteral("开始录制： Ctrl+E"));
        if (capsLock)
            QVERIFY(XKeyboard::press("Caps_Lock"));
        pressFor("ctrl+e", 1);
        QTest::qWait(2500);
        pressFor("ctrl+e", 0);
        if (capsLock)
            QVERIFY(XKeyboard::press("Caps_Lock"));
        QCOMPARE(recordings().size(), 1);
        checkLastRecording(1.5);
    }

    void pauseResumeHotkey()
    {
        makeWindow();
        QVERIFY(XKeyboard::press("ctrl+f")); // idle: nothing
        QTest::qWait(1000);
        QCOMPARE(page(), 0);
        QCOMPARE(ScnLib_IsRecording(), 0);

        pressFor("ctrl+e", 1);
        QTest::qWait(1000);
        QVERIFY(XKeyboard::press("ctrl+f"));
        QTRY_COMPARE_WITH_TIMEOUT(pausePage(), 1, 5000);
        QVERIFY(ScnLib_IsPaused() != 0);
        QVERIFY(XKeyboard::press("ctrl+f"));
        QTRY_COMPARE_WITH_TIMEOUT(pausePage(), 0, 5000);
        QCOMPARE(ScnLib_IsPaused(), 0);
        QTest::qWait(1000);
        pressFor("ctrl+e", 0);
        checkLastRecording(1.5);
    }

    // The key events after a grabbed press go to the recorder's focused
    // window: every press must still act once. Start, stop, start again,
    // then pause and resume twice, the focus on the recorder's own window
    // before each press.
    void hotkeysWhileTheRecorderHasTheFocus_data()
    {
        QTest::addColumn<bool>("floatingBar");
        QTest::newRow("main window focused") << false;
        QTest::newRow("floating bar focused") << true;
    }
    void hotkeysWhileTheRecorderHasTheFocus()
    {
        QFETCH(bool, floatingBar);
        writeIni("control", "showFloatWnd", floatingBar ? "1" : "0");
        makeWindow();
        auto target = [&]() -> QWidget * {
            if (floatingBar)
                return topLevel<recFloatWnd>();
            return window.get();
        };
        auto press = [&](const QString &combination) {
            if (page() == 0 || !floatingBar)
                focusOn(window.get());
            else
                focusOn(target());
            QVERIFY(XKeyboard::press(combination));
        };

        press("ctrl+e");
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 15000);
        QTest::qWait(1500);
        press("ctrl+e");
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 15000);
        press("ctrl+e");
        QTRY_COMPARE_WITH_TIMEOUT(page(), 1, 15000);
        QTest::qWait(1000);
        for (int round = 0; round < 2; ++round) {
            press("ctrl+f");
            QTRY_COMPARE_WITH_TIMEOUT(pausePage(), 1, 5000);
            QVERIFY(ScnLib_IsPaused() != 0);
            press("ctrl+f");
            QTRY_COMPARE_WITH_TIMEOUT(pausePage(), 0, 5000);
            QCOMPARE(ScnLib_IsPaused(), 0);
        }
        QTest::qWait(1000);
        press("ctrl+e");
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 15000);
        QCOMPARE(recordings().size(), 2);
        checkLastRecording(1.5);
    }

    // The settings dialog's signal re-registers: the old combination is free
    // again, the new one starts and stops.
    void changedCombination()
    {
        makeWindow();
        // The settings button's modal dialog: each choice stores and signals.
        QTimer::singleShot(300, window.get(), [] {
            SettingsDialog *settings = topLevel<SettingsDialog>();
            QVERIFY(settings && settings->isVisible());
            formChild<QComboBox>(settings, "comboBox_RecStart")->setCurrentText("Alt");
            formChild<QComboBox>(settings, "comboBox_RecStart_And")->setCurrentText("R");
            settings->close();
        });
        window->on_btn_settings_clicked();
        QCOMPARE(readIni("control/shortcut_RecStart"), QString("Alt"));
        QCOMPARE(readIni("control/shortcut_RecStartAnd"), QString("R"));
        QVERIFY(focus.focus());
        QCOMPARE(formChild<QPushButton>(window.get(), "btn_stop")->toolTip(), QStringLiteral("结束录制： Alt+R"));
        QVERIFY(XKeyboard::press("ctrl+e"));
        QTest::qWait(1500);
        QCOMPARE(page(), 0);
        pressFor("alt+r", 1);
        QTest::qWait(1500);
        pressFor("alt+r", 0);
        checkLastRecording(1.0);
    }

    // 5 s with end action "0": the recording ends by itself and leaves 5 s.
    void timedRecordingEndsItself()
    {
        writeIni("control", "recEndTimerEnable", "1");
        writeIni("control", "recEndTimer_h", "0");
        writeIni("control", "recEndTimer_m", "0");
        writeIni("control", "recEndTimer_s", "5");
        writeIni("control", "recEndTimer_endId", "0");
        writeIni("control", "recEndTimer_thisTime", "1");
        makeWindow();
        QElapsedTimer clock;
        clock.start();
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 15000);
        const qint64 ended = clock.elapsed();
        QVERIFY2(ended >= 4900 && ended < 8000, qPrintable(QString::number(ended)));
        const double length = ffprobeDuration(recordings().value(0).absoluteFilePath());
        QVERIFY2(length >= 4.5 && length <= 5.6, qPrintable(QString::number(length)));
        QCOMPARE(readIni("control/recEndTimerEnable"), QString("0")); // this recording only
        qInfo("timed recording ended after %lld ms, %.2f s by ffprobe", ended, length);
    }

    // The question says the recording is not kept, yet the engine finishes it
    // when the window is destroyed: the file plays.
    void confirmedExitKeepsAPlayableFile()
    {
        makeWindow();
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QTest::qWait(3000);
        whenShown<MessageBoxDialog>(window.get(),
                                    [](MessageBoxDialog *box) { formChild<QPushButton>(box, "btn_ok")->click(); });
        window->on_btn_close_clicked();
        QVERIFY(!window->isVisible());
        window.reset(); // as main does once the loop has ended
        QCOMPARE(recordings().size(), 1);
        checkLastRecording(2.0);
    }
};

QTEST_MAIN(TestHotkeysEndToEnd)
#include "tst_hotkeys_e2e.moc"
