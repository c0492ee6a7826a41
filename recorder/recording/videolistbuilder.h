#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

class QListWidget;
class QWidget;
class VideoListItemWidget;

// Builds the recorded-video list of the save folder into the main window's
// list widget.
//
//   rows = VideoListBuilder::rebuild(ui->listWidget, folder, this);
//   for (VideoListItemWidget *row : rows)
//       connect(row, &VideoListItemWidget::deleteMe, this, &MainWindow::recListItemdelete);
//   ui->stackedWidget_list->setCurrentIndex(rows.isEmpty() ? 1 : 0);
//
// and, after the user confirmed a deletion:
//   VideoListBuilder::deleteRecording(ui->listWidget, fileInfo);
//   ui->stackedWidget_list->setCurrentIndex(ui->listWidget->count() ? 0 : 1);
class VideoListBuilder
{
public:
    // The recordings of a folder ("*.mp4", "*.avi", "*.flv", files only),
    // newest creation time first.
    static QFileInfoList recordings(const QString &folder);
    static bool compareBirthTimeDesc(const QFileInfo &a, const QFileInfo &b);

    // Clears the list and appends one 48 px row per recording, each a
    // VideoListItemWidget with rowParent as parent, already given its file
    // (durations fill in as their readers report). Returns the rows in list
    // order.
    static QList<VideoListItemWidget *> rebuild(QListWidget *list, const QString &folder, QWidget *rowParent);

    // Removes the recording's file. Only when the file is gone afterwards are
    // its rows taken out of the list, so a failed deletion leaves the row of
    // the file that is still there. Returns whether the file is gone.
    static bool deleteRecording(QListWidget *list, const QFileInfo &fileInfo);

    // Takes every row showing that absolute path out of the list; returns how
    // many were taken out.
    static int removeRows(QListWidget *list, const QString &absolutePath);

    static const int rowHeight = 48;
};
