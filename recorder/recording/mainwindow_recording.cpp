// MainWindow, recording control: the window's part of a recording's road
// (region picking, countdown, floating bar, region frame, the stop's list,
// report and failure box) and the drawing of the controller's state, time and
// file size. The state and the engine calls are RecordingController's. GUI
// thread.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "ScnLibStatus.h"
#include "account/commonnetrequest.h"
#include "account/webservice.h"
#include "recording/bareplace.h"
#include "recording/countdowndialog.h"
#include "recording/mainwindow_p.h"
#include "recording/recfloatwnd.h"
#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/messageboxdialog.h"
#include "xwindow.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cmath>
#include <utility>

using namespace mainwindow;

namespace {

// What the user reads about a recording that ended by a failure (the
// engine's own reason is English, for its log).
QString failureText(int code)
{
    switch (code) {
    case SCNLIB_FAILURE_WRITE: return QStringLiteral("写入视频文件失败（磁盘已满或文件过大）。");
    case SCNLIB_FAILURE_LIMIT: return QStringLiteral("视频文件已达到该格式能容纳的最大大小。");
    case SCNLIB_FAILURE_CAPTURE: return QStringLiteral("屏幕捕获持续失败（录制区域可能已不在屏幕上）。");
    case SCNLIB_FAILURE_FILE_GONE: return QStringLiteral("视频文件或其所在文件夹在录制中被删除或移动。");
    case SCNLIB_FAILURE_ENCODER: return QStringLiteral("视频编码失败。");
    case SCNLIB_FAILURE_SOUND_LOST:
        return QStringLiteral("声音服务中断已超过 5 秒，录制继续进行，声音服务恢复之前的这段录像没有声音。");
    case SCNLIB_FAILURE_SYSTEM_SOUND_LOST:
        return QStringLiteral("系统声音无法切换到新的默认输出设备，录制继续进行，之后的录像没有系统声音。");
    case SCNLIB_FAILURE_NO_SOUND:
        return QStringLiteral("录制开始时没有可用的声音服务，录制继续进行，这段录像没有声音。");
    case SCNLIB_FAILURE_SOUND_DEVICE_MISSING:
        return QStringLiteral("录制开始时所选声源的设备不可用，录制继续进行，设备接入之前的这段录像没有该声源的声音。");
    default: return QStringLiteral("录制未能正常结束。");
    }
}

} // namespace

void MainWindow::connectController()
{
    using C = RecordingController;
    connect(controller, &C::stateChanged, this, &MainWindow::showRecordingState);
    connect(controller, &C::elapsedChanged, this,
            [this](const QString &hours, const QString &minutes, const QString &seconds) {
                ui->label_hour->setText(hours);
                ui->label_minute->setText(minutes);
                ui->label_second->setText(seconds);
                if (floatWnd)
                    floatWnd->setTimeLabels(hours, minutes, seconds);
            });
    connect(controller, &C::storageChanged, this, [this](qint64 shown, qint64 free) {
        ui->label_storage->setText(fileSizeText(shown) + " / " + fileSizeText(free));
        ui->label_storage->update();
    });
    connect(controller, &C::timedEndSettingChanged, this, &MainWindow::updateTimerButton);
    connect(controller, &C::timedEndReached, this, &MainWindow::userTimerOutSlot);
    connect(controller, &C::stopped, this, &MainWindow::showStop);
    connect(controller, &C::engineStarting, this, &MainWindow::clearScreenForCapture);
    connect(controller, &C::conditionFound, this,
            [this](int code) { tellFailure(QStringLiteral("录制仍在继续"), failureText(code)); });
}

// The pages follow the state: idle (the countdown included) shows the start
// page, a recording the recording page with the pause or resume button. A
// stop while paused leaves the pause page as it was; the next start resets it.
void MainWindow::showRecordingState(RecordingController::State state)
{
    const bool recording = state == RecordingController::State::Recording;
    const bool paused = state == RecordingController::State::Paused;
    const int page = recording || paused ? 1 : 0;
    setStyleFlag(ui->widget_home_top, "recording", page == 1);
    ui->stackedWidget_record->setCurrentIndex(page);
    ui->stackedWidget_record2->setCurrentIndex(page);
    if (recording || paused)
        ui->stackedWidget_pause->setCurrentIndex(paused ? 1 : 0);
    if (floatWnd && paused)
        floatWnd->setPausedLook();
    else if (floatWnd && recording)
        floatWnd->setRecordingLook();
}

QString MainWindow::recordingFilePath() const
{
    const QString folder = recordingFolder();
    QString extension = readIni("rec/recFileFormat");
    if (extension.isEmpty())
        extension = QStringLiteral(".mp4");
    return folder + "/" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") + extension;
}

void MainWindow::on_btn_start_clicked()
{
    // The countdown runs a nested event loop; a second start arriving there
    // (hotkey, region frame) or during a recording is turned away.
    if (!controller->beginStart())
        return;
    const auto leftIdle = qScopeGuard([this] { controller->cancelStart(); });

    if (ui->btn_rec_screen->text() == kRegion && !regionWindow->isVisible()) {
        runRegionPicker();
        regionWindow->loadRegion();
        regionWindow->show();
        return;
    }

    controller->clearLogo();

    if (readIni("control/showCountDown") != "0") {
        CountDownDialog countDown(nullptr);
        countDown.exec();
        if (exiting)
            return;
    }

    if (floatWnd) {
        floatWnd->setFocus(Qt::OtherFocusReason);
        // The look first: the bar maps with the look it has then.
        floatWnd->setRecordingLook();
        if (readIni("control/showFloatWnd") == "0")
            floatWnd->hide();
        else
            placeFloatWnd();
    }

    if ((readIni("recRegion/top").isEmpty() || readIni("recRegion/bottom").isEmpty()) && screenRectMap.size() > 1)
        writeRegion(chosenScreenRect(screenRectMap, ui->label_screenName->text()));

    QString why;
    minimisedForRecording = false;
    if (!controller->record(iniInt("recRegion/left"), iniInt("recRegion/top"), iniInt("recRegion/right"),
                            iniInt("recRegion/bottom"), recordingFilePath(), &why)) {
        abandonStart(why);
        return;
    }

    if (readIni("control/hideMainWnd") == "0") {
        collapsePanel();
        resizeWnd();
    }
}

// Just before the engine starts: the region frame takes its recording look,
// whatever the floating bar's setting, and the window goes when the settings
// ask it. Both must be on the screen before the engine's first picture: the
// frame is painted now, the window manager's unmap of the iconified window is
// waited for (it may animate the iconify first), and the server has handled
// all of it when the engine starts. Without a window manager nothing would
// unmap the iconified window: it is unmapped here rather than hidden, so Qt
// still counts it visible and minimised (with the main window hidden, a
// dialog that closes would be the last window and end the program), and the
// stop's showNormal maps it again.
void MainWindow::clearScreenForCapture()
{
    if (ui->btn_rec_screen->text() == kRegion) {
        regionWindow->setRecording(true);
        if (regionWindow->isVisible())
            regionWindow->repaint();
    }
    if (readIni("control/hideMainWnd") != "0") {
        minimisedForRecording = !isMinimized();
        showMinimized();
        if (windowManagerRunning()) {
            waitUntilUnmapped(winId(), 2000);
        } else {
            // Also a window "minimised" before: without a window manager it
            // stayed on the screen, so a refused start shows it again.
            unmapIconified(winId());
            minimisedForRecording = true;
        }
    }
    syncWithServer();
}

// The window back from its minimised state (the stop, a refused start, the
// floating bar's window button). A window manager hands the restore of a
// window with a modal dialog open (a notice told during the recording) to
// that dialog: openbox then raises the dialog and leaves the window iconic.
// Such dialogs leave the screen while the window maps, and come back above it.
void MainWindow::showFromMinimised()
{
    QList<QPointer<QDialog>> dialogs;
    if (isMinimized()) {
        const auto children = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
        for (QDialog *dialog : children)
            if (dialog->isVisible() && dialog->isModal())
                dialogs << dialog;
    }
    for (QDialog *dialog : qAsConst(dialogs))
        dialog->hide();
    showNormal();
    for (QDialog *dialog : qAsConst(dialogs))
        if (dialog)
            dialog->show();
}

// The monitors' logical rectangles, in the system's order.
static QVector<QRect> monitorRects()
{
    QVector<QRect> monitors;
    const QVector<ScreenGeometry> screens = currentScreenGeometries();
    for (const ScreenGeometry &screen : screens)
        monitors << screen.logical;
    return monitors;
}

// What the engine records, in logical pixels with inclusive edges: the
// recRegion keys it is given (a monitor's rectangle in full-screen and game
// mode).
QRect MainWindow::recordedArea() const
{
    const int left = iniInt("recRegion/left");
    const int top = iniInt("recRegion/top");
    const int right = iniInt("recRegion/right");
    const int bottom = iniInt("recRegion/bottom");
    // The engine records the whole screen for these.
    if ((left == 0 && top == 0 && right == 0 && bottom == 0) || right < left || bottom < top) {
        QRect desktop;
        for (const QRect &monitor : monitorRects())
            desktop |= monitor;
        return desktop;
    }
    // Edges inclusive: every pixel the engine takes, also partly.
    const ScreenGeometry monitor = monitorNamed(ui->label_screenName->text());
    const double ratio = monitor.devicePixelRatio > 0 ? monitor.devicePixelRatio : 1.0;
    return QRect(QPoint(int(std::floor(left / ratio)), int(std::floor(top / ratio))),
                 QPoint(int(std::ceil((right + 1) / ratio)) - 1, int(std::ceil((bottom + 1) / ratio)) - 1));
}

// Docked at monitor's right edge and slid away, its 28 px left showing.
void MainWindow::dockFloatWnd(const QRect &monitor)
{
    floatWnd->move(monitor.right() - 23, monitor.bottom() - 199);
    floatWnd->dockRightAndHide();
}

void MainWindow::placeFloatWnd()
{
    const ScreenGeometry monitor = monitorNamed(ui->label_screenName->text());
    const QRect geo = monitor.logical;

    if (!floatDockTimer) {
        floatDockTimer = new QTimer(this);
        floatDockTimer->setSingleShot(true);
        connect(floatDockTimer, &QTimer::timeout, this, [this] { dockFloatWnd(floatDockScreen); });
    }
    floatDockTimer->stop();
    // Placed afresh: a bar docked in an earlier recording would slide off
    // its new place under the pointer.
    floatWnd->undock();
    if (ui->btn_rec_screen->text() != kRegion) {
        floatWnd->move(geo.right() - floatWnd->width() + 1, geo.bottom() - 199);
        floatWnd->refreshScreenSize();
        floatDockScreen = geo;
        floatDockTimer->start(5000);
    } else {
        // Out of the region's pictures and wholly on a monitor, also for a
        // region at its monitor's bottom. A region that leaves no monitor
        // room docks it at once, as a full-screen recording does 5 s in: its
        // pictures hold at most the docked strip, from the first one on.
        const QRect region = recordedArea();
        const QVector<QRect> monitors = monitorRects();
        const QRect place = recFloatWnd::besideRegion(floatWnd->size(), region, monitors);
        if (place.isNull()) {
            dockFloatWnd(recFloatWnd::mostlyOn(region, monitors));
        } else {
            floatWnd->move(place.topLeft());
            floatWnd->refreshScreenSize();
        }
    }
    floatWnd->show();
}

void MainWindow::abandonStart(const QString &why)
{
    // Nothing records: the floating bar and the region frame's recording look
    // go, and the window stays idle.
    if (floatDockTimer)
        floatDockTimer->stop();
    if (floatWnd) {
        floatWnd->resetTimeLabels();
        floatWnd->hide();
    }
    regionWindow->setRecording(false);
    if (minimisedForRecording) {
        minimisedForRecording = false;
        showFromMinimised();
    }
    tellFailure(QStringLiteral("无法开始录制"), why);
}

void MainWindow::tellFailure(const QString &title, const QString &text)
{
    // Not modal for the caller: the tick or the stop that found the failure
    // returns, and the box stays until the user closes it.
    auto *box = new MessageBoxDialog(this);
    box->setObjectName(QStringLiteral("recordingFailureBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setNotice(title, text);
    // Told while a recording runs, it stays out of the recording's pictures:
    // where a monitor has room, else shown once the recording is over (so
    // it blocks nothing until then). Shown there without modality: a window
    // manager may restore the iconified window of a modal dialog (xfwm4
    // does), which would bring the window into the recording. And raised: a
    // window manager may stack a dialog it does not focus below its shadow's
    // window, whose frame would take the clicks meant for it (openbox).
    if (controller->isRecording()) {
        if (!placeClearOfRecording(box)) {
            noticesAfterStop << box;
            return;
        }
        box->show();
        box->raise();
        return;
    }
    box->open();
}

// Moves dialog, before its first show, to the bare place nearest its own;
// false, and not moved, where no monitor has room beside the recording.
bool MainWindow::placeClearOfRecording(BaseDialog *dialog)
{
    // The size it opens with, and what its drop shadow adds around it.
    dialog->ensurePolished();
    if (dialog->layout())
        dialog->layout()->activate();
    QMargins shadow;
    if (CWndShadow *s = dialog->shadow(); s && s->shadowWindow()) {
        const CWndShadow::Params &p = s->params();
        shadow = QMargins(qMax(0, p.size - p.offsetX), qMax(0, p.size - p.offsetY), qMax(0, p.size + p.offsetX),
                          qMax(0, p.size + p.offsetY));
    }
    // Nearest to where it would open, centred over the window; clear of the
    // floating bar too where a monitor has room for that.
    const QPoint centred =
        geometry().topLeft() + QPoint((width() - dialog->width()) / 2, (height() - dialog->height()) / 2);
    const QRect wanted = QRect(centred, dialog->size()).marginsAdded(shadow);
    const QVector<QRect> monitors = monitorRects();
    const QRect recorded = recordedArea();
    QRect place;
    if (floatWnd && floatWnd->isVisible())
        place = nearestBarePlace(wanted, {recorded, floatWnd->geometry()}, monitors);
    if (place.isNull())
        place = nearestBarePlace(wanted, {recorded}, monitors);
    if (place.isNull())
        return false;
    dialog->move(place.marginsRemoved(shadow).topLeft());
    dialog->keepPlaceOnShow();
    return true;
}

void MainWindow::sendRecordingReport(int seconds)
{
    const QString url =
        QStringLiteral("%1duration=%2").arg(webServiceHttpBase() + "/v1/report/recording?", QString::number(seconds));
    reportRequest->SetParams(url, "10002", installChannel(), "");
    reportRequest->start(QThread::InheritPriority);
}

void MainWindow::on_btn_stop_clicked()
{
    controller->stop();
}

// What the window does after the controller's stop, whoever asked for it
// (the buttons, the hotkey, the timed end, a failure found by the tick).
void MainWindow::showStop(const RecordingController::StopOutcome &stop)
{
    const bool fileExists = !stop.path.isEmpty() && QFileInfo(stop.path).isFile();
    if (!stop.wasRecording) {
        // Idle: the last recording is reported again only when it exists
        // and did not fail.
        if (fileExists && stop.failure == SCNLIB_FAILURE_NONE)
            sendRecordingReport(stop.seconds);
        return;
    }

    regionWindow->setRecording(false);
    if (floatDockTimer)
        floatDockTimer->stop();
    if (floatWnd) {
        floatWnd->resetTimeLabels();
        floatWnd->hide();
    }
    showFromMinimised();
    showRecordList(true);
    // The notices that found no room beside the recording.
    const QList<QPointer<MessageBoxDialog>> kept = std::exchange(noticesAfterStop, {});
    for (const QPointer<MessageBoxDialog> &box : kept)
        if (box)
            box->open();

    if (stop.finished && stop.failure == SCNLIB_FAILURE_NONE && fileExists) {
        sendRecordingReport(stop.seconds);
        return;
    }
    QString text = failureText(stop.failure);
    if (fileExists && QFileInfo(stop.path).size() > 0)
        text += QStringLiteral("\n已录制的部分保存在：%1").arg(QDir::toNativeSeparators(stop.path));
    else if (!stop.path.isEmpty())
        text += QStringLiteral("\n视频文件已不在：%1").arg(QDir::toNativeSeparators(stop.path));
    tellFailure(QStringLiteral("录制已停止"), text);
}

void MainWindow::pauseRecording()
{
    controller->pause();
}

void MainWindow::resumeRecording()
{
    controller->resume();
}

void MainWindow::on_btn_pulse_clicked()
{
    controller->pauseIfRunning();
}

void MainWindow::pauseRecSlot()
{
    on_btn_pulse_clicked();
}

void MainWindow::on_btn_resume_clicked()
{
    controller->resumeIfPaused();
}

void MainWindow::resumeRecSlot()
{
    on_btn_resume_clicked();
}

void MainWindow::stopRecSlot()
{
    on_btn_stop_clicked();
}

void MainWindow::recTimeOut()
{
    controller->tick();
}

void MainWindow::setTimeLabels(const QString &text)
{
    controller->setElapsedText(text);
}

int MainWindow::elapsedSeconds() const
{
    return controller->elapsedSeconds();
}
