// The main window's recording road with the scripted engine: engine life
// cycle, start, tick, pause, stop and the recording report; failed starts,
// failures found by the tick and failed stops, each told in a box and never
// reported as a recording.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLibStatus.h"
#include "fakewebservice.h"
#include "recording/recfloatwnd.h"
#include "recording/recordingcontroller.h"
#include "recording/regionwnd.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// Drives a MainWindow through its recording controls against ScnLibDouble, which logs every engine
// call as text and answers with scripted return values and failures, while FakeWebService counts
// the report requests that reach it. initTestCase starts the service and installs the fake region
// picker once for the whole run. init resets the double and the settings file before each test and
// gives each test function its own save folder, so every test starts from an empty call log and a
// fresh ini. Each test writes the settings it needs and then builds the window, because the
// constructor reads them. Checks rest on the double's call log, the stacked widgets' page indexes,
// widget properties and the failure box's text; cleanup destroys the window and any other
// top-level windows left behind.
bool hasCall(const std::string &text)
{
    // The match is against the whole logged text, arguments included, so a bare function name
    // never matches; startPathAndCaptureRegion searches by prefix instead.
    const auto calls = ScnLibDouble::callTexts();
    return std::find(calls.begin(), calls.end(), text) != calls.end();
}

// The failure box the window shows, if any: its title and text.
QString failureBoxText()
{
    // Boxes are looked up among top-level widgets by object name, and a hidden box counts as none.
    // An empty result therefore means no failure box is on screen.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (w->objectName() == "recordingFailureBox" && w->isVisible())
            return w->findChild<QLabel *>("label")->text() + "|" + w->findChild<QLabel *>("label_tips")->text();
    return QString();
}

} // namespace

// Each private slot is one QtTest case, run in order. The _data slots feed rows to the slot of the
// same name, which runs once per row between init and cleanup.
class TestRecordingControl : public QObject
{
    Q_OBJECT

private:
    // Resetting this pointer destroys the window, and engineLifeCycle shows that destruction
    // uninitializes the engine. Tests rely on this to end a window at a chosen moment.
    std::unique_ptr<MainWindow> window;
    // Started once and shared by every test, so its request log keeps growing across tests;
    // reportsBefore marks where the current test's requests begin.
    FakeWebService service;
    // Holds the fake picker script, its marker and the per-test save folders. All of it is deleted
    // with the object when the test case ends.
    QTemporaryDir scratch;
    QString saveFolder;
    // The fake picker writes this file when it runs. Its existence proves a pick happened, and its
    // content is the ini path the picker was given.
    QString pickerMarker;
    // Size of the report log taken in init, before the test creates its window.
    int reportsBefore = 0;

    // Counts only the reports sent since init. For example, if 3 were logged before this test and
    // 4 are logged now, the result is 1.
    int reports() const { return service.requests("/v1/report/recording").size() - reportsBefore; }

    template <typename T = QWidget>
    T *w(const char *name)
    {
        // Looks up a named child of the window's form, cast to T; the default T gives a plain
        // QWidget.
        return formChild<T>(window.get(), name);
    }

    // Index 0 is the idle page and 1 the recording page, as every start and stop check here shows.
    int page() { return w<QStackedWidget>("stackedWidget_record")->currentIndex(); }

    // The top's own backdrop, which differs between idle and recording,
    // without the children drawn over it (what they show may change meanwhile).
    QImage backdropLook()
    {
        // The image is transparent and the same size as the widget, so it compares equal whenever
        // the backdrop paints the same.
        QWidget *top = w("widget_home_top");
        QImage image(top->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Only DrawWindowBackground is passed, without DrawChildren, so just the widget's own
        // background is painted into the image.
        top->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

private slots:
    void initTestCase()
    {
        // The picker marker and the script live in the scratch folder, so no later step can go on
        // without it.
        QVERIFY(scratch.isValid());
        pickerMarker = scratch.filePath("picker-ran");
        QVERIFY(installFakeRegionPicker(scratch.filePath("zonegrab.sh"), pickerMarker));
        QVERIFY(service.start());
        // Points this process's service calls at the fake service, so the window's reports reach
        // it.
        service.applyToThisProcess();
    }

    void init()
    {
        // Clears recorded calls and scripted returns and failures, so counts such as callCount
        // start from zero in every test.
        ScnLibDouble::reset();
        // Removing the ini makes each test start from defaults apart from the keys written just
        // below.
        QFile::remove(appIniPath());
        // Removing the marker makes its existence mean the picker ran during this test.
        QFile::remove(pickerMarker);
        // One folder per test function, e.g. "save-startPathAndCaptureRegion", so files from one
        // test never show in another's recording list.
        saveFolder = scratch.filePath(QString("save-%1").arg(QTest::currentTestFunction()));
        QDir().mkpath(saveFolder);
        writeIni("rec", "recDir", saveFolder);
        // With the countdown off, a start returns at once; startDuringCountdownIsIgnored turns it
        // back on.
        writeIni("control", "showCountDown", "0");
        // Keeps the window from being minimised at a start unless a test asks for that.
        writeIni("control", "hideMainWnd", "0");
        // Taken after the settings are written but before any window exists, so reports() counts
        // only this test's window.
        reportsBefore = service.requests("/v1/report/recording").size();
    }

    void cleanup()
    {
        // Destroying the window first also takes its boxes with it, so the next call meets only
        // top-levels the window does not own.
        window.reset(); // the failure boxes are its children
        deleteLeftoverWindows();
        // Undoes the screen layouts set by the monitor tests, so later tests see the real screens
        // again.
        clearScreenGeometriesOverride();
    }

    // Only the exact text "1" turns acceleration on. A missing key, "0" and "true" all give 0.
    void engineLifeCycle_data()
    {
        QTest::addColumn<QString>("speedUp");
        QTest::addColumn<int>("acceleration");
        QTest::newRow("absent") << QString() << 0;
        QTest::newRow("on") << "1" << 1;
        QTest::newRow("off") << "0" << 0;
        QTest::newRow("other text") << "true" << 0;
    }

    void engineLifeCycle()
    {
        QFETCH(QString, speedUp);
        QFETCH(int, acceleration);
        // A null string stands for the row where the key is not written at all, which differs from
        // writing an empty value.
        if (!speedUp.isNull())
            writeIni("rec", "dixSpeedUp", speedUp);
        // Construction alone starts the engine, so the calls checked below come from the
        // constructor.
        window.reset(new MainWindow());
        const std::vector<std::string> calls = ScnLibDouble::callTexts();
        // The opening calls must appear in exactly this order as the first entries of the log. Any
        // calls after them are allowed, which is why the size check below uses >=.
        const std::vector<std::string> expected = {
            "ScnLib_LoadSettingsW(ptr, \"Software\\ruvedurozizar\\\")",
            "ScnLib_SetLogPathW(\"" + (appDataPath() + "/log.txt").toStdString() + "\", 1)",
            "ScnLib_InitializeW(null)",
            "ScnLib_EnableGPUAcceleration(" + std::to_string(acceleration) + ")",
            "ScnLib_MonitorVolumeLevel(1)",
            "ScnLib_SelectAudioSourceDevice(1, -1)",
            "ScnLib_SelectAudioSourceDevice(0, -1)",
            "ScnLib_ShowCaptureRegionFrame(0)",
        };
        QVERIFY(calls.size() >= expected.size());
        // Comparing as QString makes a mismatch print both texts in the test log.
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(QString::fromStdString(calls[i]), QString::fromStdString(expected[i]));
        QCOMPARE(ScnLibDouble::callCount("ScnLib_Uninitialize"), 0);
        // Destruction must uninitialize exactly once, and it must be the last engine call.
        window.reset();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_Uninitialize"), 1);
        QCOMPARE(QString::fromStdString(ScnLibDouble::callTexts().back()), QString("ScnLib_Uninitialize()"));
    }

    // With no ini at all, the constructor chooses the save folder, creates it and writes it back
    // to the settings.
    void constructionStoresSaveFolderAndHandle()
    {
        // init has already written recDir, so the ini is removed again here to let the default
        // apply.
        QFile::remove(appIniPath());
        window.reset(new MainWindow());
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Tamberlyn";
        QCOMPARE(readIni("rec/recDir"), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // The window's native handle is stored as a decimal number under wnd/qthwnd.
        QCOMPARE(readIni("wnd/qthwnd"), QString::number(window->winId()));
        QCOMPARE(window->windowTitle(), QString("Corrabec"));
        QCOMPARE(w<QLabel>("label_storage")->text(), QString("录制文件大小 / 剩余磁盘空间"));
        // The window opens collapsed just after its first show.
        window->show();
        // The collapse happens after the first show has been handled, so the size is polled rather
        // than read at once.
        QTRY_COMPARE(window->size(), QSize(910, 310));
        QVERIFY(!w("widget_home_bottom")->isVisible());
    }

    void panelOpensAndCloses()
    {
        // Shown and collapsed first, so that every size change after that comes from the panel
        // buttons.
        window.reset(new MainWindow());
        window->show();
        QTRY_COMPARE(window->height(), 310);
        auto *reclist = w<QPushButton>("btn_reclist");
        auto *deal = w<QPushButton>("btn_dealvideo");
        reclist->click();
        // Opening the panel resizes the window at once during the click; no polling is needed.
        QCOMPARE(window->size(), QSize(910, 660));
        QCOMPARE(w<QStackedWidget>("stackedWidget_reclist")->currentIndex(), 0);
        // Index 1 of the list stack is the page for a folder with no recordings.
        QCOMPARE(w<QStackedWidget>("stackedWidget_list")->currentIndex(), 1); // empty folder: no data
        // The buttons' "put away" look is a flag the window's style sheet
        // selects on.
        const auto putAway = [](QWidget *button) { return button->property("pageOpen").toBool(); };
        QVERIFY(putAway(reclist));
        QVERIFY(w("widget_bottom")->property("panelOpen").toBool());
        // Clicking the other button while the panel is open switches pages without closing it;
        // both buttons keep the flag set.
        deal->click(); // switch pages: only the opened page's button changes look
        QCOMPARE(w<QStackedWidget>("stackedWidget_reclist")->currentIndex(), 1);
        QVERIFY(putAway(deal));
        QVERIFY(putAway(reclist));
        // Clicking the button of the page already open closes the panel and clears both flags.
        deal->click();
        QCOMPARE(window->size(), QSize(910, 310));
        QVERIFY(!putAway(reclist));
        QVERIFY(!putAway(deal));
        QVERIFY(!w("widget_bottom")->property("panelOpen").toBool());
    }

    void regionModeWithHiddenFrameOnlyPicks()
    {
        // Region mode restored from the settings shows the frame at once but must not run the
        // picker.
        writeIni("rec", "recScreenMode", "区域录制");
        window.reset(new MainWindow());
        QVERIFY(!QFile::exists(pickerMarker)); // restoring region mode does not pick
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        // A hidden frame makes the next start click pick a region instead of recording.
        frame->hide();

        // This first click runs the picker, shows the frame and stays idle; the engine is never
        // asked to start.
        window->on_btn_start_clicked();
        QVERIFY(QFile::exists(pickerMarker));
        QFile marker(pickerMarker);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        // The picker is handed the ini path, which the fake picker writes into its marker.
        QCOMPARE(QString::fromUtf8(marker.readAll()), appIniPath());
        QVERIFY(frame->isVisible());
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), 0);
        QCOMPARE(page(), 0);

        window->on_btn_start_clicked(); // the frame is shown now: this one records
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), 1);
        QCOMPARE(page(), 1);
    }

    // engineStarts is 1 only when the engine itself refuses. The game and folder checks fail
    // before the engine is ever asked.
    void failedStartsLeaveTheWindowIdleAndTellWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("engineStarts");
        QTest::newRow("the engine refuses") << "engine"
                                            << "录制引擎未能开始录制" << 1;
        QTest::newRow("game mode without a game window") << "game"
                                                         << "没有找到全屏运行的游戏窗口" << 0;
        QTest::newRow("save folder cannot be made") << "folder"
                                                    << "无法创建保存目录" << 0;
    }

    void failedStartsLeaveTheWindowIdleAndTellWhy()
    {
        QFETCH(QString, cause);
        QFETCH(QString, told);
        QFETCH(int, engineStarts);
        if (cause == "game")
            writeIni("rec", "recScreenMode", "游戏录制");
        if (cause == "folder") {
            // A plain file where a parent folder must be.
            QFile blocker(saveFolder + "/file");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            writeIni("rec", "recDir", saveFolder + "/file/sub");
        }
        // The window is minimised before the engine starts, so the test can check that a failed
        // start brings it back.
        writeIni("control", "hideMainWnd", "1");
        window.reset(new MainWindow());
        window->show();
        // A game window handle of 0 means none was found. This is set for every row but only
        // matters in game mode.
        ScnLibDouble::setReturn("ScnLib_GetGameWnd", 0);
        if (cause == "engine") {
            // A return of 0 marks the start as failed, and the failure carries an English reason
            // that must never reach the box.
            ScnLibDouble::setReturn("ScnLib_StartRecording", 0);
            ScnLibDouble::setFailure(SCNLIB_FAILURE_START, L"the capture region lies off the screen");
        }
        window->on_btn_start_clicked();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), engineStarts);
        // A start that failed must not be followed by a stop call.
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 0);
        QCOMPARE(page(), 0);
        QCOMPARE(w<QStackedWidget>("stackedWidget_record2")->currentIndex(), 0);
        QVERIFY(!w("widget_home_top")->property("recording").toBool());
        // The floating bar placed for the recording goes again.
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // The window, minimised for the engine's first picture, is back.
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        const QString box = failureBoxText();
        QVERIFY2(box.startsWith("无法开始录制|") && box.contains(told), qPrintable(box));
        QVERIFY2(!box.contains("capture region"), qPrintable(box)); // the engine's English stays in its log
        // Waiting gives a wrongly sent report time to arrive before the count is checked.
        QTest::qWait(200);
        QCOMPARE(reports(), 0);
    }

    // When the engine is told to start, the region frame has its recording
    // look, whatever the floating bar's setting, and the window is minimised
    // unless the settings keep it; the stop undoes both.
    void screenIsClearedBeforeTheEngineStarts_data()
    {
        // An empty hide value still writes the key; the test expects that to minimise the window
        // just like "1".
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("floatingBar");
        QTest::addColumn<QString>("hide");
        QTest::newRow("region, bar shown") << "区域录制"
                                           << "1"
                                           << "";
        QTest::newRow("region, bar off") << "区域录制"
                                         << "0"
                                         << "";
        QTest::newRow("region, window kept") << "区域录制"
                                             << "0"
                                             << "0";
        QTest::newRow("full screen") << "全屏录制"
                                     << "1"
                                     << "1";
        QTest::newRow("full screen, window kept") << "全屏录制"
                                                  << "1"
                                                  << "0";
    }

    void screenIsClearedBeforeTheEngineStarts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, floatingBar);
        QFETCH(QString, hide);
        writeIni("rec", "recScreenMode", mode);
        writeIni("control", "showFloatWnd", floatingBar);
        writeIni("control", "hideMainWnd", hide);
        // A 400 by 300 region stored in the settings, so region mode has a frame to record.
        storeRegionKeys(QRect(QPoint(100, 100), QPoint(499, 399)));
        window.reset(new MainWindow());
        window->show();
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame);
        // The frame's "widget" child is its toolbar. Being hidden is what the recording look means
        // here.
        QWidget *tools = frame->findChild<QWidget *>("widget");
        auto *controller = window->findChild<RecordingController *>();
        QVERIFY(tools && controller);
        bool lookThen = false, minimisedThen = false;
        int startsThen = -1;
        // The signal fires just before StartRecording, so the state read here is the state the
        // engine first sees. A count of 0 read here proves the signal comes before the call.
        connect(controller, &RecordingController::engineStarting, this, [&] {
            lookThen = tools->isHidden();
            minimisedThen = window->isMinimized();
            startsThen = ScnLibDouble::callCount("ScnLib_StartRecording");
        });
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QCOMPARE(startsThen, 0);
        // Only region mode has a frame to switch to the recording look.
        QCOMPARE(lookThen, mode == "区域录制");
        QCOMPARE(minimisedThen, hide != "0");
        // The window stays minimised after the start and comes back at the stop.
        QCOMPARE(window->isMinimized(), hide != "0");
        window->on_btn_stop_clicked();
        QVERIFY(!tools->isHidden());
        QVERIFY(!window->isMinimized());
    }

    // A bar docked in one recording starts the next one undocked at its
    // place, also when its slide was still under way at the stop.
    void floatingBarPlacedForARecordingStartsUndocked_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("full screen") << "全屏录制";
        QTest::newRow("region") << "区域录制";
    }

    void floatingBarPlacedForARecordingStartsUndocked()
    {
        QFETCH(QString, mode);
        writeIni("rec", "recScreenMode", mode);
        storeRegionKeys(QRect(QPoint(100, 100), QPoint(499, 399)));
        window.reset(new MainWindow());
        window->on_btn_start_clicked();
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar && bar->isVisible());
        // The bar's position at the start; a later start must put it back here.
        const QPoint placed = bar->pos();
        auto *slide = bar->findChild<QPropertyAnimation *>();
        QVERIFY(slide);
        // This starts the slide animation, which is still running when the stop and the new start
        // follow right away.
        bar->dockRightAndHide();
        QCOMPARE(bar->dockState(), int(recFloatWnd::DockedRight));
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        window->on_btn_stop_clicked();
        // The new start stops the running slide, clears the dock state and puts the bar back at
        // its placed position.
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QCOMPARE(bar->dockState(), int(recFloatWnd::NotDocked));
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(bar->pos(), placed);
        // Slides work again: the one cut off ran to its end.
        bar->dockRightAndHide();
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
    }

    void missingSaveFolderIsMadeAtTheStart()
    {
        const QString nested = saveFolder + "/a/b/c";
        writeIni("rec", "recDir", nested);
        window.reset(new MainWindow());
        // The folder exists when the constructor stores it and is deleted afterwards, so only the
        // start can create it again.
        QDir(saveFolder + "/a").removeRecursively(); // gone since the window stored it
        window->on_btn_start_clicked();
        // All three levels are created, the start goes on, and no box is shown.
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), 1);
        QCOMPARE(page(), 1);
        QVERIFY(failureBoxText().isEmpty());
    }

    void startPathAndCaptureRegion()
    {
        writeIni("rec", "recFileFormat", ".flv");
        window.reset(new MainWindow());
        // The region is stored after construction and still used, so it is read from the settings
        // at the start.
        storeRegionKeys(QRect(QPoint(10, 20), QPoint(809, 619)));
        // Clearing the log leaves only the calls made by this start.
        ScnLibDouble::clearCalls();
        const QDateTime before = QDateTime::currentDateTime();
        window->on_btn_start_clicked();
        QVERIFY(hasCall("ScnLib_SetCaptureRegion(10, 20, 809, 619)"));
        const auto paths = ScnLibDouble::callTexts("ScnLib_SetVideoPathW");
        QCOMPARE(int(paths.size()), 1);
        const QString text = QString::fromStdString(paths.front());
        // The file name is the start time as yyyyMMdd_hhmmss inside the stored folder, with the
        // format from the settings.
        const QRegularExpression re("ScnLib_SetVideoPathW\\(\"(.*)/(\\d{8}_\\d{6})\\.flv\"\\)");
        const auto m = re.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(1), saveFolder);
        const QDateTime named = QDateTime::fromString(m.captured(2), "yyyyMMdd_hhmmss");
        // The accepted window runs from 1 s before to 2 s after the time taken just before the
        // click. For example, with before at 12:00:00, names from 11:59:59 to 12:00:02 pass.
        QVERIFY(named.secsTo(before) <= 1 && before.secsTo(named) <= 2);
        // The start order: logo, region, path, start.
        const auto calls = ScnLibDouble::callTexts();
        // Returns the index of the first call starting with prefix, or the log's size if no call
        // does, so a missing call sorts last.
        auto at = [&](const std::string &prefix) {
            return std::find_if(calls.begin(), calls.end(),
                                [&](const std::string &c) { return c.rfind(prefix, 0) == 0; })
                - calls.begin();
        };
        // The logo is set with an empty path first, then the region, the path and the start, in
        // that order.
        QVERIFY(at("ScnLib_SetLogoImageW(\"\")") < at("ScnLib_SetCaptureRegion"));
        QVERIFY(at("ScnLib_SetCaptureRegion") < at("ScnLib_SetVideoPathW"));
        QVERIFY(at("ScnLib_SetVideoPathW") < at("ScnLib_StartRecording"));
        QCOMPARE(page(), 1);
        QVERIFY(w("widget_home_top")->property("recording").toBool());
    }

    void failuresStopTheRecordingAndAreTold_data()
    {
        // How the failure shows: found by the tick, or only by the stop
        // (the engine's stop fails, or the file is gone).
        QTest::addColumn<int>("code");
        // byTick rows set the failure and let a tick find it. The other rows reach the failure
        // only through the stop button.
        QTest::addColumn<bool>("byTick");
        QTest::addColumn<bool>("stopFails");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QString>("told");
        QTest::newRow("disk full, found by the tick")
            << SCNLIB_FAILURE_WRITE << true << false << true << "磁盘已满|已录制的部分保存在";
        QTest::newRow("format limit, found by the tick")
            << SCNLIB_FAILURE_LIMIT << true << false << true << "最大大小|已录制的部分保存在";
        QTest::newRow("capture failing, found by the tick")
            << SCNLIB_FAILURE_CAPTURE << true << false << true << "屏幕捕获|已录制的部分保存在";
        QTest::newRow("file deleted, found by the tick")
            << SCNLIB_FAILURE_FILE_GONE << true << false << false << "删除或移动|视频文件已不在";
        QTest::newRow("file deleted, then the stop button")
            << SCNLIB_FAILURE_NONE << false << false << false << "录制未能正常结束|视频文件已不在";
        // The encoder code is set only just before the stop, so the one tick in between sees no
        // failure.
        QTest::newRow("the engine's stop fails")
            << SCNLIB_FAILURE_ENCODER << false << true << true << "视频编码失败|已录制的部分保存在";
    }

    void failuresStopTheRecordingAndAreTold()
    {
        QFETCH(int, code);
        QFETCH(bool, byTick);
        QFETCH(bool, stopFails);
        QFETCH(bool, fileKept);
        QFETCH(QString, told);
        window.reset(new MainWindow());
        window->show();
        // With this set, the double creates a real file at the start, so the test can keep, grow
        // or delete it.
        ScnLibDouble::setCreateFileOnStart(true);
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        const QString file = currentRecordingPath();
        QVERIFY(QFileInfo(file).isFile());
        // A kept file gets bytes appended so it is not empty; otherwise it is deleted while the
        // recording runs.
        if (fileKept) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write("partial");
        } else {
            QVERIFY(QFile::remove(file));
        }
        // A healthy tick first: this shows that the deleted file alone does not end the recording
        // at a tick.
        ScnLibDouble::setRecTime(L"00:00:07");
        window->recTimeOut();
        QCOMPARE(page(), 1); // nothing failed yet

        if (stopFails)
            ScnLibDouble::setReturn("ScnLib_StopRecording", 0);
        // For stopFails rows, no failure is visible until the stop. The other rows set their code
        // now, and NONE leaves only the missing file to be found at the stop.
        ScnLibDouble::setFailure(stopFails ? SCNLIB_FAILURE_NONE : code, L"reason from the engine");
        if (byTick) {
            window->recTimeOut();
        } else {
            if (stopFails)
                ScnLibDouble::setFailure(code, L"reason from the engine");
            window->on_btn_stop_clicked();
        }
        // The engine is stopped exactly once, whether the tick or the button ended the recording.
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QCOMPARE(page(), 0);
        QCOMPARE(w<QStackedWidget>("stackedWidget_record2")->currentIndex(), 0);
        QVERIFY(!topLevel<recFloatWnd>()->isVisible());
        // The recording list is opened so the kept part can be seen.
        QVERIFY(w("widget_home_bottom")->isVisible()); // the list, with what was kept
        const QString box = failureBoxText();
        QVERIFY2(box.startsWith("录制已停止|"), qPrintable(box));
        for (const QString &part : told.split('|'))
            QVERIFY2(box.contains(part), qPrintable(box));
        QVERIFY2(!box.contains("reason from the engine"), qPrintable(box));
        // When the file was kept, its path appears in the box with the platform's native
        // separators.
        if (fileKept)
            QVERIFY2(box.contains(QDir::toNativeSeparators(file)), qPrintable(box));
        // No report of a recording: not now, not from a later stop while idle.
        QTest::qWait(300);
        QCOMPARE(reports(), 0);
        // A stop while already idle must not stop the engine again or send a report.
        window->on_btn_stop_clicked();
        QTest::qWait(300);
        QCOMPARE(reports(), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
    }

    void conditionsAreToldWhileTheRecordingGoesOn_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("told");
        QTest::newRow("sound server gone") << SCNLIB_FAILURE_SOUND_LOST << "声音服务中断";
        QTest::newRow("system sound cannot follow the output") << SCNLIB_FAILURE_SYSTEM_SOUND_LOST << "默认输出设备";
        QTest::newRow("no sound server at the start") << SCNLIB_FAILURE_NO_SOUND << "没有可用的声音服务";
        QTest::newRow("a chosen source without its device") << SCNLIB_FAILURE_SOUND_DEVICE_MISSING << "设备不可用";
    }

    // The whole of monitor 1 of two recorded: the notice opens on monitor 2.
    void conditionsAreToldWhileTheRecordingGoesOn()
    {
        QFETCH(int, code);
        QFETCH(QString, told);
        // The second monitor sits to the right of the first, and the test expects the notice
        // within it.
        const QRect second(1280, 0, 1280, 800);
        overrideScreenGeometries({{QRect(0, 0, 1280, 800), 1.0}, {second, 1.0}});
        window.reset(new MainWindow());
        window->show();
        ScnLibDouble::setCreateFileOnStart(true);
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        ScnLibDouble::setFailure(code, L"reason from the engine");
        // One tick that finds a non-fatal condition shows the box at once and keeps recording.
        window->recTimeOut();
        const QString box = failureBoxText();
        QVERIFY2(box.startsWith("录制仍在继续|") && box.contains(told), qPrintable(box));
        QVERIFY2(!box.contains("reason from the engine"), qPrintable(box));
        auto *shown = window->findChild<QDialog *>("recordingFailureBox");
        // The box's whole frame must fit inside the second monitor.
        QVERIFY(second.contains(shown->geometry()));
        QCOMPARE(page(), 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 0);
    }

    // The only monitor recorded: the notice waits for the stop, which it
    // does not hold, and opens then, over the window.
    void conditionWithNoRoomIsToldAtTheStop()
    {
        // With only one monitor, which is being recorded, there is no place for the notice during
        // the recording.
        overrideScreenGeometries({{QRect(0, 0, 1280, 800), 1.0}});
        window.reset(new MainWindow());
        window->show();
        ScnLibDouble::setCreateFileOnStart(true);
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        ScnLibDouble::setFailure(SCNLIB_FAILURE_SOUND_LOST, L"reason from the engine");
        // The first tick finds the condition and the second tick carries on; no box appears in
        // between.
        window->recTimeOut();
        ScnLibDouble::setRecTime(L"00:00:03");
        window->recTimeOut();
        QCOMPARE(failureBoxText(), QString());
        QCOMPARE(page(), 1);

        // The failure is cleared, so the stop itself goes well and only the condition held back
        // earlier is shown.
        ScnLibDouble::setFailure(SCNLIB_FAILURE_NONE, L"");
        window->on_btn_stop_clicked();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QCOMPARE(page(), 0);
        const QString box = failureBoxText();
        QVERIFY2(box.startsWith("录制仍在继续|") && box.contains("声音服务中断"), qPrintable(box));
        auto *shown = window->findChild<QDialog *>("recordingFailureBox");
        // The held-back box is centred on the window.
        QCOMPARE(shown->geometry().center(), window->geometry().center());
        // A condition does not cancel the report, unlike the failures above.
        QTRY_COMPARE(reports(), 1); // the recording itself ended well
    }

    void stopWithFileStopsOnceAndReports()
    {
        // An older recording already in the folder: the new one must top the list.
        QFile old(saveFolder + "/20200101_000000.mp4");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // Waiting more than a second puts the two files' creation times in different seconds, so
        // the list order is certain.
        QTest::qWait(1100); // creation times a second apart

        window.reset(new MainWindow());
        window->show();
        // Polling waits for the collapse, so the idle backdrop is captured in its final layout.
        QTRY_COMPARE(window->height(), 310); // laid out and collapsed
        const QImage idleLook = backdropLook();
        ScnLibDouble::setCreateFileOnStart(true);
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        QVERIFY(backdropLook() != idleLook);

        ScnLibDouble::setRecTime(L"00:01:05");
        window->recTimeOut();
        // The tick text "00:01:05" fills the minute label with 01 and the second label with 05.
        QCOMPARE(w<QLabel>("label_minute")->text(), QString("01"));
        QCOMPARE(w<QLabel>("label_second")->text(), QString("05"));
        QVERIFY(w<QLabel>("label_storage")->text().contains(" / "));

        window->on_btn_stop_clicked();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QCOMPARE(page(), 0);
        QCOMPARE(w<QStackedWidget>("stackedWidget_record2")->currentIndex(), 0);
        QCOMPARE(w<QLabel>("label_second")->text(), QString("00"));
        QVERIFY(!w("widget_home_top")->property("recording").toBool());
        QCOMPARE(backdropLook(), idleLook);
        QVERIFY(w("widget_home_bottom")->isVisible());
        auto *list = w<QListWidget>("listWidget");
        // Two items: the older file plus the new recording.
        QCOMPARE(list->count(), 2);
        const QString recorded = QFileInfo(currentRecordingPath()).fileName();
        auto *top = list->itemWidget(list->item(0));
        QVERIFY(top);
        // The newest recording is at the top, identified by its name label's tooltip.
        QVERIFY(top->findChild<QLabel *>("label_name")->toolTip() == recorded);

        QTRY_COMPARE(reports(), 1);
        const FakeRequest report = service.requests("/v1/report/recording").at(reportsBefore);
        QCOMPARE(report.path, QString("/v1/report/recording"));
        // 65 = 1 minute × 60 + 5 seconds, taken from the last tick.
        QCOMPARE(report.query, QString("duration=65"));

        // A second stop while idle: the engine is not stopped again, the
        // labels say 0 seconds.
        window->on_btn_stop_clicked();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        // A stop while idle still sends a report, with duration 0, as the next check shows.
        QTRY_COMPARE(reports(), 2);
        QCOMPARE(service.requests("/v1/report/recording").at(reportsBefore + 1).query, QString("duration=0"));
    }

    void windowGoesWhileTheReportWaits()
    {
        // The service takes the report and never answers; the window is
        // destroyed by an event handled inside the report's wait. The request
        // goes with it at once: no wait for the service's silence, no call
        // into the freed request (the sanitizer build sees a use after free or
        // a leak).
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "60000");
        // The service accepts the request and never answers, which keeps the window inside its
        // wait.
        service.setRoute("/v1/report/recording", QJsonObject{{"hang", true}});
        window.reset(new MainWindow());
        ScnLibDouble::setCreateFileOnStart(true);
        window->on_btn_start_clicked();
        window->on_btn_stop_clicked();

        // The loop level the test runs at. A higher level seen in the poll means the handler runs
        // inside a nested loop.
        const int outerLevel = QThread::currentThread()->loopLevel();
        int levelAtDestruction = -1;
        QElapsedTimer sinceDestruction;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // Acts once, as soon as the report has reached the service; after the reset, window is
            // empty and the test stops.
            if (window && reports() == 1) {
                levelAtDestruction = QThread::currentThread()->loopLevel();
                sinceDestruction.start();
                // Destroys the window from a timer handler, inside whatever loop is running at
                // that moment.
                window.reset();
            }
        });
        poll.start(20);
        // This returns only after the window is gone and every nested loop has unwound.
        QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
        poll.stop();
        const qint64 waited = sinceDestruction.elapsed();
        // The route and the environment are restored before the checks, because a failed QVERIFY
        // returns at once and would skip them.
        service.setReply("/v1/report/recording", 200, "{\"code\": 0}");
        qunsetenv("CORRABEC_TRANSFER_TIMEOUT_MS");
        QVERIFY2(levelAtDestruction > outerLevel, "destroyed outside the report's wait");
        QVERIFY2(waited < 10000, qPrintable(QString("the wait went on %1 ms after the window").arg(waited)));
    }

    void secondStartIsIgnored()
    {
        window.reset(new MainWindow());
        // After this start the window is recording, so both the later button click and the frame's
        // signal must be ignored.
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        window->on_btn_start_clicked(); // already recording
        regionWnd *frame = topLevel<regionWnd>();
        QVERIFY(frame);
        emit frame->startRecordSignal();
        // One start and one video path: neither a second engine start nor a second file name.
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetVideoPathW"), 1);
    }

    void startDuringCountdownIsIgnored()
    {
        // The countdown runs in a nested loop inside the start click, so the timer below fires
        // while it is still counting.
        writeIni("control", "showCountDown", "1");
        window.reset(new MainWindow());
        int nested = 0;
        // 600 ms is meant to fall inside the countdown; the nested click there must change
        // nothing.
        QTimer::singleShot(600, window.get(), [&] {
            ++nested;
            window->on_btn_start_clicked(); // the hotkey during the countdown
        });
        window->on_btn_start_clicked();
        // The nested click ran before the outer click returned, and the engine was still started
        // only once.
        QCOMPARE(nested, 1);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StartRecording"), 1);
        QCOMPARE(page(), 1);
    }

    void floatingBarDrivesTheRecording()
    {
        window.reset(new MainWindow());
        window->on_btn_start_clicked();
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        ScnLibDouble::setRecTime(L"00:00:03");
        window->recTimeOut();
        // The tick updates the bar's labels as well as the window's.
        QCOMPARE(bar->findChild<QLabel *>("label_second")->text(), QString("03"));
        // The bar's signals call straight through to the engine's pause, resume and stop.
        emit bar->pauseRec();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 1);
        emit bar->resumeRec();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 1);
        emit bar->stopRec();
        QCOMPARE(page(), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_StopRecording"), 1);
        QVERIFY(!bar->isVisible());
    }

    // The bar docks 5 s into the recording that showed it; a stop and a new
    // start begin those 5 s again, so the earlier start never docks it early.
    void floatingBarDocksFiveSecondsIntoItsOwnRecording()
    {
        window.reset(new MainWindow());
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        window->on_btn_start_clicked();
        recFloatWnd *bar = topLevel<recFloatWnd>();
        QVERIFY(bar && bar->isVisible());
        // The first recording lasts 2 s, so its own 5 s mark would fall 3 s into the second one.
        QTest::qWait(2000);
        window->on_btn_stop_clicked();
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        window->on_btn_start_clicked();
        QVERIFY(bar->isVisible());
        // At 6 s after the first start, a timer left over from that start would already have
        // docked the bar.
        QTRY_VERIFY_WITH_TIMEOUT(sinceFirst.elapsed() >= 6000, 10000);
        // Checked while the second start's 5 s still run (a starved test
        // process may get here later).
        if (sinceSecond.elapsed() < 4700)
            QCOMPARE(bar->dockState(), int(recFloatWnd::NotDocked));
        QTRY_COMPARE_WITH_TIMEOUT(bar->dockState(), int(recFloatWnd::DockedRight), 10000);
        // 4750 ms is 5000 ms less 5 %.
        QVERIFY(sinceSecond.elapsed() >= 4750); // a coarse timer may fire 5 % early
    }

    void floatingBarSwitchedOff()
    {
        writeIni("control", "showFloatWnd", "0");
        window.reset(new MainWindow());
        window->on_btn_start_clicked();
        QCOMPARE(page(), 1);
        recFloatWnd *bar = topLevel<recFloatWnd>();
        // The bar exists but is never shown.
        QVERIFY(bar && bar->isHidden());
    }

    void pauseAndResume()
    {
        window.reset(new MainWindow());
        window->on_btn_start_clicked();
        ScnLibDouble::setRecTime(L"00:00:07");
        window->recTimeOut();
        // Pausing turns the pause stack to page 1.
        window->on_btn_pulse_clicked();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 1);
        QCOMPARE(w<QStackedWidget>("stackedWidget_pause")->currentIndex(), 1);
        // A pause while already paused calls nothing.
        window->pauseRecSlot(); // already paused: the engine is not asked again
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 1);
        ScnLibDouble::setRecTime(L"00:00:09");
        // Ticks are ignored while paused: the label keeps 07 although the engine reports 09.
        window->recTimeOut(); // the tick rests while paused
        QCOMPARE(w<QLabel>("label_second")->text(), QString("07"));
        // The hotkey toggles: while paused, it resumes.
        window->shortKeyPauseResume();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 1);
        QCOMPARE(w<QStackedWidget>("stackedWidget_pause")->currentIndex(), 0);
        // A resume while running calls nothing.
        window->on_btn_resume_clicked(); // running: nothing to resume
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 1);
    }

    void pauseHotkeyWhileIdleDoesNothing()
    {
        window.reset(new MainWindow());
        // While idle, the hotkey neither pauses nor resumes.
        window->shortKeyPauseResume();
        QCOMPARE(ScnLibDouble::callCount("ScnLib_PauseRecording"), 0);
        QCOMPARE(ScnLibDouble::callCount("ScnLib_ResumeRecording"), 0);
    }

    void timeLabelsNeedThreeParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seconds");
        // clang-format off
        QTest::newRow("three") << "01:02:03" << "03";
        // Any count of parts other than three leaves the second label at 00.
        QTest::newRow("two") << "02:03" << "00";
        QTest::newRow("four") << "00:01:02:03" << "00";
        // clang-format on
    }

    void timeLabelsNeedThreeParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, seconds);
        window.reset(new MainWindow());
        window->setTimeLabels(text);
        QCOMPARE(w<QLabel>("label_second")->text(), seconds);
        if (seconds == "03")
            QCOMPARE(window->elapsedSeconds(), 3723);
    }

private:
    static QString currentRecordingPath()
    {
        // The path comes from the last SetVideoPathW call, so at least one start must have logged
        // one.
        const auto paths = ScnLibDouble::callTexts("ScnLib_SetVideoPathW");
        const QString text = QString::fromStdString(paths.back());
        // Keeps the text after the first quote and drops the closing `")`. For example,
        // ScnLib_SetVideoPathW("/d/name.mp4") gives /d/name.mp4.
        return text.mid(text.indexOf('"') + 1).chopped(2);
    }
};

// Creates the application object the widgets need and runs every slot of this test case.
QTEST_MAIN(TestRecordingControl)
#include "tst_recordingcontrol.moc"
