// MainWindow, the recorded-video list: the panel below the window that lists
// the recordings of the save folder, and deleting one of them.

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "recording/mainwindow_p.h"
#include "recording/videolistbuilder.h"
#include "recording/videolistitemwidget.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/messageboxdialog.h"

using namespace mainwindow;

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

void MainWindow::rebuildRecordList()
{
    int total = 0;
    VideoListBuilder::rebuild(
        ui->listWidget, recordingFolder(), this,
        [this](VideoListItemWidget *row) {
            connect(row, &VideoListItemWidget::deleteMe, this, &MainWindow::recListItemdelete);
        },
        &total);
    ui->stackedWidget_list->setCurrentIndex(total == 0 ? 1 : 0);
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
