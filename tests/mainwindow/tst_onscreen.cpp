// What the main window shows on a real X display, read from the window's own
// pixels, through a recording with the scripted engine: each change of the
// recorder's state (the page after the countdown's modal run, the elapsed
// time, the pause look, the frame-rate button after its pop-up menu, the idle
// page after the stop, what changed while the window was minimised, the new
// recording's row in the list after a stop) reaches the screen with no remap;
// each time is printed (well under 100 ms on an idle machine; not asserted,
// since a loaded machine paints later without the window having stopped
// painting).
#include "mainwindowtesting.h"
#include "mediafixture.h"
#include "onscreen.h"
#include "recording/mainwindow.h"
#include "recording/videolistitemwidget.h"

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
    QString sample; // a real 2.5-s recording, outside the recording folder
    std::unique_ptr<QTemporaryDir> folder;

    template <typename T = QWidget>
    T *w(const char *name)
    {
        return formChild<T>(window.get(), name);
    }

    // The time from change's return until every part's pixels on the screen
    // equal a fresh rendering and shown() holds, printed; says whether that
    // happened within 10 s.
    bool reachesScreen(
        const char *what, const std::function<void()> &change, const QList<QWidget *> &parts,
        const std::function<bool()> &shown = [] { return true; })
    {
        return reachesScreen(
            what, change, [&] { return parts; }, shown);
    }

    // The same for parts that exist only after the change (rows of a list).
    bool reachesScreen(const char *what, const std::function<void()> &change,
                       const std::function<QList<QWidget *>()> &parts, const std::function<bool()> &shown)
    {
        const qint64 ms = timeToScreen(change, parts, shown);
        if (ms >= 0)
            qInfo("%s on screen after %lld ms", what, ms);
        return ms >= 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        sample = makeMedia(scratch.path(), QStringLiteral("sample"), QStringLiteral("mp4"), 2.5);
        QVERIFY(!sample.isEmpty());
    }

    void init()
    {
        ScnLibDouble::reset();
        ScnLibDouble::setCreateFileOnStart(true);
        QFile::remove(appIniPath());
        folder = std::make_unique<QTemporaryDir>();
        writeIni("rec", "recDir", folder->path());
        writeIni("control", "hideMainWnd", "0");
        writeIni("control", "showFloatWnd", "0");
    }

    void cleanup()
    {
        window.reset();
        deleteLeftoverWindows();
        folder.reset();
    }

    // A recording started with the window set to minimise itself: it
    // records and the window is minimised.
    void startMinimised()
    {
        writeIni("control", "hideMainWnd", "1");
        writeIni("control", "showCountDown", "0");
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(window->height(), 310, 5000);
        window->on_btn_start_clicked();
        QCOMPARE(w<QStackedWidget>("stackedWidget_record")->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), 5000);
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

    // Changes made while the window is minimised (the time, the pause look)
    // show as soon as it is restored, with nothing else to repaint it.
    void minimisedWindowShowsWhatChangedMeanwhile()
    {
        startMinimised();
        if (QTest::currentTestFailed())
            return;
        ScnLibDouble::setRecTime(L"00:00:42");
        auto *second = w<QLabel>("label_second");
        QTRY_COMPARE_WITH_TIMEOUT(second->text(), QString("42"), 5000); // the next tick
        window->on_btn_pulse_clicked();
        auto *pause = w<QStackedWidget>("stackedWidget_pause");
        QCOMPARE(pause->currentIndex(), 1);
        QVERIFY(window->isMinimized());

        QVERIFY(reachesScreen(
            "time and pause look after the restore", [&] { window->showMainWndSlot(); },
            {second, w("label_minute"), pause, w("stackedWidget_record")},
            [&] { return !window->isMinimized() && window->isVisible(); }));
        QCOMPARE(w<QStackedWidget>("stackedWidget_record")->currentIndex(), 1);
        window->on_btn_stop_clicked();
    }

    // A stop while minimised brings the window back with the list open; the
    // new recording's row shows its name and, once its reader has it, its
    // duration.
    void stopShowsTheNewRecordingsRowWithItsDuration()
    {
        startMinimised();
        if (QTest::currentTestFailed())
            return;
        const QFileInfoList made = QDir(folder->path()).entryInfoList(QDir::Files);
        QCOMPARE(made.size(), 1);
        const QString path = made.first().absoluteFilePath();
        // The scripted engine leaves an empty file; a real one takes its place.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(sample, path));

        auto *list = w<QListWidget>("listWidget");
        const auto newRow = [&]() -> VideoListItemWidget * {
            if (list->count() != 1)
                return nullptr;
            auto *row = qobject_cast<VideoListItemWidget *>(list->itemWidget(list->item(0)));
            return row && row->fileInfo().absoluteFilePath() == path ? row : nullptr;
        };
        const auto rowLabel = [&](const char *name) { return newRow()->findChild<QLabel *>(name); };
        const bool onScreen = reachesScreen(
            "new recording's row with its duration", [&] { window->on_btn_stop_clicked(); },
            [&] {
                return QList<QWidget *>{rowLabel("label_name"), rowLabel("label_time")};
            },
            [&] {
                return !window->isMinimized() && newRow()
                    && rowLabel("label_time")->text() == QLatin1String("00:00:02");
            });
        if (!onScreen)
            qWarning("minimised %d, visible %d, rows %d, the new one's time %s", int(window->isMinimized()),
                     int(window->isVisible()), list->count(),
                     newRow() ? qPrintable(rowLabel("label_time")->text()) : "(no row)");
        QVERIFY(onScreen);
        QCOMPARE(rowLabel("label_name")->text(), made.first().fileName());
        QVERIFY(w("listWidget")->isVisible());
        QCOMPARE(window->height(), 660);
    }
};

QTEST_MAIN(TestOnScreen)
#include "tst_onscreen.moc"
