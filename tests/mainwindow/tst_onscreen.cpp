// What the main window shows on a real X display, read from the window's own
// pixels, through a recording with the scripted engine: each change of the
// recorder's state (the page after the countdown's modal run, the elapsed
// time, the pause look, the frame-rate button after its pop-up menu, the idle
// page after the stop) reaches the screen with no remap; each time is printed
// (well under 100 ms on an idle machine; not asserted, since a loaded machine
// paints later without the window having stopped painting).
#include "mainwindowtesting.h"
#include "onscreen.h"
#include "recording/mainwindow.h"

#include "scnlibdouble.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>
#include <memory>

class TestOnScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window;
    QTemporaryDir scratch;

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    // Runs change (a modal loop inside it, such as the countdown's, counts
    // as part of the change), then waits until every part's pixels on the
    // screen equal a fresh rendering and shown() holds; says whether they
    // did within 10 s and prints the milliseconds from change's return.
    bool reachesScreen(
        const char *what, const std::function<void()> &change, const QList<QWidget *> &parts,
        const std::function<bool()> &shown = [] { return true; })
    {
        change();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            bool all = shown();
            for (QWidget *part : parts)
                all = all && part->isVisible() && paintedAsShown(part);
            if (all) {
                qInfo("%s on screen after %lld ms", what, clock.elapsed());
                return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(scratch.isValid()); }

    void init()
    {
        ScnLibDouble::reset();
        ScnLibDouble::setCreateFileOnStart(true);
        QFile::remove(appIniPath());
        writeIni("rec", "recDir", scratch.path());
        writeIni("control", "hideMainWnd", "0");
        writeIni("control", "showFloatWnd", "0");
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
    }

    void recordingRoadReachesTheScreen()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->height(), 310); // collapsed just after the first show
        auto *timerButton = w<QPushButton>("btn_rectimer");
        QTRY_VERIFY_WITH_TIMEOUT(paintedAsShown(timerButton), 5000);
        QVERIFY(reachesScreen("timer button",
                              [&] {
                                  writeIni("control", "recEndTimerEnable", "1");
                                  window->updateTimerButton();
                              },
                              {timerButton}));

        // A choice in the frame-rate pop-up menu, twice (the idle page shows
        // its button).
        auto *frameRateMenu = window->findChildren<PopMenuWidgetBase *>(QString(), Qt::FindDirectChildrenOnly).value(3);
        QVERIFY(frameRateMenu);
        auto *fps = w<QPushButton>("btn_fps");
        for (const QString &row : {QStringLiteral("60"), QStringLiteral("24")}) {
            window->on_btn_fps_clicked();
            QTRY_VERIFY(frameRateMenu->isVisible());
            QVERIFY(reachesScreen(
                "frame-rate button",
                [&] {
                    frameRateMenu->selectItem(row);
                    frameRateMenu->hide();
                },
                {fps}, [&] { return fps->text() == "帧率" + row; }));
        }

        // The start, with its countdown run modally over the window.
        auto *pages = w<QStackedWidget>("stackedWidget_record");
        QVERIFY(reachesScreen(
            "recording page after the countdown", [&] { window->on_btn_start_clicked(); }, {pages},
            [&] { return pages->currentIndex() == 1; }));

        ScnLibDouble::setRecTime(L"00:00:25");
        auto *second = w<QLabel>("label_second");
        QTRY_COMPARE_WITH_TIMEOUT(second->text(), QString("25"), 5000); // the next tick
        QVERIFY(reachesScreen("elapsed time", [] {}, {second}));

        auto *pause = w<QStackedWidget>("stackedWidget_pause");
        QVERIFY(reachesScreen(
            "pause look", [&] { window->on_btn_pulse_clicked(); }, {pause},
            [&] { return pause->currentIndex() == 1; }));

        QVERIFY(reachesScreen(
            "idle page after the stop", [&] { window->on_btn_stop_clicked(); }, {pages},
            [&] { return pages->currentIndex() == 0; }));
    }
};

QTEST_MAIN(TestOnScreen)
#include "tst_onscreen.moc"
