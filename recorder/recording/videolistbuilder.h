#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>

class QListWidget;
class QWidget;
class VideoListItemWidget;

// Builds the recorded-video list of the save folder into the main window's
// list widget.
//
//   int total = 0;
//   VideoListBuilder::rebuild(ui->listWidget, folder, this, [this](VideoListItemWidget *row) {
//       connect(row, &VideoListItemWidget::deleteMe, this, &MainWindow::recListItemdelete);
//   }, &total);
//   ui->stackedWidget_list->setCurrentIndex(total == 0 ? 1 : 0);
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

    using RowHook = std::function<void(VideoListItemWidget *)>;

    // Clears the list and appends one 48 px row per recording, each a
    // VideoListItemWidget with rowParent as parent, already given its file
    // (durations fill in as their readers report). The first batchRows rows
    // are made at once and returned in list order; the rest follow in
    // batches of batchRows from the event loop, so a folder of a thousand
    // recordings shows at once and the window stays responsive meanwhile.
    // onRow (may be empty) is called for every row as it is made; total, when
    // given, gets the number of rows there will be. A later rebuild drops the
    // batches of an earlier one still to come.
    static QList<VideoListItemWidget *> rebuild(QListWidget *list, const QString &folder, QWidget *rowParent,
                                                const RowHook &onRow = {}, int *total = nullptr);
    // Whether rows of the last rebuild are still to come.
    static bool building(const QListWidget *list);

    // Removes the recording's file. Only when the file is gone afterwards are
    // its rows taken out of the list, so a failed deletion leaves the row of
    // the file that is still there. Returns whether the file is gone.
    static bool deleteRecording(QListWidget *list, const QFileInfo &fileInfo);

    // Takes every row showing that absolute path out of the list; returns how
    // many were taken out.
    static int removeRows(QListWidget *list, const QString &absolutePath);

    static const int rowHeight = 48;
    static constexpr int batchRows = 25;
};
