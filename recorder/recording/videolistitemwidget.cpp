#include "recording/videolistitemwidget.h"
#include "ui_videolistitemwidget.h"

#include "recording/loaddingfileinfothread.h"
#include "store/utils.h"
#include "windowkit/desktopshell.h"

#include <QDir>
#include <QFile>

namespace {
const int namePage = 1;
const int renamePage = 0;
const int nameWidth = 240;
} // namespace

VideoListItemWidget::VideoListItemWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::VideoListItemWidget)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(namePage);
}

VideoListItemWidget::~VideoListItemWidget()
{
    // Deleting the request drops a result still to come; the reader itself
    // finishes on its own.
    delete infoThread;
    delete ui;
}

QDateTime VideoListItemWidget::creationTime(const QFileInfo &fileInfo)
{
    const QDateTime born = fileInfo.birthTime();
    return born.isValid() ? born : fileInfo.lastModified();
}

QString VideoListItemWidget::durationText(qint64 ms)
{
    const qint64 hour = 3600 * 1000;
    const qint64 hours = ms / hour;
    const qint64 minutes = (ms % hour) / 60000;
    const qint64 seconds = (ms % 60000) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

void VideoListItemWidget::setFileInfo(const QFileInfo &fileInfo)
{
    itemFileInfo = fileInfo;
    ui->label_date->setText(creationTime(fileInfo).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    ui->label_name->setText(elideText(ui->label_name->font(), fileInfo.fileName(), nameWidth));
    ui->label_name->setToolTip(fileInfo.fileName());
    // The name up to its last dot: "clip.v2.final.mp4" is edited as "clip.v2.final".
    ui->textEdit_name->setText(fileInfo.completeBaseName());
    ui->label_size->setText(fileSizeText(fileInfo.size()));
    if (!infoThread) {
        infoThread = new LoaddingFileInfoThread(this);
        infoThread->setFileInfo(fileInfo);
        connect(infoThread, &LoaddingFileInfoThread::getFileInfoSignal, this,
                &VideoListItemWidget::loaddingFileInfoThreadSlot);
        infoThread->start();
    }
}

QFileInfo VideoListItemWidget::fileInfo() const
{
    return itemFileInfo;
}

void VideoListItemWidget::on_btn_play_clicked()
{
    if (DesktopShell::playFile(itemFileInfo.absoluteFilePath()) == DesktopShell::Launch::NoApplication)
        emit noPlayer(itemFileInfo);
}

void VideoListItemWidget::on_btn_openFolder_clicked()
{
    if (DesktopShell::showInFolder(itemFileInfo.absoluteFilePath()) == DesktopShell::Launch::NoApplication)
        emit noFileManager(itemFileInfo);
}

void VideoListItemWidget::on_btn_rename_clicked()
{
    ui->stackedWidget->setCurrentIndex(renamePage);
    ui->textEdit_name->setFocus();
    ui->textEdit_name->selectAll();
}

void VideoListItemWidget::showName()
{
    ui->stackedWidget->setCurrentIndex(namePage);
}

void VideoListItemWidget::on_textEdit_name_editingFinished()
{
    // Focus loss ends an edit as well, also one that never began.
    if (ui->stackedWidget->currentIndex() != renamePage)
        return;
    const QString text = ui->textEdit_name->text();
    const QString suffix = itemFileInfo.suffix();
    const QString oldPath = itemFileInfo.absoluteFilePath();
    const QString newName = text + QLatin1Char('.') + suffix;
    const QString newPath = itemFileInfo.absolutePath() + QLatin1Char('/') + newName;

    // Leaving the box without a change renames nothing. A name starting
    // with "." would hide the recording from the list (and from the file
    // manager); one past the file-name limit cannot be made.
    const bool untouched = text == itemFileInfo.completeBaseName();
    const bool refused = text.trimmed().isEmpty() || text.startsWith(QLatin1Char('.'))
        || text.contains(QLatin1Char('/')) || newName.toUtf8().size() > 255 || newPath == oldPath
        || QFileInfo::exists(newPath);
    if (untouched || refused || !QFile::rename(oldPath, newPath)) {
        // The row keeps showing the file as it really is.
        ui->textEdit_name->setText(itemFileInfo.completeBaseName());
        showName();
        return;
    }
    itemFileInfo = QFileInfo(newPath);
    ui->label_name->setText(elideText(ui->label_name->font(), newName, nameWidth));
    ui->label_name->setToolTip(newName);
    showName();
}

void VideoListItemWidget::on_btn_delete_clicked()
{
    emit deleteMe(itemFileInfo);
}

void VideoListItemWidget::loaddingFileInfoThreadSlot(qint64 time)
{
    ui->label_time->setText(durationText(time));
    if (infoThread) {
        infoThread->deleteLater();
        infoThread = nullptr;
    }
}
