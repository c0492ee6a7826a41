// What recordings show of the recorder itself: nothing, from the first frame
// on. A desktop of one known colour (xdesktop), real recordings by the real
// engine started through the main window, every frame decoded by ffmpeg and
// its pixels read: a region recording holds only the desktop's colour (the
// main window over the region hidden, the region frame in its recording look,
// with or without the floating bar, the bar clear of a region at the screen's
// bottom), a full-screen recording shows the desktop where the hidden main
// window was, also when the window manager is slow to iconify it, and the
// bar's place shows the bar or the desktop from the first frame on, never
// what lay there before it. The main window is back after every stop, also
// with a notice of its own open. A floating bar docked in one recording stays
// where the next one places it when the real pointer hovers it, and takes the
// click. Runs under openbox without and with a compositing manager, under
// xfwm4, and without a window manager.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "recordedvideo.h"
#include "recording/recfloatwnd.h"
#include "recording/recordingcontroller.h"
#include "recording/regionwnd.h"
#include "screenpixels.h"
#include "serverwindows.h"
#include "store/settingsstore.h"
#include "toolprogram.h"
#include "windowkit/messageboxdialog.h"
#include "xpointer.h"
#include "xwindow.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

#include <signal.h>

using namespace RecordedVideo;
using namespace ServerWindows;

namespace {

const QRgb desktopColour = qRgb(0x3c, 0x78, 0xb4);
// The recorded rectangle, inclusive edges as the recRegion keys hold them:
// under the main window placed at (100, 100), with room below it for the
// floating bar, and clear of the middle of the screen, where openbox shows
// its notice about the test's empty configuration.
const QRect region(QPoint(40, 40), QPoint(719, 459));
const QPoint windowPlace(100, 100);

// Frames before the last one that show, inside rect but outside skip,
// neither the last frame's picture nor the desktop in more than 1% of the
// pixels (a lossy codec leaves a few dozen at sharp edges): for each, how
// many and the first; empty when there are none.
QString changedPixels(const Video &video, const QRect &rect, const QRegion &skip)
{
    QString told;
    const QImage &last = video.frames.last();
    const int noise = rect.width() * rect.height() / 100;
    for (int i = 0; i + 1 < video.frames.size(); ++i) {
        const QImage &frame = video.frames.at(i);
        int count = 0;
        QPoint first;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (skip.contains(QPoint(x, y)))
                    continue;
                const QRgb pixel = frame.pixel(x, y);
                if (!ScreenPixels::near(pixel, last.pixel(x, y), 3 * codecTolerance)
                    && !ScreenPixels::near(pixel, desktopColour, codecTolerance) && count++ == 0)
                    first = QPoint(x, y);
            }
        if (count > noise)
            told += QStringLiteral("frame %1: %2 pixels, the first at (%3,%4)\n")
                        .arg(i)
                        .arg(count)
                        .arg(first.x())
                        .arg(first.y());
    }
    return told;
}

} // namespace

class TestCleanFrames : public QObject
{
    Q_OBJECT

private:
    ScreenPixels::OneColourDesktop desktop;
    QTemporaryDir scratch;
    QString saveFolder;
    std::unique_ptr<MainWindow> window;
    qint64 startMs = 0; // the last start's time in the window, from the click to the engine's start

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    int page() { return w<QStackedWidget>("stackedWidget_record")->currentIndex(); }

    // The main window shown at its place, its middle on the screen.
    bool showWindow()
    {
        window.reset(new MainWindow());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        window->move(windowPlace);
        if (!QTest::qWaitFor([this] { return window->pos() == windowPlace; }, 10000))
            return false;
        // The pointer is left out of the recordings: it is no part of the
        // recorder's own windows.
        ScnLib_RecordCursor(0);
        return onScreen(window->geometry().center());
    }

    // Whether the screen comes to show something other than the desktop at p.
    static bool onScreen(const QPoint &p)
    {
        return QTest::qWaitFor([p] { return !ScreenPixels::near(ScreenPixels::at(p), desktopColour, codecTolerance); },
                               10000);
    }

    // Records until the window's time shows a second, then stops; the file.
    QString recordASecond()
    {
        QElapsedTimer start;
        start.start();
        window->on_btn_start_clicked();
        startMs = start.elapsed();
        if (page() != 1)
            return QString();
        const bool second = QTest::qWaitFor([this] { return w<QLabel>("label_second")->text().toInt() >= 1; }, 20000);
        window->on_btn_stop_clicked();
        if (!second)
            return QString();
        const QFileInfoList files = QDir(saveFolder).entryInfoList({"*.mp4"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }

    static void storeRegion(const QRect &recorded = region)
    {
        storeRegionKeys(recorded);
        writeIni("rec", "recScreenMode", "区域录制");
    }

    // The main window on the screen again, not minimised.
    bool windowIsBack()
    {
        return QTest::qWaitFor([this] { return !window->isMinimized() && shownByServer(window->winId()); }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QVERIFY(desktop.start(desktopColour));
        const QString miss = ScreenPixels::waitFor({{QPoint(5, 5), desktopColour}, {region.center(), desktopColour}});
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
        qInfo("window manager: %s, compositing manager: %s", qPrintable(qEnvironmentVariable("CORRABEC_WM", "none")),
              compositingManagerRunning() ? "running" : "none");
    }

    void init()
    {
        QFile::remove(appIniPath());
        saveFolder = scratch.filePath(QString("save-%1-%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        writeIni("rec", "recDir", saveFolder);
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("control", "showCountDown", "0");
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
    }

    void regionRecordingHoldsOnlyTheDesktop_data()
    {
        QTest::addColumn<QString>("floatingBar");
        QTest::addColumn<QString>("countdown");
        QTest::newRow("floating bar") << "1"
                                      << "0";
        QTest::newRow("floating bar off") << "0"
                                          << "0";
        QTest::newRow("after the countdown") << "1"
                                             << "1";
    }

    void regionRecordingHoldsOnlyTheDesktop()
    {
        QFETCH(QString, floatingBar);
        QFETCH(QString, countdown);
        writeIni("control", "showFloatWnd", floatingBar);
        writeIni("control", "showCountDown", countdown);
        storeRegion();
        QVERIFY(showWindow());
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(frame->geometry(), region.adjusted(-4, -4, 4, 4));
        // The main window and the frame's tool row lie inside the region.
        QVERIFY(region.contains(window->geometry().center()));
        QWidget *tools = frame->findChild<QWidget *>("widget_rect");
        QVERIFY(onScreen(tools->mapToGlobal(tools->rect().center())));

        const QString file = recordASecond();
        QVERIFY(!file.isEmpty());
        const Video video = decode(file);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QCOMPARE(video.size, region.size());
        // A still screen is coded only when it changed, and at least once a
        // second: the first picture and another.
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        const QString stray = strayPixels(video, desktopColour);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        qInfo("%d frames of %dx%d, each only the desktop; the start took %lld ms", int(video.frames.size()),
              video.size.width(), video.size.height(), startMs);
        QVERIFY(windowIsBack());
    }

    // A region whose bottom lies less than the bar's height above the
    // screen's: the bar goes above it, or beside it when the region takes
    // the screen's height.
    void regionAtTheScreensBottomHoldsOnlyTheDesktop_data()
    {
        QTest::addColumn<QRect>("recorded");
        QTest::newRow("20 px above the bottom") << QRect(QPoint(40, 600), QPoint(719, 1059));
        QTest::newRow("the screen's height") << QRect(QPoint(40, 0), QPoint(719, 1059));
    }

    void regionAtTheScreensBottomHoldsOnlyTheDesktop()
    {
        QFETCH(QRect, recorded);
        writeIni("control", "showFloatWnd", "1");
        storeRegion(recorded);
        QVERIFY(showWindow());
        const QString file = recordASecond();
        QVERIFY(!file.isEmpty());
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        const Video video = decode(file);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QCOMPARE(video.size, recorded.size());
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        const QString stray = strayPixels(video, desktopColour);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(bar->geometry()));
        qInfo("%d frames of %dx%d, each only the desktop; the bar was at (%d,%d)", int(video.frames.size()),
              video.size.width(), video.size.height(), bar->x(), bar->y());
        QVERIFY(windowIsBack());
    }

    void fullScreenRecordingShowsTheDesktopWhereTheWindowWas()
    {
        QVERIFY(showWindow());
        const QRect was = window->frameGeometry();
        const QString file = recordASecond();
        QVERIFY(!file.isEmpty());
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        QVERIFY(!bar->geometry().intersects(was)); // the bar is in the recording by design
        const Video video = decode(file, was);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        const QString stray = strayPixels(video, desktopColour);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        qInfo("%d frames, the window's %dx%d at (%d,%d) the desktop in each; the start took %lld ms",
              int(video.frames.size()), was.width(), was.height(), was.x(), was.y(), startMs);
        QVERIFY(windowIsBack());
    }

    // The main window lies where the bar goes: the bar maps at the start and
    // paints only once the event loop runs, after the engine's first
    // pictures. Every frame shows at the bar's place what the last one shows
    // (the bar), or the desktop, never the window that lay there.
    void barsPlaceShowsNothingStale()
    {
        QVERIFY(showWindow());
        const QSize size = window->frameGeometry().size();
        const QPoint corner(1920 - size.width(), 1080 - size.height());
        window->move(corner);
        QVERIFY(QTest::qWaitFor([this, corner] { return window->pos() == corner; }, 10000));
        const QRect barPlace(1920 - 416, 1079 - 199, 416, 60);
        QVERIFY(window->frameGeometry().contains(barPlace));
        QVERIFY(onScreen(barPlace.center()));

        const QString file = recordASecond();
        QVERIFY(!file.isEmpty());
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        QCOMPARE(bar->geometry(), barPlace);
        const Video video = decode(file);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        // What changes on the bar while it records: the seconds, the level.
        QRegion changing;
        for (const char *name : {"label_second", "verticalSlider"}) {
            QWidget *part = bar->findChild<QWidget *>(name);
            QVERIFY(part);
            changing += QRect(part->mapTo(bar, QPoint(0, 0)) + barPlace.topLeft(), part->size());
        }
        const QString stale = changedPixels(video, barPlace, changing);
        QVERIFY2(stale.isEmpty(), qPrintable(stale));
        qInfo("%d frames, the bar's place the bar or the desktop in each", int(video.frames.size()));
        QVERIFY(windowIsBack());
    }

    // A window manager slow to iconify the window (stopped for half a second,
    // as a busy one is): the start waits for its unmap rather than record
    // the window.
    void fullScreenRecordingWaitsForASlowWindowManager()
    {
        if (!windowManagerRuns())
            QSKIP("no window manager to be slow");
        const QList<qint64> managers = processIds(qEnvironmentVariable("CORRABEC_WM")); // this display's only
        QCOMPARE(managers.size(), 1);
        const qint64 manager = managers.first();
        QVERIFY(showWindow());
        const QRect was = window->frameGeometry();
        QVERIFY(::kill(pid_t(manager), SIGSTOP) == 0);
        const auto resumed = qScopeGuard([manager] { ::kill(pid_t(manager), SIGCONT); });
        QVERIFY(QProcess::startDetached("sh", {"-c", QStringLiteral("sleep 0.5; kill -CONT %1").arg(manager)}));
        const QString file = recordASecond();
        QVERIFY(!file.isEmpty());
        const Video video = decode(file, was);
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        QVERIFY2(video.frames.size() >= 2, qPrintable(QString::number(video.frames.size())));
        const QString stray = strayPixels(video, desktopColour);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        qInfo("%d frames, the window's place the desktop in each; the start took %lld ms", int(video.frames.size()),
              startMs);
    }

    // Recoverable conditions' notices (dialogs of the main window's own)
    // while the window is away: one confirmed during the recording leaves
    // the program and the recording running (the window still counts as
    // open), and with one open at the stop, or at the floating bar's window
    // button, the window comes back all the same, and stays when that notice
    // is confirmed. A region recording: its notices open beside it while it
    // runs (a notice with no room waits for the stop).
    void windowComesBackWithANoticeOpen()
    {
        storeRegion();
        QVERIFY(showWindow());
        QSignalSpy lastWindow(qApp, &QGuiApplication::lastWindowClosed);
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(QTest::qWaitFor([this] { return !shownByServer(window->winId()); }, 10000));
        auto *controller = window->findChild<RecordingController *>();
        QVERIFY(controller);
        const auto notice = [this, controller]() -> MessageBoxDialog * {
            emit controller->conditionFound(SCNLIB_FAILURE_SOUND_LOST, QString());
            auto *box = window->findChild<MessageBoxDialog *>("recordingFailureBox");
            if (!box || !QTest::qWaitFor([box] { return shownByServer(box->winId()); }, 10000)
                || !QTest::qWaitForWindowExposed(box))
                return nullptr;
            return box;
        };
        const auto confirm = [this](MessageBoxDialog *box) {
            QWidget *ok = box->findChild<QWidget *>("btn_ok");
            return ok && XPointer::clickAt(ok->mapToGlobal(ok->rect().center()))
                && QTest::qWaitFor(
                       [this] { return window->findChild<MessageBoxDialog *>("recordingFailureBox") == nullptr; },
                       10000);
        };

        // Confirmed inside the application's own loop, as the program runs:
        // Qt tells of the last window closed only there.
        MessageBoxDialog *box = notice();
        QVERIFY(box);
        bool confirmed = false;
        QTimer::singleShot(0, qApp, [&] {
            confirmed = confirm(box);
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        QVERIFY(confirmed);
        QCOMPARE(lastWindow.size(), 0);
        QCOMPARE(page(), 1);

        box = notice();
        QVERIFY(box);
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        QVERIFY(windowIsBack());
        // The notice is still open, above the window, and takes the click.
        QVERIFY(box->isVisible());
        QVERIFY(QTest::qWaitFor([box] { return shownByServer(box->winId()); }, 10000));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(confirm(box));
        QVERIFY(windowIsBack());
        QCOMPARE(lastWindow.size(), 0);

        // The floating bar's window button, with a notice open during the
        // next recording, brings the window back the same way.
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(QTest::qWaitFor([this] { return !shownByServer(window->winId()); }, 10000));
        box = notice();
        QVERIFY(box);
        // The button is for a window left away (a window manager may have
        // brought it back with its dialog).
        if (window->isMinimized())
            window->showMainWndSlot();
        QVERIFY(windowIsBack());
        QVERIFY(box->isVisible());
        QVERIFY(QTest::qWaitFor([box] { return shownByServer(box->winId()); }, 10000));
        QVERIFY(confirm(box));
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        QVERIFY(windowIsBack());
    }

    // The bar docked at the right edge in one recording; the next region
    // recording places it below the region, where the pointer's hover leaves
    // it and the click on pause reaches it.
    void floatingBarStaysWhereTheNextRecordingPlacesIt()
    {
        storeRegion();
        QVERIFY(showWindow());
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(bar->isVisible());
        QVERIFY(onScreen(bar->geometry().center()));
        // Dragged by its time read-out to the screen's right edge.
        QWidget *time = bar->findChild<QWidget *>("label_minute");
        const QPoint grip = time->mapToGlobal(time->rect().center());
        const int right = QGuiApplication::primaryScreen()->geometry().right();
        QVERIFY(XPointer::moveTo(grip));
        QTRY_VERIFY(bar->underMouse());
        QVERIFY(XPointer::press());
        QVERIFY(XPointer::moveTo(QPoint(right - 4, grip.y())));
        QVERIFY(XPointer::release());
        QTRY_COMPARE(bar->dockState(), int(recFloatWnd::DockedRight));
        QVERIFY(XPointer::moveTo(QPoint(400, 700))); // off the bar: it slides away
        window->on_btn_stop_clicked();
        QCOMPARE(page(), 0);
        QVERIFY(!bar->isVisible());

        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QTRY_VERIFY(bar->isVisible());
        const QRect placed = bar->geometry();
        QCOMPARE(placed.topLeft(), QPoint(region.right() - bar->width(), region.bottom() + 1));
        QCOMPARE(bar->dockState(), int(recFloatWnd::NotDocked));
        auto *slide = bar->findChild<QPropertyAnimation *>();
        QVERIFY(slide);

        // The pointer onto the pause button: the bar takes the enter and
        // does not slide.
        QPushButton *pause = bar->findChild<QPushButton *>("btn_rec");
        const QPoint onPause = pause->mapToGlobal(pause->rect().center());
        QVERIFY(XPointer::moveTo(onPause));
        QTRY_VERIFY(bar->underMouse());
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
        QVERIFY(XPointer::clickAt(onPause));
        QTRY_COMPARE(w<QStackedWidget>("stackedWidget_pause")->currentIndex(), 1);
        QCOMPARE(bar->geometry(), placed);
        window->on_btn_stop_clicked();
    }
};

QTEST_MAIN(TestCleanFrames)
#include "tst_cleanframes_e2e.moc"
