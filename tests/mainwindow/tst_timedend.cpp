// The timed-recording dialog, the timed end with its notice and end actions,
// and the confirmed exit, with the scripted engine, with and without the
// webcam window shown. The power seam records the commands instead of
// running them.
#include "mainwindowtesting.h"
#include "onscreen.h"
#include "powercommands.h"
#include "scnlibdouble.h"

#include "recording/camerawindow.h"
#include "recording/mainwindow.h"
#include "recording/timerdialog.h"
#include "store/settingsstore.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QCamera>
#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

namespace {

void press(QWidget *dialog, const char *button)
{
    formChild<QPushButton>(dialog, button)->click();
}

// Runs start in the application's own loop, as main runs it, and says
// whether that loop ended (closing the last window ends it, so the recorder
// exits). Once settled holds, the loop has as long again as it took to get
// there (two seconds at least) to end: a slow machine stretches both.
bool loopEnds(const std::function<void()> &start, const std::function<bool()> &settled)
{
    bool ended = true;
    QElapsedTimer clock;
    qint64 settledAt = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (settledAt < 0 && settled())
            settledAt = clock.elapsed();
        // The limit only ends a run that never settles.
        const bool over = clock.elapsed() > 120000;
        if (over || (settledAt >= 0 && clock.elapsed() - settledAt > qMax<qint64>(2000, settledAt))) {
            ended = false;
            qApp->quit();
        }
    });
    clock.start();
    poll.start(20);
    QTimer::singleShot(0, qApp, start);
    qApp->exec();
    return ended;
}

} // namespace

class TestTimedEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    QTemporaryDir scratch;
    QList<QPair<QStringList, bool>> powerCommands;

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }
    int page() { return w<QStackedWidget>("stackedWidget_record")->currentIndex(); }

    void makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void setTimedEnd(const QString &seconds, const QString &endId, const QString &thisTime)
    {
        writeIni("control", "recEndTimerEnable", "1");
        writeIni("control", "recEndTimer_h", "0");
        writeIni("control", "recEndTimer_m", "0");
        writeIni("control", "recEndTimer_s", seconds);
        writeIni("control", "recEndTimer_endId", endId);
        writeIni("control", "recEndTimer_thisTime", thisTime);
    }
    int noticesShown() { return window->findChildren<ExitTipsDialog *>().size(); }

    // A camera chosen in the camera menu, as the system would list it: the
    // webcam window shows and its camera is started (one without a device:
    // these machines have none).
    CameraWindow *showWebcam()
    {
        auto *camera = topLevel<CameraWindow>();
        auto *menu = window->findChildren<PopMenuWidgetBase *>(QString(), Qt::FindDirectChildrenOnly).first();
        menu->addItem("USB Webcam", false);
        menu->selectItem("USB Webcam");
        return camera;
    }

private slots:
    void initTestCase() { QVERIFY(scratch.isValid()); }

    void init()
    {
        ScnLibDouble::reset();
        ScnLibDouble::setCreateFileOnStart(true);
        QFile::remove(appIniPath());
        const QString folder = scratch.filePath(QTest::currentTestFunction());
        QDir().mkpath(folder);
        writeIni("rec", "recDir", folder);
        writeIni("control", "showCountDown", "0");
        writeIni("control", "hideMainWnd", "0");
        writeIni("control", "showFloatWnd", "0");
        powerCommands.clear();
        setPowerCommandRunner([this](const QStringList &argv, bool wait) {
            powerCommands.append({argv, wait});
            return true;
        });
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
        setPowerCommandRunner({});
    }

    void dialogOpensWithStoredValues_data()
    {
        QTest::addColumn<QStringList>("stored"); // enable, h, m, s, endId, thisTime; "-" for absent
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("hms");
        QTest::addColumn<int>("todo");
        QTest::addColumn<bool>("everyTime");
        QTest::newRow("nothing stored") << QStringList{"-", "-", "-", "-", "-", "-"} << false << "1:0:0" << 0 << false;
        QTest::newRow("all stored") << QStringList{"1", "2", "30", "15", "3", "0"} << true << "2:30:15" << 3 << true;
        QTest::newRow("seconds missing") << QStringList{"1", "5", "6", "-", "2", "1"} << true << "1:0:0" << 2 << false;
        QTest::newRow("enable other than 1")
            << QStringList{"true", "0", "0", "9", "x", "yes"} << false << "0:0:9" << 0 << false;
        QTest::newRow("out of range") << QStringList{"0", "24", "60", "61", "1", "0"} << false << "::" << 1 << true;
    }
    void dialogOpensWithStoredValues()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, ticked);
        QFETCH(QString, hms);
        QFETCH(int, todo);
        QFETCH(bool, everyTime);
        const char *keys[] = {"recEndTimerEnable", "recEndTimer_h",     "recEndTimer_m",
                              "recEndTimer_s",     "recEndTimer_endId", "recEndTimer_thisTime"};
        for (int i = 0; i < 6; ++i)
            if (stored.at(i) != "-")
                writeIni("control", keys[i], stored.at(i));
        TimerDialog dialog;
        QCOMPARE(formChild<QCheckBox>(&dialog, "checkBox_start")->isChecked(), ticked);
        for (const char *row : {"widget_3", "widget_4", "widget_5"})
            QCOMPARE(formChild(&dialog, row)->isEnabled(), ticked);
        const QString shown = formChild<QComboBox>(&dialog, "comboBox_h")->currentText() + ":"
            + formChild<QComboBox>(&dialog, "comboBox_m")->currentText() + ":"
            + formChild<QComboBox>(&dialog, "comboBox_s")->currentText();
        QCOMPARE(shown, hms);
        QCOMPARE(formChild<QComboBox>(&dialog, "comboBox_todo")->currentIndex(), todo);
        QCOMPARE(formChild<QRadioButton>(&dialog, "radio_everytime")->isChecked(), everyTime);
        QCOMPARE(formChild<QRadioButton>(&dialog, "radio_thistime")->isChecked(), !everyTime);
    }

    // OK stores through the window's relay; close and cancel store nothing.
    void dialogStoresOnlyOnOk_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("stores");
        QTest::newRow("ok") << "btn_ok" << true;
        QTest::newRow("cancel") << "btn_cancel" << false;
        QTest::newRow("close") << "btn_close" << false;
    }
    void dialogStoresOnlyOnOk()
    {
        QFETCH(QString, button);
        QFETCH(bool, stores);
        makeWindow();
        QCOMPARE(w<QPushButton>("btn_rectimer")->text(), QStringLiteral("        定时录制（关）"));
        whenShown<TimerDialog>(window.get(), [button](TimerDialog *d) {
            formChild<QCheckBox>(d, "checkBox_start")->setChecked(true);
            formChild<QComboBox>(d, "comboBox_h")->setCurrentIndex(0);
            formChild<QComboBox>(d, "comboBox_m")->setCurrentIndex(30);
            formChild<QComboBox>(d, "comboBox_s")->setCurrentIndex(15);
            formChild<QComboBox>(d, "comboBox_todo")->setCurrentIndex(3);
            formChild<QRadioButton>(d, "radio_everytime")->setChecked(true);
            press(d, button.toLatin1().constData());
        });
        window->on_btn_rectimer_clicked();
        QVERIFY(window->findChildren<TimerDialog *>().isEmpty()); // destroyed after its run
        const QStringList values = {readIni("control/recEndTimerEnable"), readIni("control/recEndTimer_h"),
                                    readIni("control/recEndTimer_m"),     readIni("control/recEndTimer_s"),
                                    readIni("control/recEndTimer_endId"), readIni("control/recEndTimer_thisTime")};
        if (stores) {
            QCOMPARE(values, QStringList({"1", "0", "30", "15", "3", "0"}));
            QCOMPARE(w<QPushButton>("btn_rectimer")->text(), QStringLiteral("        定时录制（开）"));
        } else {
            QCOMPARE(values, QStringList({"", "", "", "", "", ""}));
            QCOMPARE(w<QPushButton>("btn_rectimer")->text(), QStringLiteral("        定时录制（关）"));
        }
    }

    // A 1 s timed recording; the notice for actions 1 to 3 is answered.
    void endActions_data()
    {
        QTest::addColumn<QString>("endId");
        QTest::addColumn<QString>("answer"); // the notice's button, or empty: no notice
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("webcam"); // the webcam window shown
        QTest::newRow("0: nothing") << "0" << QString() << false << QStringList() << false << false;
        QTest::newRow("1: exit") << "1"
                                 << "btn_ok" << true << QStringList() << false << false;
        QTest::newRow("1: exit, webcam shown") << "1"
                                               << "btn_ok" << true << QStringList() << false << true;
        QTest::newRow("2: sleep") << "2"
                                  << "btn_ok" << true << QStringList{"systemctl", "suspend"} << true << false;
        QTest::newRow("3: shut down") << "3"
                                      << "btn_ok" << true << QStringList{"systemctl", "poweroff"} << false << false;
        QTest::newRow("3 cancelled") << "3"
                                     << "btn_cancel" << false << QStringList() << false << false;
        QTest::newRow("2 closed") << "2"
                                  << "btn_close" << false << QStringList() << false << false;
    }
    void endActions()
    {
        QFETCH(QString, endId);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(QStringList, command);
        QFETCH(bool, waits);
        QFETCH(bool, webcam);
        setTimedEnd("1", endId, "0");
        makeWindow();
        if (webcam)
            QVERIFY(showWebcam()->isVisible());
        int notices = 0;
        if (!answer.isEmpty())
            whenShown<ExitTipsDialog>(window.get(), [&notices, answer](ExitTipsDialog *d) {
                ++notices;
                press(d, answer.toLatin1().constData());
            });
        const bool loopEnded = loopEnds(
            [this] {
                window->on_btn_start_clicked();
                QCOMPARE(page(), 1);
            },
            [&] { return ScnLibDouble::callCount("ScnLib_StopRecording") == 1 && (answer.isEmpty() || notices == 1); });
        QCOMPARE(loopEnded, closes);
        QCOMPARE(page(), 0);
        QTest::qWait(closes ? 1500 : 0); // the timer does not fire again
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QCOMPARE(notices, answer.isEmpty() ? 0 : 1);
        QCOMPARE(window->isVisible(), !closes);
        QCOMPARE(powerCommands.size(), command.isEmpty() ? 0 : 1);
        if (!command.isEmpty()) {
            QCOMPARE(powerCommands.first().first, command);
            QCOMPARE(powerCommands.first().second, waits);
        }
        // The timed end neither messages the tool nor saves the engine's settings.
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SaveSettingsW"), 0);
    }

    // Stopped by hand before its time, every-time or this-time alike: no end
    // action later, and no stop of the idle window.
    void stopByHandEndsTheTimer_data()
    {
        QTest::addColumn<QString>("thisTime");
        QTest::newRow("every recording") << "0";
        QTest::newRow("this recording") << "1";
    }
    void stopByHandEndsTheTimer()
    {
        QFETCH(QString, thisTime);
        setTimedEnd("1", "3", thisTime);
        makeWindow();
        int notices = 0;
        whenShown<ExitTipsDialog>(window.get(), [&notices](ExitTipsDialog *d) {
            ++notices;
            d->reject();
        });
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        QTest::qWait(2500);
        QCOMPARE(notices, 0);
        QVERIFY(powerCommands.isEmpty());
        QVERIFY(window->isVisible());
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QCOMPARE(readIni("control/recEndTimerEnable"), thisTime == "1" ? QString("0") : QString("1"));
        // The timer button shows what is stored, on the screen too.
        auto *button = w<QPushButton>("btn_rectimer");
        QCOMPARE(button->text().trimmed(), thisTime == "1" ? QString("定时录制（关）") : QString("定时录制（开）"));
        QTRY_VERIFY_WITH_TIMEOUT(paintedAsShown(button), 2000);
    }

    // A recording started (by the hotkey) while the notice counts, and ended
    // by its own timer, is stopped without a second notice.
    void noSecondNoticeOnTheFirst()
    {
        setTimedEnd("1", "1", "0");
        makeWindow();
        int notices = 0;
        bool secondStopped = false;
        whenShown<ExitTipsDialog>(window.get(), [&](ExitTipsDialog *d) {
            ++notices;
            window->shortKeyStartStop(); // a new recording
            QTimer::singleShot(2500, d, [&, d] {
                secondStopped = page() == 0 && ScnLibDouble::callCount("ScnLib_StopRecording") == 2;
                notices += noticesShown() - 1;
                formChild<QPushButton>(d, "btn_cancel")->click();
            });
        });
        window->on_btn_start_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(notices > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(noticesShown() == 0, 8000);
        QVERIFY(secondStopped);
        QCOMPARE(notices, 1);
        QVERIFY(window->isVisible());
        QVERIFY(powerCommands.isEmpty());
    }

    void exitIsConfirmed_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<bool>("webcam"); // the webcam window shown
        QTest::newRow("confirmed") << "btn_ok" << true << false;
        QTest::newRow("cancelled") << "btn_cancel" << false << false;
        QTest::newRow("confirmed, webcam shown") << "btn_ok" << true << true;
        QTest::newRow("cancelled, webcam shown") << "btn_cancel" << false << true;
    }
    void exitIsConfirmed()
    {
        QFETCH(QString, answer);
        QFETCH(bool, exits);
        QFETCH(bool, webcam);
        makeWindow();
        CameraWindow *camera = webcam ? showWebcam() : nullptr;
        // Without a device every start and stop of the camera is reported as
        // an error; what each stop found tells the order of the exit.
        using Stops = QList<QPair<bool, int>>; // main window visible, settings saves
        Stops stops;
        if (camera) {
            QVERIFY(camera->isVisible());
            connect(camera->currentCamera(), &QCamera::errorOccurred, this, [this, &stops] {
                stops.append({window->isVisible(), int(ScnLibDouble::callCount("ScnLib_SaveSettingsW"))});
            });
        }
        QString title;
        whenShown<MessageBoxDialog>(window.get(), [&title, answer](MessageBoxDialog *d) {
            title = formChild<QLabel>(d, "label")->text();
            press(d, answer.toLatin1().constData());
        });
        QCOMPARE(loopEnds([this] { window->on_btn_close_clicked(); }, [&title] { return !title.isEmpty(); }), exits);
        QCOMPARE(title, QStringLiteral("确定退出软件吗？"));
        QCOMPARE(window->isVisible(), !exits);
        if (camera) {
            // A confirmed exit stops the camera after the window closed and
            // the settings were saved, and hides the webcam window.
            QCOMPARE(camera->isVisible(), !exits);
            const Stops oneStopAfterTheSave{{false, 1}};
            QCOMPARE(stops, exits ? oneStopAfterTheSave : Stops());
        }
        QCOMPARE(ScnLibDouble::callTexts("ScnLib_SaveSettingsW").size(), size_t(exits ? 1 : 0));
        QVERIFY(!formChild(window.get(), "ShadowWindowObj")->isVisible());
    }
};

QTEST_MAIN(TestTimedEnd)
#include "tst_timedend.moc"
