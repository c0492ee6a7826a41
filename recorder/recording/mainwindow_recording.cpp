// MainWindow, recording control: start (countdown, floating bar, capture
// region), pause, resume, stop, the clock and the file-size line.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "account/commonnetrequest.h"
#include "account/webservice.h"
#include "recording/countdowndialog.h"
#include "recording/mainwindow_p.h"
#include "recording/recfloatwnd.h"
#include "recording/regionwnd.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/messageboxdialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace mainwindow;

namespace {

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

// The engine's failure of the current (or last) recording; NONE when all is
// well. A recoverable condition (the recording goes on) comes back as NONE
// unless condition is given, which then gets it.
int recordingFailure(QString *reason = nullptr, int *condition = nullptr)
{
    wchar_t buffer[SCNLIB_FAILURE_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    const int code = ScnLib_GetRecordingFailureW(buffer, SCNLIB_FAILURE_CHARS);
    if (reason)
        *reason = QString::fromWCharArray(buffer);
    if (condition)
        *condition = SCNLIB_FAILURE_RECOVERABLE(code) ? code : SCNLIB_FAILURE_NONE;
    return SCNLIB_FAILURE_RECOVERABLE(code) ? SCNLIB_FAILURE_NONE : code;
}

// What the user reads about a recording that ended by a failure.
QString failureText(int code, const QString &reason)
{
    switch (code) {
    case SCNLIB_FAILURE_WRITE: return QStringLiteral("写入视频文件失败（磁盘已满或文件过大）。");
    case SCNLIB_FAILURE_LIMIT: return QStringLiteral("视频文件已达到该格式能容纳的最大大小。");
    case SCNLIB_FAILURE_CAPTURE: return QStringLiteral("屏幕捕获持续失败（录制区域可能已不在屏幕上）。");
    case SCNLIB_FAILURE_FILE_GONE: return QStringLiteral("视频文件或其所在文件夹在录制中被删除或移动。");
    case SCNLIB_FAILURE_ENCODER: return QStringLiteral("视频编码失败。");
    case SCNLIB_FAILURE_SOUND_LOST:
        return QStringLiteral("声音服务中断已超过 5 秒，录制继续进行，声音服务恢复之前的这段录像没有声音。");
    case SCNLIB_FAILURE_NONE: return QStringLiteral("录制未能正常结束。");
    default: return reason.isEmpty() ? QStringLiteral("录制未能正常结束。") : reason;
    }
}

} // namespace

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

    if (ScnLib_IsGameCaptureModeEnabled() != 0 && ScnLib_GetGameWnd() == 0) {
        abandonStart(QStringLiteral("没有找到全屏运行的游戏窗口。"));
        return;
    }

    // The save folder, with its parents, as often as it has gone missing.
    const QString path = recordingFilePath();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        abandonStart(QStringLiteral("无法创建保存目录：%1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    ScnLib_SetVideoPathW(wide(path).c_str());
    if (ScnLib_StartRecording() == 0) {
        QString reason;
        recordingFailure(&reason);
        abandonStart(reason.isEmpty() ? QStringLiteral("录制引擎未能开始录制。") : reason);
        return;
    }

    armTimedEnd();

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
    conditionTold = false;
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
    const ScreenGeometry monitor = monitorNamed(ui->label_screenName->text());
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
        // Below a region that reaches the screen's bottom, or from a stored
        // region that cannot be read: never off the screen.
        floatWnd->keepOnScreen();
    }
    floatWnd->show();
}

void MainWindow::abandonStart(const QString &why)
{
    // Nothing records: the floating bar and the region frame's recording look
    // go, and the window stays idle.
    if (floatWnd) {
        floatWnd->resetTimeLabels();
        floatWnd->hide();
    }
    regionWindow->setRecording(false);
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
    box->open();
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
    dropOneTimeTimedEnd();
    const int seconds = elapsedSeconds();
    const QString path = currentVideoPath();

    if (ui->stackedWidget_record->currentIndex() != 1) {
        // Idle (a timed end can run a stop): the last recording is reported
        // again only when it exists and did not fail.
        if (!path.isEmpty() && QFileInfo(path).isFile() && recordingFailure() == SCNLIB_FAILURE_NONE)
            sendRecordingReport(seconds);
        return;
    }

    // The engine is stopped whatever became of the file, so a recording
    // whose file went away does not run on with no way to end it.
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
    timedEndTimer->stop(); // the timed end belongs to this recording
    const bool finished = ScnLib_StopRecording() != 0;
    QString reason;
    const int failure = recordingFailure(&reason);
    const QFileInfo file(path);
    showNormal();
    showRecordList(true);

    if (finished && failure == SCNLIB_FAILURE_NONE && !path.isEmpty() && file.isFile()) {
        sendRecordingReport(seconds);
        return;
    }
    QString text = failureText(failure, reason);
    if (!path.isEmpty() && file.isFile() && file.size() > 0)
        text += QStringLiteral("\n已录制的部分保存在：%1").arg(QDir::toNativeSeparators(path));
    else if (!path.isEmpty())
        text += QStringLiteral("\n视频文件已不在：%1").arg(QDir::toNativeSeparators(path));
    tellFailure(QStringLiteral("录制已停止"), text);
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

void MainWindow::recTimeOut()
{
    // A recording that failed (a full disk, its file deleted, ...) is
    // stopped as the stop button does, also while paused.
    int condition = SCNLIB_FAILURE_NONE;
    QString reason;
    if (recordingFailure(&reason, &condition) != SCNLIB_FAILURE_NONE) {
        on_btn_stop_clicked();
        return;
    }
    // The recording goes on through it (sound lost for a while): told once.
    if (condition != SCNLIB_FAILURE_NONE && !conditionTold) {
        conditionTold = true;
        tellFailure(QStringLiteral("录制仍在继续"), failureText(condition, reason));
    }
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
