// MainWindow, timed end and exit: the timed-recording dialog and its button,
// what follows the controller's timed end (its notice and end action: exit,
// sleep, shut down through the power seam), and the confirmed exit. GUI
// thread.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "powercommands.h"
#include "recording/camerawindow.h"
#include "recording/timerdialog.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/textfit.h"

void MainWindow::on_btn_rectimer_clicked()
{
    showShadowWindow();
    TimerDialog dialog(this);
    connect(&dialog, &TimerDialog::getUserInfoSignal, this, &MainWindow::timerGetUserInfoSlot);
    connect(this, &MainWindow::saveTimerParamSignal, &dialog, &TimerDialog::saveParamSlot);
    dialog.setFocus(Qt::OtherFocusReason);
    dialog.raise();
    dialog.exec();
    hideShadowWindow();
    updateTimerButton();
}

void MainWindow::timerGetUserInfoSlot()
{
    emit saveTimerParamSignal();
}

void MainWindow::updateTimerButton()
{
    const QString enabled = readIni("control/recEndTimerEnable");
    const bool on = !enabled.isEmpty() && enabled != "0";
    ui->btn_rectimer->setText(on ? QStringLiteral("        定时录制（开）") : QStringLiteral("        定时录制（关）"));
    fitWidthToText(ui->btn_rectimer);
    ui->btn_rectimer->repaint();
    ui->btn_rectimer->update();
}

// The timed end of the recording that armed the timer. The timer fires once
// and every stop of that recording ends it, so nothing runs after a stop by
// hand; while a notice counts, a second end only stops its recording.
void MainWindow::userTimerOutSlot()
{
    if (!controller->isRecording())
        return;
    on_btn_stop_clicked();
    const QString action = readIni("control/recEndTimer_endId");
    if (action == "0" || timedEndNoticeOpen)
        return;

    timedEndNoticeOpen = true;
    showShadowWindow();
    int result = QDialog::Rejected;
    {
        ExitTipsDialog notice(this);
        notice.setFocus(Qt::OtherFocusReason);
        notice.raise();
        result = notice.exec();
    }
    hideShadowWindow();
    timedEndNoticeOpen = false;
    if (result != QDialog::Accepted)
        return;
    // This path neither messages the tool nor saves the engine's settings.
    if (action == "2")
        runPowerAction(PowerAction::Suspend);
    else if (action == "3")
        runPowerAction(PowerAction::PowerOff);
    close();
}

// A recording still running is finished by the engine when the window is
// destroyed, so its file stays playable.
void MainWindow::on_btn_close_clicked()
{
    showShadowWindow();
    MessageBoxDialog box(this);
    box.setText(QStringLiteral("确定退出软件吗？"), QStringLiteral("如在录屏中，当前录制不会被保存"),
                QStringLiteral("确定退出"), QStringLiteral("取消"));
    centerWidget(&box, this, true);
    box.setFocus(Qt::OtherFocusReason);
    box.raise();
    if (box.exec() != QDialog::Accepted) {
        hideShadowWindow();
        return;
    }
    hideShadowWindow();
    exitProgram();
}

void MainWindow::exitProgram()
{
    exiting = true;
    close();
    endToolProgram();
    controller->saveEngineSettings();
    if (cameraWindow)
        cameraWindow->stopCamera();
    close();
}
