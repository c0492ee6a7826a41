// MainWindow, construction and form: builds the window, its children and
// the engine, and lays out the collapsed and opened panel. The other concerns
// live in mainwindow_*.cpp; all of MainWindow runs on the GUI thread.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/commonnetrequest.h"
#include "recording/camerawindow.h"
#include "recording/mainwindow_p.h"
#include "recording/recfloatwnd.h"
#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "windowkit/aboutdialog.h"
#include "windowkit/moredialog.h"
#include "windowkit/shadowscreen.h"
#include "windowkit/shadowwindow.h"

#include <QDir>
#include <QEvent>
#include <QTimer>

using namespace mainwindow;

MainWindow::MainWindow(QWidget *parent)
    : BaseMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Corrabec")); // a second start finds the running one by this title
    constructing = true;
    ui->label_username->hide();

    restartToolProgram();
    buildMonitors();
    controller = new RecordingController(this);
    connectController();

    // The window opens collapsed just after its first show.
    auto *collapseTimer = new QTimer(this);
    collapseTimer->setSingleShot(true);
    connect(collapseTimer, &QTimer::timeout, this, [this, collapseTimer] {
        collapsePanel();
        collapseTimer->deleteLater();
    });
    collapseTimer->start(10);

    buildCaptureMenus();
    cameraWindow = topLevels.adopt(new CameraWindow(nullptr));
    connect(cameraWindow, &CameraWindow::closeCameraSignal, this, &MainWindow::closeCameraSlot);
    buildSettingMenus();

    ui->btn_login->installEventFilter(this);
    ui->label_username->installEventFilter(this);

    floatWnd = topLevels.adopt(new recFloatWnd(nullptr));
    connect(floatWnd, &recFloatWnd::resumeRec, this, &MainWindow::resumeRecSlot);
    connect(floatWnd, &recFloatWnd::pauseRec, this, &MainWindow::pauseRecSlot);
    connect(floatWnd, &recFloatWnd::stopRec, this, &MainWindow::stopRecSlot);
    connect(floatWnd, &recFloatWnd::showPaint, this, &MainWindow::showPaintSlot);
    connect(floatWnd, &recFloatWnd::showMainWnd, this, &MainWindow::showMainWndSlot);
    floatWnd->hide();

    setAudioType(readIni("rec/recAudioType").toInt(), true); // empty: 0

    shadowWindow = new ShadowWindow(this);
    shadowWindow->setObjectName("ShadowWindowObj");
    shadowWindow->setStyleSheet("#ShadowWindowObj{background-color: rgba(0, 0, 0, 40%);border-radius:10px;}");
    hideShadowWindow();

    moreDialog = new MoreDialog(this);
    moreDialog->setObjectName(QStringLiteral("moreDialog"));
    connect(moreDialog, &MoreDialog::AboutClick, this, &MainWindow::ShowAboutWnd);
    moreDialog->show();
    moreDialog->hide();

    ui->listWidget->setAlternatingRowColors(true);

    QString saveFolder = readIni("rec/recDir");
    if (saveFolder.isEmpty()) {
        saveFolder = defaultRecDir();
        QDir().mkpath(saveFolder);
        writeIni("rec", "recDir", saveFolder);
    }

    regionWindow = topLevels.adopt(new regionWnd(nullptr));
    connect(regionWindow, &regionWnd::startRecordSignal, this, &MainWindow::on_btn_start_clicked);

    restoreCaptureMode();
    restoreQualityAndFrameRate();

    ui->label_icon->setFixedSize(225, 30);
    writeIni("wnd", "qthwnd", QString::number(winId())); // an X11 window id
    updateTimerButton();
    registerHotkeys();

    reportRequest = topLevels.adopt(new CommonNetRequest());
    reportRequest->SetPostMode(false);
    startConfigRequest();

    ui->label_storage->setText(QStringLiteral("录制文件大小 / 剩余磁盘空间"));

    // The level meter runs for the window's whole life, recording or not.
    voiceTimer = new QTimer(this);
    connect(voiceTimer, &QTimer::timeout, this, &MainWindow::voiceTimeOut);
    voiceTimer->start(200);
    constructing = false;
}

MainWindow::~MainWindow()
{
    endAccount();
    delete ui;
    ui = nullptr;
    shadowScreens.clear();
    // The floating bar, the region frame, the shades and the report request.
    topLevels.deleteAll();
    // The engine shuts down last; nothing the controller signals is drawn now.
    controller->disconnect(this);
    delete controller;
    controller = nullptr;
}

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
    if (event->type() == QEvent::Enter)
        accountPointerEntered(watched);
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
    setStyleFlag(ui->widget_bottom, "panelOpen", false);
    setStyleFlag(ui->btn_reclist, "pageOpen", false);
    setStyleFlag(ui->btn_dealvideo, "pageOpen", false);
    setFixedSize(910, 310);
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

void MainWindow::on_btn_more_clicked()
{
    moreDialog->setFocus(Qt::OtherFocusReason);
    moreDialog->raise();
    moreDialog->move(ui->btn_more->mapToGlobal(QPoint(0, 0)) + QPoint(-40, 30));
    moreDialog->show();
}

void MainWindow::ShowAboutWnd()
{
    showShadowWindow();
    AboutDialog about(this);
    about.setObjectName(QStringLiteral("aboutDialog"));
    about.setFocus(Qt::OtherFocusReason);
    about.raise();
    about.exec();
    hideShadowWindow();
}

void MainWindow::on_btn_min_clicked()
{
    showMinimized();
}

void MainWindow::showMainWndSlot()
{
    if (isVisible() && !isMinimized()) {
        showMinimized();
    } else if (isMinimized()) {
        showFromMinimised();
        collapsePanel();
    } else {
        showNormal();
    }
}

// Compiled here rather than in the library-wide moc unit, so programs and
// tests that never use the main window do not need an engine to link.
#include "moc_mainwindow.cpp"
