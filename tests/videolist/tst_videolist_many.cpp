// A save folder with 1000 real recordings: the first rows show at once, the
// rest follow in batches from the event loop (which keeps running), every
// duration is shown, and the readers run on a bounded pool, not one thread
// per row. Prints how long the first row, the whole list and the durations
// took, and the longest stall of the event loop meanwhile. The rows in view
// show their durations on the screen, not only in their labels.

#include "mediafixture.h"

#include "recording/loaddingfileinfothread.h"
#include "recording/videolistbuilder.h"
#include "recording/videolistitemwidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Threads of this process right now, as the kernel counts them.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

} // namespace

class ManyRecordingsTest : public QObject
{
    Q_OBJECT

private slots:
    void thousandRecordingsAllShowTheirDuration()
    {
        QTemporaryDir sources, folder;
        struct Sample
        {
            QString path;
            QString shown;
        };
        const QList<Sample> samples{
            {makeMedia(sources.path(), QStringLiteral("a"), QStringLiteral("mp4"), 2.5), QStringLiteral("00:00:02")},
            {makeMedia(sources.path(), QStringLiteral("b"), QStringLiteral("avi"), 3.5), QStringLiteral("00:00:03")},
            {makeMedia(sources.path(), QStringLiteral("c"), QStringLiteral("flv"), 1.5), QStringLiteral("00:00:01")},
            {makeMedia(sources.path(), QStringLiteral("d"), QStringLiteral("mp4"), 5.5), QStringLiteral("00:00:05")},
        };
        QHash<QString, QString> expected; // file name -> duration text
        for (int i = 0; i < 1000; ++i) {
            const Sample &s = samples.at(i % samples.size());
            QVERIFY(!s.path.isEmpty());
            const QString name =
                QStringLiteral("20240101_%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(QFileInfo(s.path).suffix());
            QVERIFY(QFile::copy(s.path, folder.filePath(name)));
            expected.insert(name, s.shown);
        }

        const int threadsBefore = threadCount();
        int threadsPeak = threadsBefore;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] { threadsPeak = qMax(threadsPeak, threadCount()); });
        sampler.start(5);

        QWidget owner;
        QListWidget list;
        list.resize(910, 600);
        list.show();

        // The longest time the event loop went without a turn.
        QElapsedTimer sinceTurn;
        qint64 longestStall = 0;
        QTimer turns;
        connect(&turns, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceTurn.restart()); });

        QElapsedTimer clock;
        clock.start();
        int total = 0, hooked = 0;
        const QList<VideoListItemWidget *> first = VideoListBuilder::rebuild(
            &list, folder.path(), &owner, [&](VideoListItemWidget *) { ++hooked; }, &total);
        const qint64 firstRowsMs = clock.elapsed();
        sinceTurn.start();
        turns.start(1);
        QCOMPARE(total, 1000);
        QCOMPARE(first.size(), VideoListBuilder::batchRows);
        QVERIFY(VideoListBuilder::building(&list));
        // The view follows the end as rows come, as a user scrolling down
        // would: new rows may be on the screen before their durations.
        QTimer follow;
        connect(&follow, &QTimer::timeout, &list, &QListWidget::scrollToBottom);
        follow.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1000, 60000);
        const qint64 listShownMs = clock.elapsed();
        follow.stop();
        QVERIFY(!VideoListBuilder::building(&list));
        QCOMPARE(hooked, 1000);
        turns.stop();
        QList<VideoListItemWidget *> rows;
        for (int i = 0; i < list.count(); ++i)
            rows << qobject_cast<VideoListItemWidget *>(list.itemWidget(list.item(i)));
        QCOMPARE(rows.mid(0, first.size()), first);

        auto allShown = [&] {
            for (VideoListItemWidget *row : rows)
                if (row->findChild<QLabel *>("label_time")->text() != expected.value(row->fileInfo().fileName()))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allShown(), 120000);
        const qint64 allDurationsMs = clock.elapsed();
        // And painted: the rows in view show their durations on the screen.
        for (VideoListItemWidget *row : rows) {
            if (!list.viewport()->rect().intersects(QRect(row->mapTo(list.viewport(), QPoint()), row->size())))
                continue;
            QTRY_VERIFY_WITH_TIMEOUT(paintedAsShown(row->findChild<QLabel *>("label_time")), 2000);
        }
        sampler.stop();

        qInfo("1000 recordings: first %d rows in %lld ms, all rows in %lld ms (event loop stalled %lld ms at most), "
              "every duration shown after %lld ms (%d reader threads at most; threads %d before, %d at the peak)",
              VideoListBuilder::batchRows, firstRowsMs, listShownMs, longestStall, allDurationsMs,
              LoaddingFileInfoThread::maxReaders(), threadsBefore, threadsPeak);
        QVERIFY(threadsBefore > 0);
        // The pool's threads and nothing per row.
        QVERIFY2(threadsPeak - threadsBefore <= LoaddingFileInfoThread::maxReaders(),
                 qPrintable(QStringLiteral("%1 threads added").arg(threadsPeak - threadsBefore)));
        // Every request was released once its result arrived.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(owner.findChildren<LoaddingFileInfoThread *>().isEmpty());
        QVERIFY(list.findChildren<LoaddingFileInfoThread *>().isEmpty());

        // A rebuild while batches are still to come drops them.
        QTemporaryDir empty;
        VideoListBuilder::rebuild(&list, folder.path(), &owner);
        QVERIFY(VideoListBuilder::building(&list));
        QVERIFY(VideoListBuilder::rebuild(&list, empty.path(), &owner).isEmpty());
        QTest::qWait(300);
        QCOMPARE(list.count(), 0);
        QVERIFY(!VideoListBuilder::building(&list));
        LoaddingFileInfoThread::waitForReaders();
    }
};

QTEST_MAIN(ManyRecordingsTest)
#include "tst_videolist_many.moc"
