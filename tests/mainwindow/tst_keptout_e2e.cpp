// What recordings keep out when the recorded area leaves the recorder's own
// windows little room: the floating bar and the notices told while a
// recording runs. A desktop of one colour (xdesktop), real recordings by the
// real engine started through the main window, every frame decoded by ffmpeg,
// a window manager (openbox, xfwm4); one 1920x1080 screen, or two 1280x800
// monitors side by side (Xvnc split into RandR monitors): each case runs
// where its layout is.
//
// A region that leaves no room for the bar on its monitor: the bar goes to
// another monitor with room, or, with none, docks at once at its monitor's
// right edge, where the pointer slides it out and its pause and stop take
// real clicks. A notice (no sound server runs, so a recording with sound is
// told at its first ticks that it goes on without) opens outside the
// recorded rectangle, where the real pointer confirms it while the recording
// goes on, and the main window stays away; with no room for it anywhere it
// waits for the stop and opens then.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLib.h"
#include "recordedvideo.h"
#include "recording/recfloatwnd.h"
#include "recording/recordingcontroller.h"
#include "recording/regionwnd.h"
#include "screenpixels.h"
#include "serverwindows.h"
#include "store/settingsstore.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/messageboxdialog.h"
#include "xkeyboard.h"
#include "xpointer.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

using namespace RecordedVideo;
using namespace ServerWindows;

namespace {

const QRgb desktopColour = qRgb(0x2e, 0x8b, 0x57);
const QPoint windowPlace(100, 100);

QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The window of openbox's prompt about an empty configuration (xdotool's
// search does not find it by its name), empty while there is none.
QString openboxPrompt()
{
    const QRegularExpression id("Window id: (0x[0-9a-f]+)");
    return id.match(xinfo("xwininfo", {"-name", "Openbox Syntax Error"})).captured(1);
}

QVector<QRect> monitors()
{
    QVector<QRect> rects;
    const auto screens = QGuiApplication::screens();
    for (QScreen *s : screens)
        rects << s->geometry();
    return rects;
}

// What a notice covers on the screen: its window and its drop shadow's.
QRect footprint(MessageBoxDialog *box)
{
    QRect covered = serverGeometry(box);
    if (CWndShadow *shadow = box->shadow())
        if (QWidget *picture = shadow->shadowWindow(); picture && picture->isVisible())
            covered |= serverGeometry(picture);
    return covered;
}

MessageBoxDialog *noticeOf(MainWindow *window)
{
    return window->findChild<MessageBoxDialog *>("recordingFailureBox");
}

} // namespace

class TestKeptOut : public QObject
{
    Q_OBJECT

private:
    ScreenPixels::OneColourDesktop desktop;
    QTemporaryDir scratch;
    QString saveFolder;
    std::unique_ptr<MainWindow> window;

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    int page() { return w<QStackedWidget>("stackedWidget_record")->currentIndex(); }
    int seconds() { return w<QLabel>("label_second")->text().toInt() + 60 * w<QLabel>("label_minute")->text().toInt(); }
    bool secondsReach(int s)
    {
        return QTest::qWaitFor([this, s] { return seconds() >= s; }, 20000);
    }

    // The main window shown at its place on the first monitor, on the screen.
    bool showWindow(int audioType)
    {
        window.reset(new MainWindow());
        window->setAudioType(audioType, true);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        window->move(windowPlace);
        if (!QTest::qWaitFor([this] { return window->pos() == windowPlace; }, 10000))
            return false;
        ScnLib_RecordCursor(0); // the pointer is no part of the recorder's windows
        const QPoint middle = window->geometry().center();
        return QTest::qWaitFor(
            [middle] { return !ScreenPixels::near(ScreenPixels::at(middle), desktopColour, codecTolerance); }, 10000);
    }

    QString lastRecording()
    {
        const QFileInfoList files = QDir(saveFolder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }

    static void storeRegion(const QRect &region)
    {
        storeRegionKeys(region);
        writeIni("rec", "recScreenMode", "区域录制");
    }

    // Every frame of file (cut to crop) holds only the desktop outside skip.
    static void expectOnlyTheDesktop(const QString &file, const QRect &crop, const QRegion &skip, const QRect &bar)
    {
        QVERIFY(!file.isEmpty());
        const Video video = decode(file, crop);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        const QString stray = strayPixels(video, desktopColour, skip);
        qInfo("%d frames of %dx%d; the bar at (%d,%d)", int(video.frames.size()), video.size.width(),
              video.size.height(), bar.x(), bar.y());
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
    }

    bool onlyLayout(int screens) { return QGuiApplication::screens().size() == screens; }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(!qEnvironmentVariableIsEmpty("CORRABEC_WM"));
        QVERIFY(desktop.start(desktopColour));
        // openbox's prompt about the test's empty configuration opens
        // mid-screen, where the regions lie, a moment after its start.
        QString prompt;
        if (qEnvironmentVariable("CORRABEC_WM") == "openbox"
            && QTest::qWaitFor([&prompt] { return !(prompt = openboxPrompt()).isEmpty(); }, 10000))
            QVERIFY(XKeyboard::xdotool({"windowunmap", "--sync", prompt}));
        for (const QRect &m : monitors()) {
            const QString miss = ScreenPixels::waitFor({{m.center(), desktopColour}, {m.topLeft(), desktopColour}});
            QVERIFY2(miss.isEmpty(), qPrintable(miss));
        }
        QProcess pactl;
        pactl.start("pactl", {"info"});
        QVERIFY(!pactl.waitForFinished(10000) || pactl.exitCode() != 0); // no sound server: sound is told missing
    }

    void init()
    {
        QFile::remove(appIniPath());
        saveFolder = scratch.filePath(QString("save-%1-%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        writeIni("rec", "recDir", saveFolder);
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("control", "showCountDown", "0");
        writeIni("control", "showFloatWnd", "1");
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
        XPointer::moveTo(QPoint(5, 5));
    }

    // No monitor edge of the region's leaves the bar's 60 px above or
    // below it, nor its 416 px beside it.
    void barStaysOutOfARegionThatFillsItsMonitor_data()
    {
        QTest::addColumn<int>("screens");
        QTest::addColumn<QRect>("region");
        QTest::newRow("monitor 2 of two") << 2 << edges(1300, 30, 2540, 770);
        QTest::newRow("one 1920x1080 screen") << 1 << edges(50, 40, 1870, 1040);
    }

    void barStaysOutOfARegionThatFillsItsMonitor()
    {
        QFETCH(int, screens);
        QFETCH(QRect, region);
        if (!onlyLayout(screens))
            QSKIP("another layout of monitors");
        storeRegion(region);
        QVERIFY(showWindow(3));
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(bar->isVisible());
        QVERIFY(secondsReach(2));
        const QRect shown = serverGeometry(bar);
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        expectOnlyTheDesktop(lastRecording(), QRect(), QRegion(), shown);
        if (QTest::currentTestFailed())
            return;

        // Wholly on a monitor with room, or docked at the region's own with
        // its 28 px showing.
        const QRect monitor = recFloatWnd::mostlyOn(region, monitors());
        if (screens == 1) {
            QCOMPARE(shown, QRect(monitor.right() + 1 - 28, monitor.bottom() - 199, 416, 60));
        } else {
            QVERIFY(!shown.intersects(region));
            QVERIFY(!monitor.intersects(shown));
            QVERIFY(recFloatWnd::mostlyOn(shown, monitors()).contains(shown));
        }
    }

    // Docked at once, the bar slides out under the real pointer and its
    // buttons take real clicks: pause, then stop ends the recording.
    void barDockedAtOnceTakesPauseAndStop()
    {
        if (!onlyLayout(1))
            QSKIP("one monitor");
        const QRect region = edges(50, 40, 1870, 1040);
        storeRegion(region);
        QVERIFY(showWindow(3));
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        auto *slide = bar->findChild<QPropertyAnimation *>();
        QVERIFY(slide);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QCOMPARE(bar->dockState(), int(recFloatWnd::DockedRight));
        const int y = 1079 - 199;
        QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(bar), QRect(1920 - 28, y, 416, 60), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(slide->state(), QAbstractAnimation::Stopped, 20000);

        QVERIFY(XPointer::moveTo(QPoint(1920 - 10, y + 30)));
        QTRY_VERIFY_WITH_TIMEOUT(bar->underMouse(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(slide->state(), QAbstractAnimation::Stopped, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(bar), QRect(1920 - 416, y, 416, 60), 20000);
        QVERIFY(clickOn(bar, "btn_rec"));
        QTRY_COMPARE_WITH_TIMEOUT(w<QStackedWidget>("stackedWidget_pause")->currentIndex(), 1, 20000);
        QCOMPARE(page(), 1);
        QVERIFY(clickOn(bar, "btn_stop"));
        QTRY_COMPARE_WITH_TIMEOUT(page(), 0, 20000);
        QVERIFY(!bar->isVisible());
        QVERIFY(!ScnLib_IsRecording());
        QVERIFY(!lastRecording().isEmpty());
    }

    // A monitor has room outside the recorded rectangle: the notice opens
    // there while the recording runs, and the real pointer confirms it.
    void noticeOpensOutsideTheRecording_data()
    {
        QTest::addColumn<int>("screens");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QRect>("recorded");
        QTest::newRow("a 900x500 region") << 1 << "区域录制" << edges(510, 290, 1409, 789);
        QTest::newRow("full screen, monitor 1 of two") << 2 << "全屏录制" << QRect(0, 0, 1280, 800);
    }

    void noticeOpensOutsideTheRecording()
    {
        QFETCH(int, screens);
        QFETCH(QString, mode);
        QFETCH(QRect, recorded);
        if (!onlyLayout(screens))
            QSKIP("another layout of monitors");
        if (mode == "区域录制") {
            storeRegion(recorded);
        } else {
            writeIni("rec", "recScreenMode", mode);
            writeIni("rec", "fullscreenName", "显示器1");
        }
        QVERIFY(showWindow(0));
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(QTest::qWaitFor(
            [this] {
                MessageBoxDialog *box = noticeOf(window.get());
                return box && box->isVisible() && shownByServer(box->winId());
            },
            20000));
        MessageBoxDialog *box = noticeOf(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QRect covered = footprint(box);
        qInfo("the notice at (%d,%d), %dx%d with its shadow", covered.x(), covered.y(), covered.width(),
              covered.height());
        const int told = seconds();
        QVERIFY(secondsReach(told + 2)); // the notice in the recording's pictures
        QVERIFY(!shownByServer(window->winId()));
        // Reachable while the main window is away; the recording goes on.
        QVERIFY(clickOn(box, "btn_ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!noticeOf(window.get()), 20000);
        QCOMPARE(page(), 1);
        QVERIFY(secondsReach(seconds() + 1));
        const QRect shownBar = serverGeometry(bar);
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        // A full-screen recording holds the bar by design (5 s, then its
        // docked strip): its band at the monitor's right is left out.
        QRegion barBand;
        if (mode != "区域录制")
            barBand = QRect(recorded.right() + 1 - 416, recorded.bottom() - 199, 416, 60);
        expectOnlyTheDesktop(lastRecording(), recorded, barBand, shownBar);
        QVERIFY2(!covered.intersects(recorded),
                 qPrintable(QString("the notice at (%1,%2) %3x%4")
                                .arg(covered.x())
                                .arg(covered.y())
                                .arg(covered.width())
                                .arg(covered.height())));
        QVERIFY(recFloatWnd::mostlyOn(covered, monitors()).contains(covered));
    }

    // Full screen on the only monitor: no room for the notice anywhere. It
    // waits for the stop and opens then, with the main window back, and the
    // real pointer confirms it.
    void noticeWithNoRoomOpensAfterTheStop()
    {
        if (!onlyLayout(1))
            QSKIP("one monitor");
        writeIni("rec", "recScreenMode", "全屏录制");
        QVERIFY(showWindow(0));
        const QRect screen(0, 0, 1920, 1080);
        auto *controller = window->findChild<RecordingController *>();
        QVERIFY(controller);
        QSignalSpy told(controller, &RecordingController::conditionFound);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 20000);
        const int at = seconds();
        QVERIFY(secondsReach(at + 2));
        const bool shownWhileRecording = noticeOf(window.get()) && noticeOf(window.get())->isVisible();
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        expectOnlyTheDesktop(lastRecording(), screen, QRect(screen.right() + 1 - 416, screen.bottom() - 199, 416, 60),
                             serverGeometry(topLevel<recFloatWnd>()));
        QVERIFY(!shownWhileRecording);

        QVERIFY(QTest::qWaitFor(
            [this] {
                MessageBoxDialog *box = noticeOf(window.get());
                return box && box->isVisible() && shownByServer(box->winId()) && shownByServer(window->winId());
            },
            20000));
        MessageBoxDialog *box = noticeOf(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(clickOn(box, "btn_ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!noticeOf(window.get()), 20000);
        QVERIFY(shownByServer(window->winId()));
    }
};

QTEST_MAIN(TestKeptOut)
#include "tst_keptout_e2e.moc"
