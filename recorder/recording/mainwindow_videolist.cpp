// MainWindow, the recorded-video list: the panel below the window that lists
// the recordings of the save folder, deleting one of them, and the notices
// when nothing on the computer plays one or opens its folder.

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
    setStyleFlag(ui->widget_bottom, "panelOpen", true);
    setStyleFlag(list ? ui->btn_reclist : ui->btn_dealvideo, "pageOpen", true);
    setFixedSize(910, 660);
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
            connect(row, &VideoListItemWidget::noPlayer, this, &MainWindow::recListItemNoPlayer);
            connect(row, &VideoListItemWidget::noFileManager, this, &MainWindow::recListItemNoFileManager);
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

namespace {

// A notice of the list in the recorder's own box, over the window's shade.
void tellFromList(MainWindow *window, const QString &name, const QString &title, const QString &text)
{
    window->showShadowWindow();
    MessageBoxDialog box(window);
    box.setObjectName(name);
    box.setNotice(title, text);
    centerWidget(&box, window, true);
    box.setFocus(Qt::OtherFocusReason);
    box.raise();
    box.exec();
    window->hideShadowWindow();
}

} // namespace

void MainWindow::recListItemNoPlayer(QFileInfo fileInfo)
{
    const QString suffix = fileInfo.suffix().toUpper();
    const QString kind = suffix.isEmpty() ? QStringLiteral("此类") : QStringLiteral(" %1 ").arg(suffix);
    tellFromList(this, QStringLiteral("noPlayerBox"), QStringLiteral("无法播放"),
                 QStringLiteral("电脑上没有可以播放%1文件的程序，请安装视频播放器后再试。").arg(kind));
}

void MainWindow::recListItemNoFileManager(QFileInfo)
{
    tellFromList(this, QStringLiteral("noFileManagerBox"), QStringLiteral("无法打开文件夹"),
                 QStringLiteral("电脑上没有可以打开文件夹的程序，请安装文件管理器后再试。"));
}
