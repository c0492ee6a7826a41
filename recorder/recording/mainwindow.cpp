#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "ScnLib.h"
#include "commonnetrequest.h"
#include "countdowndialog.h"
#include "custommenu.h"
#include "messageboxdialog.h"
#include "recfloatwnd.h"
#include "regionwnd.h"
#include "settingsstore.h"
#include "shadowscreen.h"
#include "shadowwindow.h"
#include "utils.h"
#include "videolistbuilder.h"
#include "videolistitemwidget.h"
#include "webservice.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kFullScreen = QStringLiteral("全屏录制");
const QString kRegion = QStringLiteral("区域录制");
const QString kGame = QStringLiteral("游戏录制");
const QString kSelectIcon = QStringLiteral(":/Resources/menuwidget/icon_public_select.png");
const QString kClearIcon = QStringLiteral(":/Resources/logo/touming.png");
const wchar_t kEngineSettingsKey[] = L"Software\\ruvedurozizar\\";

QString regionPickerOverride;

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

QString currentVideoPath()
{
    wchar_t buffer[SCNLIB_VIDEO_PATH_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    ScnLib_GetVideoPathW(buffer, 1);
    buffer[SCNLIB_VIDEO_PATH_CHARS - 1] = L'\0';
    return QString::fromWCharArray(buffer).replace('\\', '/');
}

QString currentRecTime()
{
    wchar_t buffer[SCNLIB_REC_TIME_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    ScnLib_GetRecTimeW(buffer);
    buffer[SCNLIB_REC_TIME_CHARS - 1] = L'\0';
    return QString::fromWCharArray(buffer);
}

int iniInt(const QString &key)
{
    return readIni(key).toInt(); // empty or unreadable: 0
}

void writeRegion(const ScreenRect &r)
{
    storeRecRegion(r.left, r.top, r.right, r.bottom);
}

QString defaultSaveFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/" + QStringLiteral("Tamberlyn");
}

QString bottomButtonStyle(const QString &button, const QString &normal, const QString &hover, const QString &press)
{
    return QStringLiteral("#%1{border-image: url(%2);color: #FFFFFF;font: 75 14px \"微软雅黑\";}"
                          "#%1:hover{border-image: url(%3);color: #389BFD;}"
                          "#%1:pressed{border-image: url(%4);color: #2C7CCA;}")
        .arg(button, normal, hover, press);
}

} // namespace

QString MainWindow::regionPickerProgram()
{
    return regionPickerOverride.isEmpty() ? appDirPath() + "/Zonegrab" : regionPickerOverride;
}

void MainWindow::setRegionPickerProgram(const QString &path)
{
    regionPickerOverride = path;
}

MainWindow::MainWindow(QWidget *parent)
    : BaseMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Corrabec")); // a second start finds the running one by this title
    constructing = true;
    ui->label_username->hide();

    buildMonitors();
    startEngine();

    recTimer = new QTimer(this);
    connect(recTimer, &QTimer::timeout, this, &MainWindow::recTimeOut);

    // The window opens collapsed just after its first show.
    auto *collapseTimer = new QTimer(this);
    collapseTimer->setSingleShot(true);
    connect(collapseTimer, &QTimer::timeout, this, [this, collapseTimer] {
        collapsePanel();
        collapseTimer->deleteLater();
    });
    collapseTimer->start(10);

    timedEndTimer = new QTimer(this);

    buildCaptureMenus();

    ui->btn_login->installEventFilter(this);
    ui->label_username->installEventFilter(this);

    floatWnd = new recFloatWnd(nullptr);
    connect(floatWnd, &recFloatWnd::resumeRec, this, &MainWindow::resumeRecSlot);
    connect(floatWnd, &recFloatWnd::pauseRec, this, &MainWindow::pauseRecSlot);
    connect(floatWnd, &recFloatWnd::stopRec, this, &MainWindow::stopRecSlot);
    connect(floatWnd, &recFloatWnd::showMainWnd, this, &MainWindow::showMainWndSlot);
    floatWnd->hide();

    shadowWindow = new ShadowWindow(this);
    shadowWindow->setObjectName("ShadowWindowObj");
    shadowWindow->setStyleSheet("#ShadowWindowObj{background-color: rgba(0, 0, 0, 40%);border-radius:10px;}");
    hideShadowWindow();

    ui->listWidget->setAlternatingRowColors(true);

    QString saveFolder = readIni("rec/recDir");
    if (saveFolder.isEmpty()) {
        saveFolder = defaultSaveFolder();
        QDir().mkpath(saveFolder);
        writeIni("rec", "recDir", saveFolder);
    }

    regionWindow = new regionWnd(nullptr);
    connect(regionWindow, &regionWnd::startRecordSignal, this, &MainWindow::on_btn_start_clicked);

    restoreCaptureMode();

    ui->label_icon->setFixedSize(225, 30);
    writeIni("wnd", "qthwnd", QString::number(winId())); // an X11 window id

    reportRequest = new CommonNetRequest();
    reportRequest->SetPostMode(false);

    ui->label_storage->setText(QStringLiteral("录制文件大小 / 剩余磁盘空间"));
    constructing = false;
}

MainWindow::~MainWindow()
{
    delete ui;
    ui = nullptr;
    if (recTimer) {
        recTimer->stop();
        recTimer->deleteLater();
        recTimer = nullptr;
    }
    qDeleteAll(shadowScreens);
    shadowScreens.clear();
    ScnLib_Uninitialize();
}

void MainWindow::startEngine()
{
    ScnLib_LoadSettingsW(HKEY_CURRENT_USER, kEngineSettingsKey);
    ScnLib_SetLogPathW(wide(appDataPath() + "/log.txt").c_str(), 1);
    ScnLib_InitializeW(nullptr);
    ScnLib_EnableGPUAcceleration(readIni("rec/dixSpeedUp") == "1" ? 1 : 0);
    ScnLib_MonitorVolumeLevel(1);
    ScnLib_SelectAudioSourceDevice(SCNLIB_SOURCE_SYSTEM, -1);
    ScnLib_SelectAudioSourceDevice(SCNLIB_SOURCE_MIC, -1);
    ScnLib_ShowCaptureRegionFrame(0);
}

// ---- window ---------------------------------------------------------------

QWidget *MainWindow::dragWidget()
{
    return ui ? ui->centralwidget : nullptr;
}

QWidget *MainWindow::dropWidget()
{
    return nullptr;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !constructing)
        resizeWnd();
    return BaseMainWindow::eventFilter(watched, event);
}

void MainWindow::showShadowWindow()
{
    if (!shadowWindow)
        return;
    shadowWindow->setGeometry(QRect(QPoint(8, 8), QPoint(width() - 9, height() - 9)));
    shadowWindow->show();
}

void MainWindow::hideShadowWindow()
{
    if (!shadowWindow)
        return;
    shadowWindow->hide();
    ui->centralwidget->repaint();
    ui->centralwidget->update();
}

void MainWindow::collapsePanel()
{
    ui->widget_home_bottom->hide();
    ui->widget_bottom->setStyleSheet("#widget_bottom{background-color: #1C1D1F;border-bottom-right-radius:12px;"
                                     "border-bottom-left-radius:12px;border:none;}");
    ui->btn_reclist->setStyleSheet(bottomButtonStyle("btn_reclist", ":/Resources/home/icon_shortcut_video_recorded.png",
                                                     ":/Resources/home/icon_shortcut_video_recorded_hover.png",
                                                     ":/Resources/home/icon_shortcut_video_recorded_press.png"));
    ui->btn_dealvideo->setStyleSheet(bottomButtonStyle("btn_dealvideo",
                                                       ":/Resources/home/icon_process_video_recorded.png",
                                                       ":/Resources/home/icon_process_video_recorded_hover.png",
                                                       ":/Resources/home/icon_process_video_recorded_press.png"));
    setFixedSize(910, 310);
    resize(910, 310);
}

void MainWindow::showRecordList(bool list)
{
    ui->widget_home_bottom->show();
    ui->widget_bottom->setStyleSheet("#widget_bottom{background-color: #1C1D1F;border-bottom-right-radius:0px;"
                                     "border-bottom-left-radius:0px;border:none;}");
    ui->widget_bottom->update();
    if (list)
        ui->btn_reclist->setStyleSheet(
            bottomButtonStyle("btn_reclist", ":/Resources/home/icon_shortcut_video_recorded_put_it_away.png",
                              ":/Resources/home/icon_shortcut_video_recorded_hover_put_it_away.png",
                              ":/Resources/home/icon_shortcut_video_recorded_press_put_it_away.png"));
    else
        ui->btn_dealvideo->setStyleSheet(
            bottomButtonStyle("btn_dealvideo", ":/Resources/home/icon_process_video_recorded_put_it_away.png",
                              ":/Resources/home/icon_process_video_recorded_hover_put_it_away.png",
                              ":/Resources/home/icon_process_video_recorded_press_put_it_away.png"));
    setFixedSize(910, 660);
    resize(910, 660);
    ui->stackedWidget_reclist->setCurrentIndex(list ? 0 : 1);
    if (list)
        rebuildRecordList();
}

void MainWindow::resizeWnd()
{
    const int h = ui->widget_home_bottom->isVisible() ? 662 : 312;
    // Two sizes in a row make the frameless window lay out and paint afresh.
    setFixedSize(910, h);
    resize(910, h);
    setFixedSize(910, h - 2);
    resize(910, h - 2);
}

void MainWindow::on_btn_min_clicked()
{
    showMinimized();
}

void MainWindow::on_btn_reclist_clicked()
{
    if (ui->widget_home_bottom->isVisible() && ui->stackedWidget_reclist->currentIndex() == 0)
        collapsePanel();
    else
        showRecordList(true);
}

void MainWindow::on_btn_dealvideo_clicked()
{
    if (ui->widget_home_bottom->isVisible() && ui->stackedWidget_reclist->currentIndex() == 1)
        collapsePanel();
    else
        showRecordList(false);
}

void MainWindow::showMainWndSlot()
{
    if (isVisible() && !isMinimized()) {
        showMinimized();
    } else if (isMinimized()) {
        showNormal();
        collapsePanel();
    } else {
        showNormal();
    }
}

void MainWindow::rebuildRecordList()
{
    const QList<VideoListItemWidget *> rows = VideoListBuilder::rebuild(ui->listWidget, readIni("rec/recDir"), this);
    for (VideoListItemWidget *row : rows)
        connect(row, &VideoListItemWidget::deleteMe, this, &MainWindow::recListItemdelete);
    ui->stackedWidget_list->setCurrentIndex(rows.isEmpty() ? 1 : 0);
}

void MainWindow::recListItemdelete(QFileInfo fileInfo)
{
    showShadowWindow();
    MessageBoxDialog box(this);
    box.setText(QStringLiteral("确定删除吗？"), QStringLiteral("本地文件也会同步删除"), QStringLiteral("确定删除"),
                QStringLiteral("取消"));
    centerWidget(&box, this, true);
    box.setFocus(Qt::OtherFocusReason);
    box.raise();
    const int result = box.exec();
    hideShadowWindow();
    if (result != QDialog::Accepted)
        return;

    // A file that could not be removed keeps its row: the list shows what is on disk.
    VideoListBuilder::deleteRecording(ui->listWidget, fileInfo);
    ui->stackedWidget_list->setCurrentIndex(ui->listWidget->count() > 0 ? 0 : 1);
}

// ---- recording ------------------------------------------------------------

QString MainWindow::recordingFilePath() const
{
    QString folder = readIni("rec/recDir");
    if (folder.isEmpty())
        folder = defaultSaveFolder();
    QString extension = readIni("rec/recFileFormat");
    if (extension.isEmpty())
        extension = QStringLiteral(".mp4");
    return folder + "/" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") + extension;
}

void MainWindow::on_btn_start_clicked()
{
    // The countdown runs a nested event loop; a second start arriving there
    // (hotkey, region frame) or during a recording is ignored.
    if (startInProgress || ui->stackedWidget_record->currentIndex() != 0)
        return;
    startInProgress = true;
    const auto done = qScopeGuard([this] { startInProgress = false; });

    if (ui->btn_rec_screen->text() == kRegion && !regionWindow->isVisible()) {
        runRegionPicker();
        regionWindow->loadRegion();
        regionWindow->show();
        return;
    }

    ScnLib_SetLogoImageW(L"");

    if (readIni("control/showCountDown") != "0") {
        CountDownDialog countDown(nullptr);
        countDown.exec();
    }

    if (floatWnd) {
        floatWnd->setFocus(Qt::OtherFocusReason);
        if (readIni("control/showFloatWnd") == "0")
            floatWnd->hide();
        else
            placeFloatWnd();
        floatWnd->setRecordingLook();
    }

    if ((readIni("recRegion/top").isEmpty() || readIni("recRegion/bottom").isEmpty()) && screenRectMap.size() > 1)
        writeRegion(chosenScreenRect(screenRectMap, ui->label_screenName->text()));

    ScnLib_SetCaptureRegion(iniInt("recRegion/left"), iniInt("recRegion/top"), iniInt("recRegion/right"),
                            iniInt("recRegion/bottom"));

    if (ScnLib_IsGameCaptureModeEnabled() != 0 && ScnLib_GetGameWnd() == 0)
        return;

    ScnLib_SetVideoPathW(wide(recordingFilePath()).c_str());
    if (ScnLib_StartRecording() == 0) {
        on_btn_stop_clicked();
        return;
    }

    if (readIni("control/recEndTimerEnable") == "1") {
        const qint64 total =
            ((readIni("control/recEndTimer_h").toLongLong() * 60 + readIni("control/recEndTimer_m").toLongLong()) * 60
             + readIni("control/recEndTimer_s").toLongLong())
            * 1000;
        timedEndTimer->stop();
        if (total > 900)
            timedEndTimer->start(int(qMin<qint64>(total, INT_MAX)));
    }

    ui->widget_home_top->setStyleSheet("#widget_home_top{border-image: url(:/Resources/home/table_bg_02.png);}");
    ui->widget_home_top->update();
    if (ui->stackedWidget_record->currentIndex() == 0) {
        ui->stackedWidget_record->setCurrentIndex(1);
        ui->stackedWidget_record2->setCurrentIndex(1);
        ui->stackedWidget_pause->setCurrentIndex(0);
    }
    ui->page_recording->repaint();
    ui->page_recording->update();
    growth.reset();
    recTimer->stop();
    recTimer->start(1000);

    if (readIni("control/hideMainWnd") != "0") {
        showMinimized();
    } else {
        collapsePanel();
        resizeWnd();
    }
}

void MainWindow::placeFloatWnd()
{
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    const int n = monitorNumber(ui->label_screenName->text());
    ScreenGeometry monitor;
    if (!screens.isEmpty())
        monitor = (n >= 1 && n <= screens.size()) ? screens.at(n - 1) : screens.first();
    const QRect geo = monitor.logical;

    if (ui->btn_rec_screen->text() != kRegion) {
        floatWnd->move(geo.right() - floatWnd->width() + 1, geo.bottom() - 199);
        floatWnd->refreshScreenSize();
        auto *dockTimer = new QTimer(this);
        dockTimer->setSingleShot(true);
        connect(dockTimer, &QTimer::timeout, this, [this, geo, dockTimer] {
            floatWnd->move(geo.right() - 23, geo.bottom() - 199);
            floatWnd->dockRightAndHide();
            dockTimer->deleteLater();
        });
        dockTimer->start(5000);
    } else {
        regionWindow->setRecording(true);
        const double ratio = monitor.devicePixelRatio > 0 ? monitor.devicePixelRatio : 1.0;
        const int x = int(std::trunc(iniInt("recRegion/right") / ratio - floatWnd->width()));
        const int y = int(std::trunc(iniInt("recRegion/bottom") / ratio));
        floatWnd->move(x, y);
        floatWnd->refreshScreenSize();
    }
    floatWnd->show();
}

void MainWindow::on_btn_stop_clicked()
{
    if (readIni("control/recEndTimer_thisTime") == "1") {
        writeIni("control", "recEndTimerEnable", "0");
        timedEndTimer->stop();
    }
    const int seconds = elapsedSeconds();
    const QString path = currentVideoPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;

    if (ui->stackedWidget_record->currentIndex() == 1) {
        ui->widget_home_top->setStyleSheet("#widget_home_top{border-image: url(:/Resources/home/table_bg_01.png);}");
        ui->widget_home_top->update();
        ui->stackedWidget_record->setCurrentIndex(0);
        ui->stackedWidget_record2->setCurrentIndex(0);
        ui->label_hour->setText("00");
        ui->label_minute->setText("00");
        ui->label_second->setText("00");
        regionWindow->setRecording(false);
        if (floatWnd) {
            floatWnd->resetTimeLabels();
            floatWnd->hide();
        }
        recTimer->stop();
        ScnLib_StopRecording();
        showNormal();
        showRecordList(true);
    }

    const QString url =
        QStringLiteral("%1duration=%2").arg(webServiceHttpBase() + "/v1/report/recording?", QString::number(seconds));
    reportRequest->SetParams(url, "10002", installChannel(), "");
    reportRequest->start(QThread::InheritPriority);
}

void MainWindow::pauseRecording()
{
    ScnLib_PauseRecording();
    if (ui->stackedWidget_pause->currentIndex() == 0)
        ui->stackedWidget_pause->setCurrentIndex(1);
    if (floatWnd)
        floatWnd->setPausedLook();
}

void MainWindow::resumeRecording()
{
    if (ui->stackedWidget_pause->currentIndex() == 1) {
        ui->stackedWidget_pause->setCurrentIndex(0);
        ScnLib_ResumeRecording();
    }
    if (floatWnd)
        floatWnd->setRecordingLook();
}

void MainWindow::on_btn_pulse_clicked()
{
    if (ScnLib_IsPaused() == 0)
        pauseRecording();
}

void MainWindow::pauseRecSlot()
{
    on_btn_pulse_clicked();
}

void MainWindow::on_btn_resume_clicked()
{
    if (ScnLib_IsPaused() != 0)
        resumeRecording();
}

void MainWindow::resumeRecSlot()
{
    on_btn_resume_clicked();
}

void MainWindow::stopRecSlot()
{
    on_btn_stop_clicked();
}

void MainWindow::shortKeyStartStop()
{
    if (ui->stackedWidget_record->currentIndex() != 0)
        on_btn_stop_clicked();
    else
        on_btn_start_clicked();
}

void MainWindow::shortKeyPauseResume()
{
    if (ui->stackedWidget_record->currentIndex() == 0)
        return;
    if (ui->stackedWidget_pause->currentIndex() == 0) {
        if (ScnLib_IsPaused() == 0)
            pauseRecording();
    } else if (ScnLib_IsPaused() != 0) {
        resumeRecording();
    }
}

void MainWindow::recTimeOut()
{
    if (ui->stackedWidget_pause->currentIndex() == 1)
        return;
    setTimeLabels(ScnLib_IsRecording() != 0 ? currentRecTime() : QStringLiteral("00:00:00"));

    const QString path = currentVideoPath();
    const QFileInfo info(path);
    const bool readable = !path.isEmpty() && info.isFile();
    const quint64 shown = growth.tick(readable ? quint64(info.size()) : 0, readable);
    ui->label_storage->setText(fileSizeText(qint64(shown)) + " / " + fileSizeText(freeBytesForPath(path)));
    ui->label_storage->repaint();
    ui->label_storage->update();
}

void MainWindow::setTimeLabels(const QString &text)
{
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return;
    ui->label_hour->setText(parts.at(0));
    ui->label_minute->setText(parts.at(1));
    ui->label_second->setText(parts.at(2));
    if (floatWnd)
        floatWnd->setTimeLabels(parts.at(0), parts.at(1), parts.at(2));
}

int MainWindow::elapsedSeconds() const
{
    return (ui->label_hour->text().toInt() * 60 + ui->label_minute->text().toInt()) * 60
        + ui->label_second->text().toInt();
}

// ---- capture modes --------------------------------------------------------

void MainWindow::buildMonitors()
{
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    screenRectMap = buildScreenRectMap(screens);
    for (int i = 0; i < screens.size(); ++i) {
        const QString name = monitorName(i + 1);
        auto *shade = new ShadowScreen(nullptr);
        shade->resize(screens.at(i).logical.size());
        shade->move(screens.at(i).logical.topLeft());
        shade->setClear(true);
        shade->show();
        shadowScreens.insert(name, shade);
    }
}

qreal MainWindow::screenPixelRatio(int index) const
{
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    return index >= 0 && index < screens.size() ? screens.at(index).devicePixelRatio : 0;
}

void MainWindow::buildCaptureMenus()
{
    screenRectMenu = new CustomMenu(this);
    screenRectMenu->setObjectName("ScreenRectMenu");
    regionAction = new QAction(kRegion, this);
    connect(regionAction, &QAction::triggered, this, &MainWindow::screenItemToggled);

    if (screenRectMap.size() < 2) {
        fullScreenAction = new QAction(kFullScreen, this);
        gameAction = new QAction(kGame, this);
        connect(fullScreenAction, &QAction::triggered, this, &MainWindow::screenItemToggled);
        connect(gameAction, &QAction::triggered, this, &MainWindow::screenItemToggled);
        screenRectMenu->addAction(fullScreenAction);
        screenRectMenu->addAction(regionAction);
        screenRectMenu->addAction(gameAction);
    } else {
        fullScreenMenu = new CustomMenu(this);
        fullScreenMenu->setTitle(kFullScreen);
        fullScreenMenu->setIcon(QIcon(kSelectIcon));
        fullScreenMenu->setObjectName("FullScreenMenu");
        connect(fullScreenMenu, &QMenu::aboutToHide, this, &MainWindow::hideScreenFullScreen);
        gameMenu = new CustomMenu(this);
        gameMenu->setTitle(kGame);
        gameMenu->setObjectName("GameMenu");
        connect(gameMenu, &QMenu::aboutToHide, this, &MainWindow::hideScreenGame);
        screenRectMenu->addMenu(fullScreenMenu);
        screenRectMenu->addAction(regionAction);
        screenRectMenu->addMenu(gameMenu);
        for (auto it = screenRectMap.constBegin(); it != screenRectMap.constEnd(); ++it) {
            QAction *full = fullScreenMenu->addAction(it.key());
            connect(full, &QAction::triggered, this, &MainWindow::screenItemFullScreenToggled);
            connect(full, &QAction::hovered, this, &MainWindow::screenItemHovered);
            QAction *game = gameMenu->addAction(it.key());
            connect(game, &QAction::triggered, this, &MainWindow::screenItemGameToggled);
            connect(game, &QAction::hovered, this, &MainWindow::screenItemHovered);
        }
        const QSize subSize(120, 34 * screenRectMap.size() + 24);
        fullScreenMenu->setFixedSize(subSize);
        gameMenu->setFixedSize(subSize);
    }
    screenRectMenu->setFixedSize(155, 164);
}

void MainWindow::restoreCaptureMode()
{
    const QString mode = readIni("rec/recScreenMode");
    if (mode.isEmpty()) {
        setRecMode(kFullScreen);
        setFullScreenMode(monitorName(1));
        RecMenuItemClick(kFullScreen);
        return;
    }
    ui->btn_rec_screen->setText(mode);
    setRecMode(mode);
    if (mode == kRegion) {
        // The picker does not run at start-up; the frame shows the stored region.
        regionWindow->show();
        ui->label_screenName->hide();
    } else if (mode == kGame) {
        regionWindow->hide();
        RecMenuItemClick(mode);
    } else {
        regionWindow->hide();
        ui->label_screenName->setVisible(screenRectMap.size() >= 2);
        RecMenuItemClick(mode);
    }

    if (screenRectMap.size() >= 2) {
        ui->label_screenName->show();
        const QString full = readIni("rec/fullscreenName");
        const QString game = readIni("rec/gamescreenName");
        if (!full.isEmpty()) {
            ui->label_screenName->setText(full);
            setFullScreenMode(full);
        }
        if (!game.isEmpty()) {
            ui->label_screenName->setText(game);
            setGameScreenMode(game);
        }
        if (full.isEmpty() && game.isEmpty())
            setFullScreenMode(monitorName(1));
    }
}

void MainWindow::RecMenuItemClick(const QString &mode)
{
    ui->btn_rec_screen->setText(mode);
    if (mode == kRegion) {
        showMinimized();
        regionWindow->hide();
        runRegionPicker();
        showNormal();
        regionWindow->show();
        regionWindow->loadRegion();
        ScnLib_EnableGameCaptureMode(0);
        writeIni("rec", "recScreenMode", mode);
        ui->label_screenName->hide();
        return;
    }
    if (mode != kFullScreen && mode != kGame)
        return;

    regionWindow->hide();
    ScnLib_SetCaptureWnd(0);
    ScnLib_SetCaptureRegion(0, 0, 0, 0);
    ScnLib_EnableGameCaptureMode(mode == kGame ? 1 : 0);
    writeIni("rec", "recScreenMode", mode);

    if (screenRectMap.size() >= 2) {
        ui->label_screenName->show();
        const QString name = readIni(mode == kGame ? "rec/gamescreenName" : "rec/fullscreenName");
        if (!name.isEmpty())
            ui->label_screenName->setText(name);
        // A missing or absent monitor name means the first monitor, never a
        // zero ratio or an empty region.
        const ScreenRect rect = chosenScreenRect(screenRectMap, name);
        const qreal ratio = screenPixelRatio(monitorNumber(rect.name) - 1);
        move(centeredWindowPos(rect, ratio, size()));
        writeRegion(rect);
        resizeWnd();
    } else {
        writeRegion(screenRectMap.value(monitorName(1)));
    }
}

void MainWindow::setRecMode(const QString &mode)
{
    const auto actions = screenRectMenu->actions();
    for (QAction *action : actions) {
        const QString text = action->menu() ? action->menu()->title() : action->text();
        action->setIcon(QIcon(text == mode ? kSelectIcon : kClearIcon));
    }
}

// Ticks the monitor in the chosen sub-menu and clears the other one; only
// one of the two monitor keys is set after any choice.
static void chooseMonitor(QMenu *chosen, QMenu *other, const QString &chosenKey, const QString &otherKey,
                          const QString &name)
{
    writeIni("rec", chosenKey, name);
    writeIni("rec", otherKey, "");
    for (QAction *action : chosen->actions())
        action->setIcon(QIcon(action->text() == name ? kSelectIcon : kClearIcon));
    for (QAction *action : other->actions())
        action->setIcon(QIcon(kClearIcon));
}

void MainWindow::setFullScreenMode(const QString &name)
{
    if (screenRectMap.size() >= 2)
        chooseMonitor(fullScreenMenu, gameMenu, "fullscreenName", "gamescreenName", name);
}

void MainWindow::setGameScreenMode(const QString &name)
{
    if (screenRectMap.size() >= 2)
        chooseMonitor(gameMenu, fullScreenMenu, "gamescreenName", "fullscreenName", name);
}

void MainWindow::screenItemToggled(bool)
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString text = action->text();
    setRecMode(text);
    RecMenuItemClick(text);
}

void MainWindow::screenItemFullScreenToggled(bool)
{
    setRecMode(kFullScreen);
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        setFullScreenMode(action->text());
    RecMenuItemClick(kFullScreen);
}

void MainWindow::screenItemGameToggled(bool)
{
    setRecMode(kGame);
    auto *action = qobject_cast<QAction *>(sender());
    if (action) {
        setGameScreenMode(action->text());
        writeRegion(screenRectMap.value(action->text()));
    }
    RecMenuItemClick(kGame);
}

void MainWindow::screenItemHovered()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    for (auto it = shadowScreens.begin(); it != shadowScreens.end(); ++it)
        it.value()->setClear(it.key() == action->text());
}

void MainWindow::hideScreenFullScreen()
{
    for (ShadowScreen *shade : qAsConst(shadowScreens))
        shade->setClear(true);
}

void MainWindow::hideScreenGame()
{
    hideScreenFullScreen();
}

void MainWindow::showScreenItem() { }

void MainWindow::on_btn_rec_screen_clicked()
{
    screenRectMenu->popup(ui->btn_rec_screen->mapToGlobal(QPoint(0, 0)) + QPoint(100, 10));
}

void MainWindow::runRegionPicker()
{
    // Blocks the GUI thread while the user picks, at most 30 s.
    QProcess picker(this);
    picker.start(regionPickerProgram(), {appIniPath()}, QIODevice::ReadWrite);
    if (!picker.waitForFinished(30000) && picker.state() != QProcess::NotRunning) {
        picker.kill();
        picker.waitForFinished(3000);
    }
}

// Compiled here rather than in the library-wide moc unit, so programs and
// tests that never use the main window do not need an engine to link.
#include "moc_mainwindow.cpp"
