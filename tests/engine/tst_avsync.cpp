// Sound in step with the picture, as a viewer sees it: avsync-source flashes
// the screen and beeps at the same moment, the engine records both, and
// avsync-measure finds each flash and beep in the file. The sound server's
// sink is suspended at the start (a cold source) and for a second in the
// middle (a stall), the two cases that used to put all later sound early.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <signal.h>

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

// The source beeps only while the sink runs: a beep written into a suspended
// sink is heard at a time nobody knows.
void holdBeeps(QProcess &source, bool hold)
{
    ::kill(pid_t(source.processId()), hold ? SIGUSR1 : SIGUSR2);
}

// Reads the source's output into said until it holds the line, however late
// a loaded machine makes it.
bool waitForLine(QProcess &source, QByteArray &said, const QByteArray &line)
{
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(line + "\n") && waited.elapsed() < 20000) {
        source.waitForReadyRead(100);
        said += source.readAllStandardOutput();
    }
    return said.contains(line + "\n");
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
    source.start(tools + "/avsync-source", {"--period", "0.77", "--start", "1.2", "--seconds", "13.3", "--held"});
    QVERIFY(source.waitForStarted());
    QByteArray said;
    QVERIFY(waitForLine(source, said, "ready")); // it takes the signals
    QThread::msleep(200);
    QProcess rec;
    rec.start(driver,
              {"--out", out, "--region", "0,0,639,479", "--fps", "30", "--seconds", "13", "--audio", "sys", "--log",
               dir.filePath("log.txt")});
    QVERIFY(rec.waitForStarted());
    QThread::msleep(800);
    suspendSink(false); // the source wakes up late
    holdBeeps(source, false);
    QThread::msleep(3700);
    holdBeeps(source, true);
    // A 1 s stall once the last beep has been heard.
    QVERIFY2(waitForLine(source, said, "drained"), said.constData());
    suspendSink(true);
    QThread::msleep(1000);
    suspendSink(false);
    holdBeeps(source, false);
    QVERIFY(rec.waitForFinished(30000));
    QCOMPARE(rec.exitCode(), 0);
    source.waitForFinished(10000);

    QProcess measure;
    measure.start(tools + "/avsync-measure", {out});
    QVERIFY(measure.waitForFinished(60000));
    QCOMPARE(measure.exitCode(), 0);
    const QString report = QString::fromUtf8(measure.readAllStandardOutput());
    const QString sourceSays = QString::fromUtf8(said + source.readAllStandardOutput());
    const QString both = report + "avsync-source:\n" + sourceSays;
    int paired = 0, afterStall = 0;
    for (const QString &line : report.split('\n', Qt::SkipEmptyParts)) {
        const QStringList w = line.split(' ');
        if (w[0] == "unpaired")
            QVERIFY2(w[1] == "0", qPrintable(both));
        if (w.size() < 8 || w[4] != "offset")
            continue;
        ++paired;
        // Within one frame period at 30 fps (35 ms) where the recording took
        // a picture every period. A flash is known only to lie within the
        // step from the picture before it, and a busy machine's capture can
        // take pictures two or three periods apart. The bound grows as that
        // uncertainty does: by half the extra step (the measure adds half the
        // step) and, once the capture runs late, by up to one period more (a
        // picture is stamped with the start of the slot it was taken in).
        const double period = 1000.0 / 30, late = qMax(0.0, w[7].toDouble() - period);
        QVERIFY2(qAbs(w[5].toDouble()) <= 35 + late / 2 + qMin(period, late), qPrintable(both));
        if (w[1].toDouble() > 6.0)
            ++afterStall;
    }
    // Flashes from 1.2 s to 12.5 s, about six left out around the stalls.
    QVERIFY2(paired >= 9 && afterStall >= 4, qPrintable(both));
    qInfo("%s", qPrintable(both));
}

QTEST_GUILESS_MAIN(TestAvSync)
#include "tst_avsync.moc"
