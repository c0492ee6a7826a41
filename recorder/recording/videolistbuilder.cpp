/*
 * Fills a QListWidget with one row widget per recording file in a folder, newest first. The first
 * batch is added at once, and the rest in later turns of the event loop. A generation counter and
 * a building flag, kept as dynamic properties on the list itself, tie each pending batch to the
 * rebuild that scheduled it. A newer rebuild, or the destruction of the list, therefore drops the
 * older batches. removeRows and deleteRecording take rows out by absolute path.
 */
#include "recording/videolistbuilder.h"

#include "recording/videolistitemwidget.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <algorithm>

QFileInfoList VideoListBuilder::recordings(const QString &folder)
{
    // An empty folder gives no files; QDir would otherwise read an empty path as the current
    // directory.
    if (folder.isEmpty())
        return {};
    const QStringList filters{QStringLiteral("*.mp4"), QStringLiteral("*.avi"), QStringLiteral("*.flv")};
    // The directory is read unsorted, because the sort below sets the order.
    QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files, QDir::NoSort);
    std::sort(files.begin(), files.end(), compareBirthTimeDesc);
    return files;
}

bool VideoListBuilder::compareBirthTimeDesc(const QFileInfo &a, const QFileInfo &b)
{
    // Newest first, by the creation time that VideoListItemWidget reports.
    return VideoListItemWidget::creationTime(a) > VideoListItemWidget::creationTime(b);
}

namespace {

// The state lives on each list, so several lists can be built independently.
const char kGeneration[] = "corrabecListGeneration";
const char kBuilding[] = "corrabecListBuilding";

// Appends the rows of files [from, to) to the list.
QList<VideoListItemWidget *> appendRows(QListWidget *list, const QFileInfoList &files, int from, int to,
                                        QWidget *rowParent, const VideoListBuilder::RowHook &onRow)
{
    QList<VideoListItemWidget *> rows;
    // One layout pass per batch instead of one per appended row.
    list->setUpdatesEnabled(false);
    for (int i = from; i < to; ++i) {
        auto *row = new VideoListItemWidget(rowParent);
        row->setFileInfo(files.at(i));
        auto *item = new QListWidgetItem;
        // Every row has the fixed height rowHeight; its width comes from the row widget.
        item->setSizeHint(QSize(row->width(), VideoListBuilder::rowHeight));
        list->addItem(item);
        list->setItemWidget(item, row);
        rows.append(row);
        // The hook runs after the row is already placed in the list.
        if (onRow)
            onRow(row);
    }
    list->setUpdatesEnabled(true);
    return rows;
}

// The next batch from the event loop, unless the list went or was rebuilt.
void scheduleBatch(QListWidget *list, QFileInfoList files, int from, QPointer<QWidget> rowParent,
                   VideoListBuilder::RowHook onRow, quint64 generation)
{
    QPointer<QListWidget> guard(list);
    // With the list as its context, the queued call is dropped if the list is destroyed, and guard
    // covers the same case inside the call.
    QTimer::singleShot(0, list, [=] {
        // A changed generation means a newer rebuild has started, so this batch stops and leaves
        // kBuilding to that rebuild.
        if (!guard || guard->property(kGeneration).toULongLong() != generation)
            return;
        // For example, if batchRows were 50, then 120 files would be added as 0–50, 50–100 and
        // 100–120.
        const int to = qMin(from + VideoListBuilder::batchRows, files.size());
        // If rowParent has been destroyed, the QPointer gives null and the rows are made without a
        // parent.
        appendRows(guard, files, from, to, rowParent, onRow);
        if (to < files.size())
            scheduleBatch(guard, files, to, rowParent, onRow, generation);
        else
            guard->setProperty(kBuilding, false);
    });
}

} // namespace

QList<VideoListItemWidget *> VideoListBuilder::rebuild(QListWidget *list, const QString &folder, QWidget *rowParent,
                                                       const RowHook &onRow, int *total)
{
    const QFileInfoList files = recordings(folder);
    if (total)
        *total = files.size();
    // The generation is raised before clearing, so batches already queued for this list see the
    // mismatch and stop.
    const quint64 generation = list->property(kGeneration).toULongLong() + 1;
    list->setProperty(kGeneration, generation);
    list->clear();
    const int first = qMin(batchRows, files.size());
    const QList<VideoListItemWidget *> rows = appendRows(list, files, 0, first, rowParent, onRow);
    // The building flag stays true only while later batches remain.
    list->setProperty(kBuilding, first < files.size());
    if (first < files.size())
        scheduleBatch(list, files, first, rowParent, onRow, generation);
    // Only the first batch's rows are returned; rows from later batches reach the caller only
    // through onRow, while total counts every file.
    return rows;
}

bool VideoListBuilder::building(const QListWidget *list)
{
    return list->property(kBuilding).toBool();
}

int VideoListBuilder::removeRows(QListWidget *list, const QString &absolutePath)
{
    int removed = 0;
    // The loop runs backwards, so takeItem does not shift the indexes still to visit; every row
    // with the path is removed, duplicates included.
    for (int i = list->count() - 1; i >= 0; --i) {
        auto *row = qobject_cast<VideoListItemWidget *>(list->itemWidget(list->item(i)));
        if (row && row->fileInfo().absoluteFilePath() == absolutePath) {
            delete list->takeItem(i);
            ++removed;
        }
    }
    return removed;
}

bool VideoListBuilder::deleteRecording(QListWidget *list, const QFileInfo &fileInfo)
{
    const QString path = fileInfo.absoluteFilePath();
    // The result of remove is ignored; success means the file no longer exists, so a file that was
    // already missing still has its rows removed.
    QFile::remove(path);
    if (QFileInfo::exists(path))
        return false;
    removeRows(list, path);
    return true;
}
