// An unchanged screen is neither taken nor coded again: a still screen's
// recording holds a frame where something changed and about one a second
// besides, lasts as long as it was recorded and plays in every container; a
// moving pointer is a change. Without the pointer, the capture sleeps on a
// still screen until drawing is reported: blocks moved four times a second
// are each taken, not one a second.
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
    QTest::addColumn<bool>("blocks");  // moving four times a second through the recording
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
    // The blocks move from before the recording to after it, so a slow start
    // of either program on a busy machine leaves no part of it still.
    QProcess moving;
    if (blocks) {
        moving.start(QCoreApplication::applicationDirPath() + "/xanimate",
                     {"--scene", "blocks", "--fps", "4", "--seconds", "60"});
        QVERIFY(moving.waitForStarted());
    }
    QProcess rec;
    rec.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record",
              {"--out", out, "--fps", "30", "--seconds", "3", "--cursor", pointer ? "1" : "0", "--log",
               dir.filePath("log.txt")});
    QVERIFY(rec.waitForStarted());
    if (pointerMoves) {
        QThread::msleep(1000);
        // Ten moves 50 ms apart: each shows in a frame of its own.
        for (int i = 0; i < 10; ++i) {
            QProcess::execute("xdotool", {"mousemove", QString::number(400 + i * 20), "300"});
            QThread::msleep(50);
        }
    }
    QVERIFY(rec.waitForFinished(30000));
    if (blocks) {
        moving.kill();
        moving.waitForFinished();
    }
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
    // With the blocks, a frame (or two, when a picture is taken while they
    // are drawn) for each of their 12 moves: 22-26 frames; a capture that
    // slept through the moves to its fresh picture each second made 7-8.
    if (blocks)
        QVERIFY2(p.videoFrames >= 11 && p.videoFrames <= 60, qPrintable(QString::number(p.videoFrames)));
    else if (pointerMoves)
        QVERIFY2(p.videoFrames + c.missed() >= 12 && p.videoFrames <= 30,
                 qPrintable(QString("%1 + %2").arg(p.videoFrames).arg(c.missed())));
    else
        QVERIFY2(p.videoFrames >= 2 && p.videoFrames <= 8, qPrintable(QString::number(p.videoFrames)));
}

QTEST_GUILESS_MAIN(TestEngineStill)
#include "tst_enginestill.moc"
