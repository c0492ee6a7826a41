// Without the MediaInfo library every duration reads as 0 and the list still
// completes: each row gets its (zero) result and releases its reader.

#include "mediafixture.h"

#include "recording/loaddingfileinfothread.h"
#include "recording/mediainfolibrary.h"
#include "recording/videolistbuilder.h"
#include "recording/videolistitemwidget.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class NoMediaInfoTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any test function, so every MediaInfoLibrary call in this suite looks for a
    // library under this file name; the tests expect it not to be found, which the isAvailable
    // check below confirms.
    void initTestCase() { MediaInfoLibrary::setLibraryFileName(QStringLiteral("libmediainfo-absent.so.0")); }

    void everyDurationReadsZero()
    {
        QTemporaryDir folder;
        // makeMedia returns an empty path on failure, hence the check; copying the same file under
        // an .avi name gives the folder two rows with different suffixes.
        const QString path = makeMedia(folder.path(), QStringLiteral("20240101_000000"), QStringLiteral("mp4"), 2.5);
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::copy(path, folder.filePath(QStringLiteral("20240101_000001.avi"))));

        QVERIFY(!MediaInfoLibrary::isAvailable());
        // Asks the library directly, apart from any list, so a zero here is the library's own
        // answer and not a row's.
        QCOMPARE(MediaInfoLibrary::durationMs(path), qint64(0));

        QListWidget list;
        // With a nullptr owner the readers are looked for among the list's children, and the wait
        // below passes only once none is left.
        const QList<VideoListItemWidget *> rows = VideoListBuilder::rebuild(&list, folder.path(), nullptr);
        QCOMPARE(rows.size(), 2);
        // The readers report (0) and are released.
        QTRY_VERIFY(list.findChildren<LoaddingFileInfoThread *>().isEmpty());
        // Even a zero result must reach each label, formatted as hours, minutes and seconds.
        for (VideoListItemWidget *row : rows)
            QCOMPARE(row->findChild<QLabel *>("label_time")->text(), QStringLiteral("00:00:00"));
    }

    void aRowDeletedBeforeItsResultIsSafe()
    {
        QTemporaryDir folder;
        const QString path = makeMedia(folder.path(), QStringLiteral("x"), QStringLiteral("mp4"), 1.5);
        // The row is deleted straight after setFileInfo, so any result comes back for a row that
        // no longer exists; the test has no assertion and fails only by crashing.
        auto *row = new VideoListItemWidget;
        row->setFileInfo(QFileInfo(path));
        delete row;
        // Readers finish first so that whatever they post is queued before processEvents delivers
        // it.
        LoaddingFileInfoThread::waitForReaders();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(NoMediaInfoTest)
#include "tst_videolist_nomediainfo.moc"
