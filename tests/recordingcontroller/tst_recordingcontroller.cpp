// The recording controller alone, with the scripted engine and no window:
// the state road and what it tells, starts turned away or refused, the
// tick, the stop's outcome, the one-time timed end and the timed end's
// firing.
#include "recording/recordingcontroller.h"

#include "ScnLibStatus.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"

#include <QtTest>

#include <cerrno>
#include <climits>
#include <memory>

using State = RecordingController::State;
Q_DECLARE_METATYPE(RecordingController::StopOutcome)

namespace {

// Every state the controller announced, in order.
struct StateLog
{
    QList<State> states;
    explicit StateLog(RecordingController *controller)
    {
        QObject::connect(controller, &RecordingController::stateChanged, [this](State s) { states.append(s); });
    }
};

} // namespace

class TestRecordingController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;
    std::unique_ptr<RecordingController> controller;

    QString filePath(const QString &name) const { return scratch.filePath(QTest::currentTestFunction()) + "/" + name; }

    // Idle to recording in the window's steps.
    bool startRecording(const QString &name = QStringLiteral("a.mp4"))
    {
        if (!controller->beginStart())
            return false;
        return controller->record(0, 0, 639, 479, filePath(name), nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        qRegisterMetaType<RecordingController::StopOutcome>();
    }

    void init()
    {
        QFile::remove(appIniPath());
        ScnLibDouble::reset();
        ScnLibDouble::setCreateFileOnStart(true);
        controller = std::make_unique<RecordingController>();
    }

    void cleanup() { controller.reset(); }

    void engineLivesWithTheController()
    {
        const auto calls = ScnLibDouble::callTexts();
        QVERIFY(!calls.empty());
        QCOMPARE(QString::fromStdString(calls.front()),
                 QString("ScnLib_LoadSettingsW(ptr, \"Software\\ruvedurozizar\\\")"));
        QCOMPARE(ScnLibDouble::callCount("ScnLib_InitializeW"), 1);
        controller.reset();
        QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts().back()), QString("ScnLib_Uninitialize()"));
    }

    // The whole road, each step's state and engine call.
    void roadFromIdleToIdle()
    {
        StateLog log(controller.get());
        QCOMPARE(controller->state(), State::Idle);
        QVERIFY(controller->beginStart());
        QVERIFY(!controller->beginStart()); // a second start inside the countdown
        controller->clearLogo();
        QString why;
        QVERIFY(controller->record(1, 2, 3, 4, filePath("road.mp4"), &why));
        QVERIFY(QFileInfo(filePath("road.mp4")).isFile()); // its missing folder was made
        QVERIFY(ScnLibDouble::callCount("ScnLib_SetCaptureRegion") == 1);
        QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts("ScnLib_SetCaptureRegion").back()),
                 QString("ScnLib_SetCaptureRegion(1, 2, 3, 4)"));
        QVERIFY(!controller->beginStart()); // nor during the recording
        controller->pauseIfRunning();
        QVERIFY(controller->isPaused());
        controller->togglePause();
        QCOMPARE(controller->state(), State::Recording);
        const RecordingController::StopOutcome outcome = controller->stop();
        QVERIFY(outcome.wasRecording);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.failure, int(SCNLIB_FAILURE_NONE));
        QCOMPARE(outcome.path, filePath("road.mp4"));
        QCOMPARE(log.states,
                 (QList<State>{State::Countdown, State::Recording, State::Paused, State::Recording, State::Idle}));
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetLogoImageW"), 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
    }

    // The window clears the screen for the engine's first picture when told:
    // after everything else of the start, just before the engine starts.
    void engineStartingComesJustBeforeTheEngine()
    {
        std::vector<std::string> callsThen;
        connect(controller.get(), &RecordingController::engineStarting,
                [&callsThen] { callsThen = ScnLibDouble::callTexts(); });
        QVERIFY(startRecording());
        QVERIFY(!callsThen.empty());
        QVERIFY2(QString::fromStdString(callsThen.back()).startsWith("ScnLib_SetVideoPathW("),
                 callsThen.back().c_str());
        const auto calls = ScnLibDouble::callTexts();
        QCOMPARE(calls.at(callsThen.size()), std::string("ScnLib_StartRecording()"));
    }

    // Without a recording, pausing and resuming change no state, and the
    // hotkey's form does not reach the engine.
    void pauseAndResumeNeedARecording()
    {
        StateLog log(controller.get());
        controller->togglePause();
        controller->resume();
        controller->resumeIfPaused();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 0);
        controller->pause(); // the engine is asked all the same
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 1);
        QVERIFY(log.states.isEmpty());
        QCOMPARE(controller->state(), State::Idle);
    }

    void refusedStartsLeaveIdle_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("engineStarting"); // told before the engine's start, after the other checks
        QTest::newRow("no game window") << "game"
                                        << "没有找到全屏运行的游戏窗口。" << 0;
        // The engine's reasons are English: the user reads ours.
        QTest::newRow("engine cannot create the file") << "file"
                                                       << "无法创建视频文件：" << 1;
        QTest::newRow("engine refuses for a reason of its own") << "engine"
                                                                << "录制引擎未能开始录制，原因已记入日志：" << 1;
        QTest::newRow("engine refuses without one") << "silent"
                                                    << "录制引擎未能开始录制，原因已记入日志：" << 1;
        QTest::newRow("folder cannot be made") << "folder"
                                               << "无法创建保存目录：" << 0;
    }

    void refusedStartsLeaveIdle()
    {
        QFETCH(QString, cause);
        QFETCH(QString, why);
        QFETCH(int, engineStarting);
        QSignalSpy starting(controller.get(), &RecordingController::engineStarting);
        QString path = filePath("x.mp4");
        if (cause == "game") {
            ScnLibDouble::setReturn("ScnLib_IsGameCaptureModeEnabled", 1);
            ScnLibDouble::setReturn("ScnLib_GetGameWnd", 0);
        } else if (cause == "file" || cause == "engine" || cause == "silent") {
            ScnLibDouble::setReturn("ScnLib_StartRecording", 0);
            if (cause == "file")
                ScnLibDouble::setFailure(SCNLIB_FAILURE_START, L"cannot create x.mp4: Read-only file system", EROFS);
            if (cause == "engine")
                ScnLibDouble::setFailure(SCNLIB_FAILURE_START, L"the capture region lies off the screen");
        } else {
            QFile blocker(scratch.filePath("a-file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            path = blocker.fileName() + "/below/x.mp4";
        }
        StateLog log(controller.get());
        QVERIFY(controller->beginStart());
        QString told;
        QVERIFY(!controller->record(0, 0, 9, 9, path, &told));
        QVERIFY2(told.startsWith(why), qPrintable(told));
        QVERIFY2(!told.contains("Read-only") && !told.contains("capture region"), qPrintable(told));
        if (cause == "file")
            QVERIFY2(told.contains(QDir::toNativeSeparators(path)) && told.contains("只读文件系统"), qPrintable(told));
        if (cause == "engine" || cause == "silent")
            QVERIFY2(told.endsWith(QDir::toNativeSeparators(appDataPath() + "/log.txt")), qPrintable(told));
        QCOMPARE(log.states, (QList<State>{State::Countdown, State::Idle}));
        QCOMPARE(starting.count(), engineStarting);
        // Nothing runs: no tick, and a later start is taken.
        QSignalSpy elapsed(controller.get(), &RecordingController::elapsedChanged);
        QTest::qWait(1300);
        QCOMPARE(elapsed.count(), 0);
        QVERIFY(controller->beginStart());
    }

    void tickTellsTimeAndSizeWhileRunning()
    {
        ScnLibDouble::setRecTime(L"00:01:05");
        QSignalSpy elapsed(controller.get(), &RecordingController::elapsedChanged);
        QSignalSpy storage(controller.get(), &RecordingController::storageChanged);
        QVERIFY(startRecording());
        QVERIFY(elapsed.wait(5000));
        QCOMPARE(elapsed.last(), (QVariantList{"00", "01", "05"}));
        QCOMPARE(controller->elapsedSeconds(), 65);
        QVERIFY(storage.count() >= 1);
        QVERIFY(storage.last().at(1).toLongLong() > 0); // free space where the file lies

        // Paused: the tick tells nothing.
        controller->pause();
        elapsed.clear();
        QTest::qWait(2200);
        QCOMPARE(elapsed.count(), 0);

        // The stop shows zero again; its outcome keeps the length it had.
        const auto outcome = controller->stop();
        QCOMPARE(outcome.seconds, 65);
        QCOMPARE(elapsed.last(), (QVariantList{"00", "00", "00"}));
        QCOMPARE(controller->elapsedSeconds(), 0);
    }

    // A failure the engine reports is found by the next tick, also while
    // paused, and stops the recording as a stop by hand does.
    void tickStopsAFailedRecording_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("running") << false;
        QTest::newRow("paused") << true;
    }

    void tickStopsAFailedRecording()
    {
        QFETCH(bool, paused);
        QSignalSpy stopped(controller.get(), &RecordingController::stopped);
        QVERIFY(startRecording());
        if (paused)
            controller->pause();
        ScnLibDouble::setFailure(SCNLIB_FAILURE_WRITE, L"disk full");
        QVERIFY(stopped.wait(5000));
        const auto outcome = stopped.first().first().value<RecordingController::StopOutcome>();
        QVERIFY(outcome.wasRecording);
        QCOMPARE(outcome.failure, int(SCNLIB_FAILURE_WRITE));
        QCOMPARE(outcome.reason, QString("disk full"));
        QCOMPARE(controller->state(), State::Idle);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
    }

    // A stop with no recording (a timed end can run one) stops no engine and
    // says so; the last file's failure is looked at only when it exists.
    void stopWhileIdle()
    {
        QVERIFY(startRecording("last.mp4"));
        controller->stop();
        ScnLibDouble::clearCalls();
        QSignalSpy stopped(controller.get(), &RecordingController::stopped);
        const auto outcome = controller->stop();
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!outcome.wasRecording);
        QCOMPARE(outcome.path, filePath("last.mp4"));
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_GetRecordingFailureW"), 1);
        QFile::remove(filePath("last.mp4"));
        controller->stop();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_GetRecordingFailureW"), 1);
    }

    // A timed end for this recording only is switched off by its stop,
    // whichever way the stop came, and the window is told to show it.
    void oneTimeTimedEndIsSwitchedOffByTheStop_data()
    {
        QTest::addColumn<QString>("thisTime");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("enabledAfter");
        QTest::newRow("this time, recording") << "1" << true << "0";
        QTest::newRow("this time, idle") << "1" << false << "0";
        QTest::newRow("every time") << "0" << true << "1";
    }

    void oneTimeTimedEndIsSwitchedOffByTheStop()
    {
        QFETCH(QString, thisTime);
        QFETCH(bool, recording);
        QFETCH(QString, enabledAfter);
        writeIni("control", "recEndTimerEnable", "1");
        writeIni("control", "recEndTimer_s", "30");
        writeIni("control", "recEndTimer_thisTime", thisTime);
        QSignalSpy told(controller.get(), &RecordingController::timedEndSettingChanged);
        if (recording)
            QVERIFY(startRecording());
        controller->stop();
        QCOMPARE(readIni("control/recEndTimerEnable"), enabledAfter);
        QCOMPARE(told.count(), thisTime == "1" ? 1 : 0);
    }

    // Armed by the start when on and above 900 ms; it fires once.
    void timedEndFires_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("firings");
        QTest::newRow("one second") << "1"
                                    << "1" << 1;
        QTest::newRow("zero: off") << "1"
                                   << "0" << 0;
        QTest::newRow("switched off") << "0"
                                      << "1" << 0;
    }

    void timedEndFires()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, seconds);
        QFETCH(int, firings);
        writeIni("control", "recEndTimerEnable", enabled);
        writeIni("control", "recEndTimer_s", seconds);
        QSignalSpy reached(controller.get(), &RecordingController::timedEndReached);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(startRecording());
        if (firings) {
            QVERIFY(reached.wait(10000));
            QVERIFY(clock.elapsed() >= 1000);
        }
        QTest::qWait(1500);
        QCOMPARE(reached.count(), firings);
    }

    // The engine's text becomes one count; the labels' texts are made from
    // it, so a part the engine leaves empty still reads as two digits.
    void elapsedTextNeedsThreeParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("shown"); // empty: nothing told
        // clang-format off
        QTest::newRow("three") << "01:02:03" << 3723 << QStringList{"01", "02", "03"};
        QTest::newRow("zero") << "00:00:00" << 0 << QStringList{"00", "00", "00"};
        QTest::newRow("empty parts count 0") << "::07" << 7 << QStringList{"00", "00", "07"};
        QTest::newRow("a hundred hours") << "100:59:59" << 363599 << QStringList{"100", "59", "59"};
        QTest::newRow("sixty minutes carry") << "00:60:00" << 3600 << QStringList{"01", "00", "00"};
        QTest::newRow("too long to count") << "99999999999:00:00" << INT_MAX << QStringList{"596523", "14", "07"};
        QTest::newRow("two") << "02:03" << 0 << QStringList{};
        QTest::newRow("four") << "00:01:02:03" << 0 << QStringList{};
        // clang-format on
    }

    void elapsedTextNeedsThreeParts()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QFETCH(QStringList, shown);
        QSignalSpy elapsed(controller.get(), &RecordingController::elapsedChanged);
        controller->setElapsedText(text);
        QCOMPARE(controller->elapsedSeconds(), seconds);
        QCOMPARE(elapsed.count(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            const QList<QVariant> told = elapsed.takeFirst();
            QCOMPARE((QStringList{told.at(0).toString(), told.at(1).toString(), told.at(2).toString()}), shown);
        }
        // A text that is not read keeps the count.
        controller->setElapsedText("7");
        QCOMPARE(controller->elapsedSeconds(), seconds);
    }
};

QTEST_GUILESS_MAIN(TestRecordingController)
#include "tst_recordingcontroller.moc"
