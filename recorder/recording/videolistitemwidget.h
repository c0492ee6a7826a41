#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QWidget>

namespace Ui {
class VideoListItemWidget;
}
class LoaddingFileInfoThread;

// One row of the recorded-video list: name, duration, size and creation time
// of a recording, with play, show-in-folder, rename and delete.
//
// Used by the main window through VideoListBuilder (which fills the rows);
// the main window connects deleteMe to its own slot, asks its question and
// then calls VideoListBuilder::deleteRecording, and tells the user when
// noPlayer or noFileManager comes. Play and show-in-folder go through
// DesktopShell. The duration fills in when its reader reports.
class VideoListItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoListItemWidget(QWidget *parent = nullptr);
    ~VideoListItemWidget() override;

    // Stores the file and fills the texts; the first call also queues the
    // duration reader, later calls only refresh the texts.
    void setFileInfo(const QFileInfo &fileInfo);
    QFileInfo fileInfo() const;

    // "hh:mm:ss" of a duration in milliseconds (hours keep all their digits).
    static QString durationText(qint64 ms);
    // The file's creation time; its last change where the file system keeps
    // no creation time.
    static QDateTime creationTime(const QFileInfo &fileInfo);

signals:
    void deleteMe(QFileInfo fileInfo);
    // Play found no application for the file's type.
    void noPlayer(QFileInfo fileInfo);
    // Show-in-folder found no file manager.
    void noFileManager(QFileInfo fileInfo);

public slots:
    void on_btn_play_clicked();
    void on_btn_openFolder_clicked();
    void on_btn_rename_clicked();
    void on_textEdit_name_editingFinished();
    void on_btn_delete_clicked();
    void loaddingFileInfoThreadSlot(qint64 time);

private:
    void showName();

    Ui::VideoListItemWidget *ui;
    QFileInfo itemFileInfo;
    LoaddingFileInfoThread *infoThread = nullptr;
};
