// An unchanged screen is neither taken nor coded again: a still screen's
// recording holds a frame where something changed and about one a second
// besides, lasts as long as it was recorded and plays in every container; a
// moving pointer is a change. Without the pointer, the capture sleeps on a
// still screen until drawing is reported: blocks moved four times a second
// for two seconds are each taken, not one a second.
#include "enginetestutil.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestEngineStill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stillScreen_data();
    void stillScreen();

private:
    QTemporaryDir dir;
    QProcess scene;
};

void TestEngineStill::initTestCase()
{
    scene.start(QCoreApplication::applicationDirPath() + "/xanimate", {"--scene", "still"});
    QVERIFY(scene.waitForStarted());
    QThread::msleep(500);
}

void TestEngineStill::cleanupTestCase()
{
    scene.kill();
    scene.waitForFinished();
}

void TestEngineStill::stillScreen_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("pointerMoves");
    QTest::addColumn<bool>("pointer"); // recorded
    QTest::addColumn<bool>("blocks");  // moving four times a second for two seconds
    QTest::newRow("mp4") << "mp4" << false << true << false;
    QTest::newRow("avi") << "avi" << false << true << false;
    QTest::newRow("flv") << "flv" << false << true << false;
    QTest::newRow("mp4, the pointer moving") << "mp4" << true << true << false;
    QTest::newRow("mp4, no pointer") << "mp4" << false << false << false;
    QTest::newRow("mp4, no pointer, blocks moving") << "mp4" << false << false << true;
}

void TestEngineStill::stillScreen()
{
    QFETCH(QString, ext);
    QFETCH(bool, pointerMoves);
    QFETCH(bool, pointer);
    QFETCH(bool, blocks);
    const QString out = dir.filePath(QString("still-%1-%2-%3.%4").arg(pointerMoves).arg(pointer).arg(blocks).arg(ext));
    const QString ready = out + ".ready";
    QProcess rec;
    rec.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record",
              {"--out", out, "--fps", "30", "--seconds", "3", "--cursor", pointer ? "1" : "0", "--log",
               dir.filePath("log.txt"), "--ready", ready});
    QVERIFY(rec.waitForStarted());
    if (blocks) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000); // the recording runs
        QProcess moving;
        moving.start(QCoreApplication::applicationDirPath() + "/xanimate",
                     {"--scene", "blocks", "--fps", "4", "--seconds", "2"});
        QVERIFY(moving.waitForStarted());
        QVERIFY(moving.waitForFinished(30000));
    }
    if (pointerMoves) {
        QThread::msleep(1000);
        // Ten moves 50 ms apart: each shows in a frame of its own.
        for (int i = 0; i < 10; ++i) {
            QProcess::execute("xdotool", {"mousemove", QString::number(400 + i * 20), "300"});
            QThread::msleep(50);
        }
    }
    QVERIFY(rec.waitForFinished(30000));
    QCOMPARE(rec.exitCode(), 0);
    Probe p = probeFile(out);
    QVERIFY(p.ok);
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.2, qPrintable(QString::number(p.duration)));
    // The first frames, one a second and the last one; with the pointer
    // moving, one per move as well.
    // (A busy machine may leave a slot out; the next picture then shows the
    // move.)
    const SlotCounts c = slotCounts(dir.filePath("log.txt"));
    QVERIFY(c.found);
    // With the blocks, a frame for each move and for their window's coming
    // and going: 16-18 frames; a capture that slept through the moves to its
    // fresh picture each second made 7-8.
    if (blocks)
        QVERIFY2(p.videoFrames >= 12 && p.videoFrames <= 30, qPrintable(QString::number(p.videoFrames)));
    else if (pointerMoves)
        QVERIFY2(p.videoFrames + c.missed() >= 12 && p.videoFrames <= 30,
                 qPrintable(QString("%1 + %2").arg(p.videoFrames).arg(c.missed())));
    else
        QVERIFY2(p.videoFrames >= 2 && p.videoFrames <= 8, qPrintable(QString::number(p.videoFrames)));
}

QTEST_GUILESS_MAIN(TestEngineStill)
#include "tst_enginestill.moc"
