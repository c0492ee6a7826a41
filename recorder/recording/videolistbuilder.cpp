#include "recording/videolistbuilder.h"

#include "recording/videolistitemwidget.h"

#include <QDir>
#include <QFile>
#include <QListWidget>

#include <algorithm>

QFileInfoList VideoListBuilder::recordings(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const QStringList filters{QStringLiteral("*.mp4"), QStringLiteral("*.avi"), QStringLiteral("*.flv")};
    QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files, QDir::NoSort);
    std::sort(files.begin(), files.end(), compareBirthTimeDesc);
    return files;
}

bool VideoListBuilder::compareBirthTimeDesc(const QFileInfo &a, const QFileInfo &b)
{
    return VideoListItemWidget::creationTime(a) > VideoListItemWidget::creationTime(b);
}

QList<VideoListItemWidget *> VideoListBuilder::rebuild(QListWidget *list, const QString &folder, QWidget *rowParent)
{
    const QFileInfoList files = recordings(folder);
    list->clear();
    QList<VideoListItemWidget *> rows;
    rows.reserve(files.size());
    // One layout pass at the end instead of one per appended row.
    list->setUpdatesEnabled(false);
    for (const QFileInfo &file : files) {
        auto *row = new VideoListItemWidget(rowParent);
        row->setFileInfo(file);
        auto *item = new QListWidgetItem;
        item->setSizeHint(QSize(row->width(), rowHeight));
        list->addItem(item);
        list->setItemWidget(item, row);
        rows.append(row);
    }
    list->setUpdatesEnabled(true);
    return rows;
}

int VideoListBuilder::removeRows(QListWidget *list, const QString &absolutePath)
{
    int removed = 0;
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
    QFile::remove(path);
    if (QFileInfo::exists(path))
        return false;
    removeRows(list, path);
    return true;
}
