// Sound in step with the picture, as a viewer sees it: avsync-source flashes
// the screen and beeps at the same moment, the engine records both, and
// avsync-measure finds each flash and beep in the file. The sound server's
// sink is suspended at the start (a cold source) and for a second in the
// middle (a stall), the two cases that used to put all later sound early.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestAvSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundStaysWithPicture_data();
    void soundStaysWithPicture();

private:
    QString tools, driver;
    QTemporaryDir dir;
};

namespace {

void suspendSink(bool on)
{
    QProcess::execute("pactl", {"suspend-sink", "nullsink", on ? "1" : "0"});
}

} // namespace

void TestAvSync::initTestCase()
{
    tools = QCoreApplication::applicationDirPath();
    driver = qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record";
    QVERIFY(QFile::exists(driver));
    QVERIFY(QFile::exists(tools + "/avsync-source"));
}

void TestAvSync::soundStaysWithPicture_data()
{
    QTest::addColumn<QString>("ext");
    QTest::newRow("mp4") << "mp4";
    QTest::newRow("avi") << "avi";
    QTest::newRow("flv") << "flv";
}

void TestAvSync::soundStaysWithPicture()
{
    QFETCH(QString, ext);
    const QString out = dir.filePath("sync." + ext);
    // Beeps every 0.77 s (not a whole number of frames, so the flashes fall
    // at every phase of the frame clock), none while the sink is suspended.
    suspendSink(true);
    QProcess source;
    source.start(tools + "/avsync-source",
                 {"--period", "0.77", "--start", "1.2", "--seconds", "10.8", "--quiet", "0,1", "--quiet", "5,6"});
    QVERIFY(source.waitForStarted());
    QThread::msleep(200);
    QProcess rec;
    rec.start(driver,
              {"--out", out, "--region", "0,0,639,479", "--fps", "30", "--seconds", "11", "--audio", "sys", "--log",
               dir.filePath("log.txt")});
    QVERIFY(rec.waitForStarted());
    QThread::msleep(800);
    suspendSink(false); // the source wakes up late
    QThread::msleep(4000);
    suspendSink(true); // a 1 s stall
    QThread::msleep(1000);
    suspendSink(false);
    QVERIFY(rec.waitForFinished(30000));
    QCOMPARE(rec.exitCode(), 0);
    source.waitForFinished(10000);

    QProcess measure;
    measure.start(tools + "/avsync-measure", {out});
    QVERIFY(measure.waitForFinished(60000));
    QCOMPARE(measure.exitCode(), 0);
    const QString report = QString::fromUtf8(measure.readAllStandardOutput());
    int paired = 0, afterStall = 0;
    for (const QString &line : report.split('\n', Qt::SkipEmptyParts)) {
        const QStringList w = line.split(' ');
        if (w[0] == "unpaired")
            QVERIFY2(w[1] == "0", qPrintable(report));
        if (w.size() < 6 || w[4] != "offset")
            continue;
        ++paired;
        // Within one frame period at 30 fps.
        QVERIFY2(qAbs(w[5].toDouble()) <= 35, qPrintable(report));
        if (w[1].toDouble() > 6.0)
            ++afterStall;
    }
    // Flashes from 1.2 s to 10.5 s, four left out around the stalls.
    QVERIFY2(paired >= 9 && afterStall >= 4, qPrintable(report));
    qInfo("%s", qPrintable(report));
}

QTEST_GUILESS_MAIN(TestAvSync)
#include "tst_avsync.moc"
