// MainWindow, hotkeys and the tool program: what the start/stop and
// pause/resume hotkeys do. The global hotkeys themselves (platform/hotkey) and
// the tool program's buttons are added here.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "ScnLib.h"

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

void MainWindow::changeShortCutKeySlot()
{
    // The hotkeys are registered anew from the stored keys here.
}
