// Real recordings through the command-line driver on Xvfb with a PulseAudio
// null sink, checked with ffprobe.
#include "enginetestutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>

class TestEngineRecordings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void regionRecording_data();
    void regionRecording();
    void containersPlay_data();
    void containersPlay();
    void pausedTimeIsLeftOut();
    void killedRecordingStillPlays();
    void existingFileIsNeverOverwritten();
    void recordsWithoutSoundWhenSoundIsMissing_data();
    void recordsWithoutSoundWhenSoundIsMissing();
    void memoryStaysFlatOverStartStopCycles();
    void earlyKilledMp4Plays_data();
    void earlyKilledMp4Plays();

private:
    // Runs the driver to its end; returns the path it reports ("" on failure).
    QString record(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    QString driver;
    QTemporaryDir dir;
    std::unique_ptr<AnimatedScreen> screen;
};

void TestEngineRecordings::initTestCase()
{
    driver = qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record";
    QVERIFY2(QFile::exists(driver), qPrintable(driver));
    screen = std::make_unique<AnimatedScreen>();
    QThread::msleep(300);
}

QString TestEngineRecordings::record(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(driver, args + QStringList{"--log", dir.filePath("log.txt")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "driver failed:" << p.readAllStandardError();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void TestEngineRecordings::regionRecording_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("effects");
    QTest::addColumn<bool>("hasAudio");
    // clang-format off
    QTest::newRow("system sound and microphone") << "sys,mic" << "highlight,rings,trail,sound" << true;
    QTest::newRow("microphone only") << "mic" << "" << true;
    QTest::newRow("no sound") << "none" << "highlight,rings,trail" << false;
    // The click sound needs a track of its own.
    QTest::newRow("click sound only") << "none" << "sound" << true;
    // clang-format on
}

void TestEngineRecordings::regionRecording()
{
    QFETCH(QString, audio);
    QFETCH(QString, effects);
    QFETCH(bool, hasAudio);
    QString out = dir.filePath("region-" + QString(QTest::currentDataTag()).replace(' ', '_') + ".mp4");
    QString path = record({"--out", out, "--region", "100,100,739,579", "--fps", "30", "--quality", "23", "--seconds",
                           "3", "--audio", audio, "--effects", effects});
    QCOMPARE(path, out);
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QCOMPARE(p.width, 640);
    QCOMPARE(p.height, 480);
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.2, qPrintable(QString::number(p.duration)));
    // Every slot has its picture, or the engine says it left it out because
    // the machine was busy.
    const SlotCounts c = slotCounts(dir.filePath("log.txt"));
    QVERIFY(c.found);
    QVERIFY2(p.videoFrames + c.missed() >= 85, qPrintable(QString("%1 + %2").arg(p.videoFrames).arg(c.missed())));
    QCOMPARE(p.hasAudio, hasAudio);
}

void TestEngineRecordings::containersPlay_data()
{
    QTest::addColumn<QString>("ext");
    QTest::newRow("avi") << ".avi";
    QTest::newRow("flv") << ".flv";
}

void TestEngineRecordings::containersPlay()
{
    QFETCH(QString, ext);
    QString out = dir.filePath("container" + ext);
    // An odd region: rounded down to even sizes.
    QString path = record({"--out", out, "--region", "0,0,400,300", "--fps", "24", "--quality", "33", "--seconds", "2",
                           "--audio", "sys"});
    QCOMPARE(path, out);
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QCOMPARE(p.width, 400);
    QCOMPARE(p.height, 300);
    QVERIFY(p.hasAudio);
    QVERIFY2(qAbs(p.duration - 2.0) <= 0.25, qPrintable(QString::number(p.duration)));
    const SlotCounts c = slotCounts(dir.filePath("log.txt"));
    QVERIFY(c.found);
    QVERIFY2(p.videoFrames + c.missed() >= 45, qPrintable(QString("%1 + %2").arg(p.videoFrames).arg(c.missed())));
}

void TestEngineRecordings::pausedTimeIsLeftOut()
{
    QString out = dir.filePath("paused.mp4");
    // 4 s of wall time with 1 s paused.
    QString path = record({"--out", out, "--region", "0,0,319,239", "--seconds", "3", "--pause-at", "1.5",
                           "--pause-for", "1", "--audio", "sys,mic"});
    QCOMPARE(path, out);
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.2, qPrintable(QString::number(p.duration)));
    const SlotCounts c = slotCounts(dir.filePath("log.txt"));
    QVERIFY(c.found);
    QVERIFY2(p.videoFrames + c.missed() >= 85 && p.videoFrames <= 95,
             qPrintable(QString("%1 + %2").arg(p.videoFrames).arg(c.missed())));
}

void TestEngineRecordings::killedRecordingStillPlays()
{
    QString out = dir.filePath("killed.mp4"), ready = dir.filePath("killed.ready");
    QProcess p;
    p.start(driver,
            {"--out", out, "--region", "0,0,639,479", "--seconds", "60", "--audio", "sys,mic", "--ready", ready});
    QVERIFY(p.waitForStarted());
    // Killed 4 s after the start returned (the file is made earlier, when
    // the start begins).
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(ready) && t.elapsed() < 30000)
        QThread::msleep(10);
    QVERIFY(QFile::exists(ready));
    QThread::msleep(4000);
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    Probe probe = probeFile(out);
    QVERIFY(probe.ok);
    QCOMPARE(probe.width, 640);
    QVERIFY2(probe.duration >= 3.0, qPrintable(QString::number(probe.duration)));
}

void TestEngineRecordings::existingFileIsNeverOverwritten()
{
    QString out = dir.filePath("existing.mp4");
    QFile f(out);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("an older recording");
    f.close();
    QString path = record({"--out", out, "--region", "0,0,319,239", "--seconds", "1"});
    QCOMPARE(path, dir.filePath("existing_1.mp4"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("an older recording"));
    QVERIFY(probeFile(path).ok);
}

void TestEngineRecordings::recordsWithoutSoundWhenSoundIsMissing_data()
{
    QTest::addColumn<bool>("noServer"); // else: no codec module
    QTest::addColumn<QString>("reason");
    QTest::newRow("no sound server") << true << "";
    // The AAC encoder comes from a module beside the engine.
    QTest::newRow("no codec module") << false << "libScnLibCodecs.so";
}

// Sound asked for but impossible: the picture is still recorded, silently,
// and the log says why.
void TestEngineRecordings::recordsWithoutSoundWhenSoundIsMissing()
{
    QFETCH(bool, noServer);
    QFETCH(QString, reason);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString saved = driver;
    if (noServer) {
        env.insert("PULSE_SERVER", "unix:" + dir.filePath("no-such-socket"));
    } else {
        QString folder = dir.filePath("no-codecs");
        QVERIFY(QDir().mkpath(folder));
        QString programDir = qEnvironmentVariable("CORRABEC_PROGRAM_DIR");
        for (const QString &name : {QString("scnlib-record"), QString("libScnLib.so")})
            QVERIFY(QFile::copy(programDir + "/" + name, folder + "/" + name));
        QVERIFY(QFile::exists(programDir + "/libScnLibCodecs.so"));
        driver = folder + "/scnlib-record";
    }
    QString out = dir.filePath(QString("silent-%1.mp4").arg(noServer));
    QFile::remove(dir.filePath("log.txt"));
    QString path = record({"--out", out, "--region", "0,0,319,239", "--seconds", "1", "--audio", "sys,mic"}, env);
    driver = saved;
    QCOMPARE(path, out);
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QVERIFY(!p.hasAudio);
    QFile log(dir.filePath("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QByteArray text = log.readAll();
    QVERIFY2(text.contains("without sound") && text.contains(reason.toUtf8()), text.constData());
}

// Immediate start-stop cycles of a whole 1080p screen with sound in one
// process: the resident memory after each stays near that after the first.
// (Large buffers freed into per-thread allocator arenas kept it growing by
// 10 to 40 MB within the first 30 cycles.)
void TestEngineRecordings::memoryStaysFlatOverStartStopCycles()
{
    QProcess p;
    p.start(driver,
            {"--out", dir.filePath("cycle.mp4"), "--seconds", "0", "--audio", "sys", "--cycles", "30", "--log",
             dir.filePath("log.txt")});
    QVERIFY(p.waitForFinished(240000));
    QCOMPARE(p.exitCode(), 0);
    QVector<double> mb;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "cycle" && f[2] == "rss")
            mb.append(f[3].toDouble() / 1024);
    }
    QCOMPARE(mb.size(), 30);
    const double peak = *std::max_element(mb.begin() + 1, mb.end());
    QString series;
    for (double v : mb)
        series += QString::number(v, 'f', 1) + " ";
    qInfo("resident MB after each cycle: %s", qPrintable(series));
    QVERIFY2(peak <= mb[0] + 8, qPrintable(series));
}

// A recording killed early still plays in every reader, from its first
// picture: the first fragment is written as soon as there is a picture.
void TestEngineRecordings::earlyKilledMp4Plays_data()
{
    QTest::addColumn<double>("killAt"); // seconds after the start returned
    for (double s : {0.8, 1.0, 1.2})
        QTest::newRow(qPrintable(QString("%1 s").arg(s))) << s;
}

void TestEngineRecordings::earlyKilledMp4Plays()
{
    QFETCH(double, killAt);
    const QString out = dir.filePath(QString("early-%1.mp4").arg(killAt)), ready = out + ".ready";
    QProcess p;
    p.start(driver, {"--out", out, "--region", "0,0,639,479", "--seconds", "60", "--audio", "sys", "--ready", ready});
    QVERIFY(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    // Wait until the start has returned (at least); the kill is then never
    // sooner than killAt after it.
    while (!QFile::exists(ready) && t.elapsed() < 60000)
        QThread::msleep(5);
    QVERIFY(QFile::exists(ready));
    QThread::msleep(ulong(killAt * 1000));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    const qint64 size = QFileInfo(out).size();

    Probe probe = probeFile(out);
    QVERIFY2(probe.ok, qPrintable(QString("%1 bytes, no picture for ffprobe").arg(size)));
    QCOMPARE(probe.width, 640);
    QProcess gst;
    gst.start("gst-discoverer-1.0", {out});
    QVERIFY(gst.waitForFinished(60000));
    const QString found = QString::fromUtf8(gst.readAllStandardOutput());
    QVERIFY2(gst.exitCode() == 0 && found.contains(QRegularExpression("video #[0-9]+: H.264"))
                 && !found.contains("Duration: 0:00:00.000000000"),
             qPrintable(found));
    QProcess mi;
    mi.start("mediainfo", {"--Inform=Video;%Width% %FrameCount%", out});
    QVERIFY(mi.waitForFinished(60000));
    const QStringList info = QString::fromUtf8(mi.readAllStandardOutput()).trimmed().split(' ');
    QVERIFY2(info.size() == 2 && info[0] == "640" && info[1].toInt() > 0, qPrintable(info.join(' ')));
    qInfo("killed %.1f s after the start (%.2f s after the driver started): %lld bytes, %d pictures, %.2f s", killAt,
          t.elapsed() / 1000.0, size, probe.videoFrames, probe.duration);
}

QTEST_GUILESS_MAIN(TestEngineRecordings)
#include "tst_enginerecordings.moc"
