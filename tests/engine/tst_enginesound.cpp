// The engine's sound through a sound-server restart, in process, on a real
// Xvfb screen and a real PulseAudio null sink: the server is ended and
// started again (as the test harness starts it) while noise plays into the
// sink, and the recording is read back with ffmpeg's volume measurement.
#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "enginetestutil.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

int failureCode(QString *reason = nullptr)
{
    wchar_t buf[SCNLIB_FAILURE_CHARS] = {};
    int code = ScnLib_GetRecordingFailureW(buf, SCNLIB_FAILURE_CHARS);
    if (reason)
        *reason = QString::fromWCharArray(buf);
    return code;
}

bool serverUp()
{
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The server as the harness starts it: a null sink, its monitor the default source.
bool startServer()
{
    if (QProcess::execute("pulseaudio",
                          {"-n", "--daemonize=yes", "--exit-idle-time=-1", "--load=module-null-sink sink_name=nullsink",
                           "--load=module-native-protocol-unix"})
        != 0)
        return false;
    if (!waitFor(serverUp, 15000))
        return false;
    return QProcess::execute("pactl", {"set-default-sink", "nullsink"}) == 0
        && QProcess::execute("pactl", {"set-default-source", "nullsink.monitor"}) == 0;
}

bool stopServer()
{
    QProcess::execute("pulseaudio", {"--kill"});
    return waitFor([] { return !serverUp(); }, 15000);
}

// Mean volume (dB) of the sound from..from+length seconds into the file.
double meanVolume(const QString &path, double from, double length)
{
    QProcess ff;
    ff.start("ffmpeg",
             {"-hide_banner", "-nostats", "-ss", QString::number(from), "-t", QString::number(length), "-i", path,
              "-vn", "-af", "volumedetect", "-f", "null", "-"});
    if (!ff.waitForFinished(60000))
        return 0;
    QRegularExpressionMatch m =
        QRegularExpression("mean_volume: (-?[0-9.inf]+) dB").match(QString::fromUtf8(ff.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// Noise into the default output for as long as the object lives (or the
// server it plays to).
struct Noise
{
    Noise()
    {
        proc.start("pacat", {"--playback", "--format=s16le", "--rate=48000", "--channels=2", "/dev/urandom"});
        proc.waitForStarted();
    }
    ~Noise()
    {
        proc.kill();
        proc.waitForFinished();
    }
    QProcess proc;
};

double secondsSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

class TestEngineSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundComesBackAfterServerRestart_data();
    void soundComesBackAfterServerRestart();
    void cleanup();

private:
    QTemporaryDir dir;
};

void TestEngineSound::initTestCase()
{
    QVERIFY(serverUp());
    QVERIFY(ScnLib_SetLogPathW(dir.filePath("log.txt").toStdWString().c_str(), 1));
    QVERIFY(ScnLib_InitializeW(nullptr));
    ScnLib_SetVideoFrameRate(30);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 0);
    ScnLib_SetCaptureRegion(0, 0, 319, 239);
    ScnLib_MonitorVolumeLevel(1);
}

void TestEngineSound::cleanup()
{
    ScnLib_StopRecording();
    if (!serverUp())
        startServer();
}

void TestEngineSound::soundComesBackAfterServerRestart_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("outageMs");
    QTest::addColumn<int>("code"); // what the failure query says at the end
    // A short outage is a hole in the sound and nothing more; a long one is
    // told as a condition the recording goes on through.
    QTest::newRow("mp4, 1 s") << "mp4" << 1000 << SCNLIB_FAILURE_NONE;
    QTest::newRow("flv, 1 s") << "flv" << 1000 << SCNLIB_FAILURE_NONE;
    QTest::newRow("mp4, 6 s") << "mp4" << 6000 << SCNLIB_FAILURE_SOUND_LOST;
}

void TestEngineSound::soundComesBackAfterServerRestart()
{
    QFETCH(QString, format);
    QFETCH(int, outageMs);
    QFETCH(int, code);
    const QString path = dir.filePath(QString("restart-%1.%2").arg(outageMs).arg(format));
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    auto level = [] { return ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM); };

    auto noise = std::make_unique<Noise>();
    QVERIFY(ScnLib_StartRecording());
    QElapsedTimer clock; // about the recording's own clock
    clock.start();
    QVERIFY(waitFor([&] { return level() >= 20; }, 10000));
    QThread::msleep(1500);

    QVERIFY(stopServer());
    const double lostAt = secondsSince(clock); // gone by now
    noise.reset();
    QVERIFY(waitFor([&] { return level() == 0; }, 5000));
    QThread::msleep(outageMs);
    // Only an outage of 5 s is told, and the recording goes on through it.
    QString reason;
    if (code == SCNLIB_FAILURE_NONE) {
        QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);
    } else {
        QVERIFY(waitFor([&] { return failureCode(&reason) == code; }, 10000));
        QVERIFY2(secondsSince(clock) - lostAt >= 5.0, "told before the server had been gone for 5 s");
        QVERIFY(SCNLIB_FAILURE_RECOVERABLE(failureCode()));
        QVERIFY(!reason.isEmpty());
    }
    QVERIFY(ScnLib_IsRecording());

    const double backAt = secondsSince(clock); // not there yet
    QVERIFY(startServer());
    const double upAt = secondsSince(clock);
    noise = std::make_unique<Noise>();
    QVERIFY2(waitFor([&] { return level() >= 20; }, 10000), "the engine does not hear the new server");
    const double heardAt = secondsSince(clock);
    QThread::msleep(1500);
    const double end = secondsSince(clock);
    QVERIFY(ScnLib_StopRecording()); // a sound outage does not fail the recording
    QCOMPARE(failureCode(), code);
    noise.reset();

    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QVERIFY(p.hasAudio);
    // The hole stays a hole in time: the file lasts as long as the recording.
    QVERIFY2(p.duration > end - 0.5 && p.duration < end + 0.5,
             qPrintable(QString("%1 s of %2").arg(p.duration).arg(end)));
    const double before = meanVolume(path, 0.5, lostAt - 0.8);
    const double during = meanVolume(path, lostAt + 0.3, backAt - lostAt - 0.4);
    const double after = meanVolume(path, heardAt + 0.5, end - heardAt - 0.8);
    qInfo("sound %.1f dB before the restart, %.1f dB while the server was gone, %.1f dB after; the engine heard "
          "noise played to the new server %.2f s after it answered",
          before, during, after, heardAt - upAt);
    QVERIFY2(before > -30, qPrintable(QString::number(before)));
    QVERIFY2(during < -60, qPrintable(QString::number(during)));
    QVERIFY2(after > -30, qPrintable(QString::number(after)));
}

QTEST_GUILESS_MAIN(TestEngineSound)
#include "tst_enginesound.moc"
