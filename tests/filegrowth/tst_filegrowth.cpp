/*
 * Tests FileGrowth, which turns the recording file size sampled at each tick into the size to
 * show, and also tests freeBytesForPath. Each table row feeds one tick per entry and checks the
 * value returned at every tick, so a row pins down the whole sequence. While the size stays
 * unchanged after growth, the shown size is extrapolated at the last rate. Growth that comes after
 * quiet ticks is spread over those ticks, a smaller size starts afresh, and an unreadable tick
 * holds the last true size.
 */
#include "recording/filegrowth.h"

#include <QtTest>

class TestFileGrowth : public QObject
{
    Q_OBJECT

private slots:
    void shownSize_data()
    {
        // Each tick: the size read (-1: the file could not be read) and the size shown.
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QList<qint64>>("shown");
        const qint64 MB = 1 << 20;
        QTest::newRow("steady growth") << QList<qint64>{MB, 2 * MB, 3 * MB} << QList<qint64>{MB, 2 * MB, 3 * MB};
        QTest::newRow("no change for 3 ticks after 3 MB keeps the rate")
            << QList<qint64>{3 * MB, 3 * MB, 3 * MB, 3 * MB} << QList<qint64>{3 * MB, 6 * MB, 9 * MB, 12 * MB};
        // The 4 MB of growth spans four ticks (0 to 3), which gives 1 MB per tick. The unchanged
        // fifth tick therefore shows 4 + 1 = 5 MB.
        QTest::newRow("a change after quiet ticks spreads the growth over them")
            << QList<qint64>{0, 0, 0, 4 * MB, 4 * MB} << QList<qint64>{0, 0, 0, 4 * MB, 5 * MB};
        QTest::newRow("a file that shrinks starts afresh")
            << QList<qint64>{4 * MB, 8 * MB, MB, MB} << QList<qint64>{4 * MB, 8 * MB, MB, MB};
        QTest::newRow("an unreadable file holds the last true size")
            << QList<qint64>{4 * MB, 8 * MB, -1, -1, 9 * MB} << QList<qint64>{4 * MB, 8 * MB, 8 * MB, 8 * MB, 9 * MB};
    }

    void shownSize()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QList<qint64>, shown);
        FileGrowth growth;
        for (int i = 0; i < sizes.size(); ++i) {
            const bool readable = sizes.at(i) >= 0;
            // An unreadable tick passes size 0 with readable false. The row at 99 expects that 0
            // to be ignored rather than taken as a shrink.
            const quint64 got = growth.tick(readable ? quint64(sizes.at(i)) : 0, readable);
            QVERIFY2(got == quint64(shown.at(i)), qPrintable(QString("tick %1: %2").arg(i).arg(got)));
        }
    }

    void freeSpaceOfTheFolderThatHoldsThePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
        QVERIFY(expected > 0);
        // A file not written yet, below folders not made yet, counts on the
        // file system of its nearest existing folder.
        const qint64 got = freeBytesForPath(dir.path() + "/not/yet/made/20240101_000000.mp4");
        // A 64 MB tolerance allows for other writers changing the free space on a shared file
        // system between the two reads.
        QVERIFY(qAbs(got - expected) < 64 * 1024 * 1024);
        // An empty path gives 0 free bytes.
        QCOMPARE(freeBytesForPath(QString()), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestFileGrowth)
#include "tst_filegrowth.moc"
