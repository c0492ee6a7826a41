// One recording end to end with the real engine on a real X display and a
// PulseAudio null sink: a real click on start, the countdown, a few seconds of
// recording, the stop from the floating bar, then the file, its row in the
// list and the report the web service received. While recording, a click on
// another program's window reaches it. A recording into a small file system
// (CORRABEC_SMALL_FS) that fills up, and one whose screen shrinks under the
// recorded area (RandR), stop by themselves and tell the user; a start on that
// file system mounted read-only is refused with the reason in Chinese.
// Runs without a window manager and under openbox with a compositor.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLibStatus.h"
#include "fakewebservice.h"
#include "readonlyfs.h"
#include "recording/recfloatwnd.h"
#include "store/settingsstore.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>
#include <memory>

#include <sys/statvfs.h>

namespace {

// A real pointer click through the X server (XTEST).

double ffprobeDuration(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000))
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

class TestRecordingEndToEnd : public QObject
{
    Q_OBJECT

private:
    // A window of another program (xev) that prints the button presses it gets.
    struct OtherProgram
    {
        QProcess xev;
        ~OtherProgram()
        {
            xev.kill();
            xev.waitForFinished();
        }
        bool start()
        {
            xev.start("xev", {"-geometry", "240x160+40+40", "-event", "button"});
            if (!xev.waitForStarted())
                return false;
            // Mapped and on the screen: xdotool finds it by name.
            for (int i = 0; i < 100; ++i) {
                if (!XKeyboard::visibleWindowsNamed("Event Tester").isEmpty())
                    return true;
                QTest::qWait(50);
            }
            return false;
        }
        int presses()
        {
            out += xev.readAllStandardOutput();
            return out.count("ButtonPress");
        }
        QByteArray out;
    };

    // A shown main window that records into folder (no countdown, window kept).
    static std::unique_ptr<MainWindow> shownWindow(const QString &folder)
    {
        writeIni("rec", "recDir", folder);
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("control", "showCountDown", "0");
        writeIni("control", "hideMainWnd", "0");
        auto window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

    // That window recording.
    static std::unique_ptr<MainWindow> recordingWindow(const QString &folder)
    {
        auto window = shownWindow(folder);
        if (!window)
            return nullptr;
        QTest::qWait(300);
        window->on_btn_start_clicked();
        if (window->findChild<QStackedWidget *>("stackedWidget_record")->currentIndex() != 1)
            return nullptr;
        return window;
    }

    static QString failureBoxText()
    {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *w : widgets)
            if (w->objectName() == "recordingFailureBox" && w->isVisible())
                return w->findChild<QLabel *>("label_tips")->text();
        return QString();
    }

    // From its construction: when the engine first says the recording failed
    // and when the window is back to idle (polled every 5 ms; the window asks
    // the engine once a second).
    struct FailureWatch
    {
        explicit FailureWatch(QStackedWidget *pages)
        {
            clock.start();
            QObject::connect(&timer, &QTimer::timeout, [this, pages] {
                if (failedAt < 0 && ScnLib_GetRecordingFailureW(nullptr, 0) != SCNLIB_FAILURE_NONE)
                    failedAt = clock.elapsed();
                if (stoppedAt < 0 && pages->currentIndex() == 0)
                    stoppedAt = clock.elapsed();
            });
            timer.start(5);
        }
        QElapsedTimer clock;
        QTimer timer;
        qint64 failedAt = -1, stoppedAt = -1;
    };

    // After a recording failed: the box names what failed and the one file
    // kept in saveFolder, which decodes without a fault and lasts at least
    // 1.5 s; no report of a recording reaches the service.
    static void toldAndKept(const QString &saveFolder, const QString &what, const FakeWebService &service,
                            double &duration)
    {
        QTRY_VERIFY(!failureBoxText().isEmpty());
        const QString told = failureBoxText();
        QVERIFY2(told.contains(what), qPrintable(told));
        const QFileInfoList files = QDir(saveFolder).entryInfoList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(told.contains(QDir::toNativeSeparators(files.first().absoluteFilePath())), qPrintable(told));
        duration = ffprobeDuration(files.first().absoluteFilePath());
        QVERIFY2(duration >= 1.5, qPrintable(QString::number(duration)));
        QProcess decode;
        decode.start("ffmpeg", {"-v", "error", "-i", files.first().absoluteFilePath(), "-f", "null", "-"});
        QVERIFY(decode.waitForFinished(30000));
        QCOMPARE(decode.exitCode(), 0);
        QCOMPARE(decode.readAllStandardError().trimmed(), QByteArray());

        QTest::qWait(1500);
        for (const FakeRequest &r : service.requests())
            QVERIFY2(r.path != "/v1/report/recording", "a failed recording was reported");
    }

private slots:
    void clickReachesAnotherProgramWhileRecording()
    {
        QTemporaryDir saveRoot;
        OtherProgram other;
        QVERIFY(other.start());
        auto window = recordingWindow(saveRoot.filePath("Recordings"));
        QVERIFY(window);
        auto *pages = window->findChild<QStackedWidget *>("stackedWidget_record");
        QTest::qWait(500);

        // Through the shades over the monitors and whatever frames a window
        // manager put around them.
        const int before = other.presses();
        QVERIFY(XPointer::xdotool({"search", "--onlyvisible", "--name", "^Event Tester$", "mousemove", "--window", "%1",
                                   "--sync", "120", "80", "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(other.presses() > before, 5000);
        qInfo("window manager: %s; the other program got the click",
              qPrintable(qEnvironmentVariable("CORRABEC_WM", "none")));

        window->on_btn_stop_clicked();
        QCOMPARE(pages->currentIndex(), 0);
        window.reset();
        deleteLeftoverWindows();
    }

    void fullDiskStopsTheRecordingAndTells()
    {
        FakeWebService service;
        QVERIFY(service.start());
        service.applyToThisProcess();
        const QString small = qEnvironmentVariable("CORRABEC_SMALL_FS");
        QVERIFY2(!small.isEmpty(), "the test runs with a small file system of its own");
        const QString saveFolder = small + "/Recordings";
        auto window = recordingWindow(saveFolder);
        QVERIFY(window);
        auto *pages = window->findChild<QStackedWidget *>("stackedWidget_record");
        QTest::qWait(2500);

        // The disk fills up; the engine's next write fails at once or at its
        // next fragment.
        FailureWatch watch(pages);
        QFile filler(small + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        for (int block : {1 << 20, 4096, 1})
            while (filler.write(QByteArray(block, 'x')) == block && filler.flush()) {
            }
        filler.close();
        const qint64 fullAt = watch.clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(watch.stoppedAt >= 0, 10000);
        QVERIFY(watch.failedAt >= 0);
        const qint64 stoppedAfter = watch.stoppedAt - watch.failedAt;
        QVERIFY2(stoppedAfter <= 2000,
                 qPrintable(QString("stopped %1 ms after the first failed write").arg(stoppedAfter)));

        double duration = 0;
        toldAndKept(saveFolder, "磁盘已满", service, duration);
        if (QTest::currentTestFailed())
            return;
        qInfo("the disk filled; the first write failed %lld ms later, the recording stopped %lld ms after that; "
              "%.2f s kept",
              watch.failedAt - fullAt, stoppedAfter, duration);
        QFile::remove(filler.fileName());
        window.reset(); // and the failure box, its child
        deleteLeftoverWindows();
    }

    void readOnlyDiskIsToldInChinese()
    {
        const QString saveFolder = ReadOnlySmallFs::path() + "/ReadOnly";
        QVERIFY2(QDir().mkpath(saveFolder), "the test runs with a small file system of its own");
        auto window = shownWindow(saveFolder);
        QVERIFY(window);
        ReadOnlySmallFs readOnly;
        QVERIFY(readOnly.isReadOnly());

        window->on_btn_start_clicked();
        QCOMPARE(window->findChild<QStackedWidget *>("stackedWidget_record")->currentIndex(), 0);
        const QString told = failureBoxText();
        QVERIFY2(told.startsWith("无法创建视频文件：" + QDir::toNativeSeparators(saveFolder)), qPrintable(told));
        QVERIFY2(told.contains("只读文件系统") && !told.contains("Read-only"), qPrintable(told));
        QVERIFY(QDir(saveFolder).isEmpty());
        qInfo("the box told: %s", qPrintable(told));
        window.reset(); // and the failure box, its child
        deleteLeftoverWindows();
    }

    void recordFromClickToReport()
    {
        FakeWebService service;
        QVERIFY(service.start());
        service.applyToThisProcess();
        QTemporaryDir saveRoot;
        QVERIFY(saveRoot.isValid());
        const QString saveFolder = saveRoot.filePath("Recordings");
        writeIni("rec", "recDir", saveFolder);
        QDir().mkpath(saveFolder);
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("control", "showCountDown", "1");
        writeIni("rec", "recVideoFrameRate", "24");
        writeIni("control", "hideMainWnd", "0"); // keep the window to read its list afterwards

        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->height(), 310); // collapsed after its first show
        QTest::qWait(300);

        auto *start = window->findChild<QPushButton *>("btn_start");
        auto *pages = window->findChild<QStackedWidget *>("stackedWidget_record");
        QVERIFY(start && pages);
        QElapsedTimer clock;
        clock.start();
        // The click runs the modal countdown inside the start; xdotool is
        // another process, so it is started and the loop keeps running.
        QProcess click;
        const QPoint at = start->mapToGlobal(start->rect().center());
        click.start("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY(click.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(pages->currentIndex() == 1, 20000);
        QVERIFY2(clock.elapsed() >= 2500, "the countdown ran before the recording"); // 70 pictures of 42 ms
        click.waitForFinished();

        QTest::qWait(4000);
        auto *secondLabel = window->findChild<QLabel *>("label_second");
        QVERIFY(secondLabel->text().toInt() >= 2);

        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        auto *stop = bar->findChild<QPushButton *>("btn_stop");
        QVERIFY(stop);
        const int shownSeconds = window->elapsedSeconds();
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 0, 20000);

        const QFileInfoList files = QDir(saveFolder).entryInfoList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QFileInfo file = files.first();
        QVERIFY2(QRegularExpression("^\\d{8}_\\d{6}\\.mp4$").match(file.fileName()).hasMatch(),
                 qPrintable(file.fileName()));
        QVERIFY(file.size() > 1000);
        const double duration = ffprobeDuration(file.absoluteFilePath());
        QVERIFY2(duration >= 2.0 && duration <= 8.0, qPrintable(QString::number(duration)));

        // Its row tops the list, with the duration the reader found.
        auto *list = window->findChild<QListWidget *>("listWidget");
        QVERIFY(list && list->count() >= 1);
        QWidget *row = list->itemWidget(list->item(0));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel *>("label_name")->toolTip(), file.fileName());
        auto *timeLabel = row->findChild<QLabel *>("label_time");
        QTRY_VERIFY_WITH_TIMEOUT(timeLabel->text() != "00:00:00", 15000);
        const QStringList hms = timeLabel->text().split(':');
        QCOMPARE(hms.size(), 3);
        const int listed = (hms[0].toInt() * 60 + hms[1].toInt()) * 60 + hms[2].toInt();
        QVERIFY2(std::abs(listed - duration) < 1.0, qPrintable(timeLabel->text()));

        // The report carries the length the time labels showed.
        QVERIFY(service.waitForRequests(1, 15000));
        const auto reports = service.requests();
        QCOMPARE(reports.last().path, QString("/v1/report/recording"));
        QCOMPARE(reports.last().query, QString("duration=%1").arg(shownSeconds));
        QVERIFY(std::abs(shownSeconds - duration) <= 2.0);
        qInfo("recorded %s: %.2f s by ffprobe, %lld bytes, listed as %s, reported %s", qPrintable(file.fileName()),
              duration, file.size(), qPrintable(timeLabel->text()), qPrintable(reports.last().query));
        window.reset();
    }

    void shrunkScreenStopsTheRecordingAndTells()
    {
        // The screen shrinks under the recorded area (RandR, as when a
        // monitor's mode changes): every grab fails from then on. The engine
        // gives up after 5 s of failing grabs; the window's tick stops the
        // recording and tells the user, keeping what was recorded.
        FakeWebService service;
        QVERIFY(service.start());
        service.applyToThisProcess();
        QTemporaryDir saveRoot;
        const QString saveFolder = saveRoot.filePath("Recordings");
        const QSize full = QGuiApplication::primaryScreen()->geometry().size();
        auto window = recordingWindow(saveFolder);
        QVERIFY(window);
        auto *pages = window->findChild<QStackedWidget *>("stackedWidget_record");
        QTest::qWait(2500);

        // The screen gets its size back however the test ends.
        struct ScreenSize
        {
            QString size;
            ~ScreenSize() { QProcess::execute("xrandr", {"--fb", size, "--output", "screen", "--mode", size}); }
        } restore{QString("%1x%2").arg(full.width()).arg(full.height())};
        FailureWatch watch(pages);
        QCOMPARE(QProcess::execute("xrandr", {"--output", "screen", "--off", "--fb", "640x480"}), 0);
        const qint64 shrunkAt = watch.clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(watch.stoppedAt >= 0, 15000);
        const qint64 failedAt = watch.failedAt, stoppedAt = watch.stoppedAt;
        QVERIFY(failedAt >= 0);
        wchar_t reason[256] = {};
        QCOMPARE(ScnLib_GetRecordingFailureW(reason, 256), SCNLIB_FAILURE_CAPTURE);
        QVERIFY2(failedAt - shrunkAt >= 5000 && failedAt - shrunkAt <= 8000,
                 qPrintable(QString("the engine gave up %1 ms after the shrink").arg(failedAt - shrunkAt)));
        QVERIFY2(stoppedAt - failedAt <= 2500,
                 qPrintable(QString("stopped %1 ms after the engine gave up").arg(stoppedAt - failedAt)));

        double duration = 0;
        toldAndKept(saveFolder, "屏幕捕获", service, duration);
        if (QTest::currentTestFailed())
            return;
        qInfo("the screen shrank (xrandr took %lld ms); the engine gave up %lld ms later (%s), the recording stopped "
              "%lld ms after that; %.2f s kept",
              shrunkAt, failedAt - shrunkAt, qPrintable(QString::fromWCharArray(reason)), stoppedAt - failedAt,
              duration);
        window.reset();
        deleteLeftoverWindows();
    }
};

QTEST_MAIN(TestRecordingEndToEnd)
#include "tst_recording_e2e.moc"
