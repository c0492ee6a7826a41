// The engine's sound through a sound-server restart and through changes of
// the default devices, in process, on a real Xvfb screen and real PulseAudio
// null sinks: the server is ended and started again (as the test harness
// starts it) while noise plays into the sink; a second sink carries a tone
// while the default output and input move between the two; a pipe source fed
// with a tone is a microphone that goes away and comes back, with or without
// another input for PulseAudio to move its stream to. Each recording is read
// back with ffmpeg's volume measurement.
#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "enginetestutil.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Mean volume (dB) of the sound from..from+length seconds into the file,
// after the filter given (an ffmpeg filter chain ending in a comma).
double meanVolume(const QString &path, double from, double length, const QString &filter = QString())
{
    QProcess ff;
    ff.start("ffmpeg",
             {"-hide_banner", "-nostats", "-ss", QString::number(from), "-t", QString::number(length), "-i", path,
              "-vn", "-af", filter + "volumedetect", "-f", "null", "-"});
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

bool pactl(const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice()); // module numbers
    p.start("pactl", args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Fills a monitor with the most recording streams PulseAudio allows on one
// source (256), so it refuses the next one; through one pacmd client, since
// 256 pactl runs take seconds.
bool fillMonitor(const QString &monitor)
{
    if (!pactl({"load-module", "module-cli-protocol-unix"}))
        return false;
    QProcess pacmd;
    pacmd.setStandardOutputFile(QProcess::nullDevice());
    pacmd.start("pacmd", QStringList());
    for (int i = 0; i < 256; ++i)
        pacmd.write(
            QString("load-module module-remap-source master=%1 source_name=filler%2\n").arg(monitor).arg(i).toUtf8());
    pacmd.closeWriteChannel();
    return pacmd.waitForFinished(30000) && pacmd.exitCode() == 0;
}

// A second sink, "tonesink", with a 440 Hz tone playing into it, and the
// given default output and input. The tone is started after the defaults are
// set: PulseAudio moves a playing stream off a sink that stops being the
// default output.
bool setDevices(const QString &output, const QString &input)
{
    QProcess list;
    list.start("pactl", {"list", "short", "sinks"});
    if (!list.waitForFinished(10000))
        return false;
    if (!QString::fromUtf8(list.readAllStandardOutput()).contains("tonesink")
        && !pactl({"load-module", "module-null-sink", "sink_name=tonesink"}))
        return false;
    pactl({"unload-module", "module-sine"}); // none yet is fine
    return pactl({"set-default-sink", output}) && pactl({"set-default-source", input})
        && pactl({"load-module", "module-sine", "sink=tonesink", "frequency=440"});
}

// The start of the first window of step seconds from `from` on whose sound,
// after the filter given, is louder than dB; -1 when none before `to`.
double firstLouderWindow(const QString &path, double from, double to, double step, double dB,
                         const QString &filter = QString())
{
    for (double t = from; t + step <= to; t += step)
        if (meanVolume(path, t, step, filter) > dB)
            return t;
    return -1;
}

// Only the sound near a tone's frequency (three narrow band-passes, about
// 75 dB down an octave away): the two tones of a recording are told apart by it.
QString band(int hz)
{
    const QString one = QString("bandpass=f=%1:width_type=q:w=10,").arg(hz);
    return one + one + one;
}

// A microphone the test takes away and brings back: PulseAudio's pipe source
// "mic", which reads a FIFO that a thread of the test fills in real time with
// a 440 Hz tone (10 ms at a time, paced by the clock). While the source is
// away, the thread waits for its FIFO to be read again.
class PipeMicrophone
{
public:
    explicit PipeMicrophone(const QString &fifo)
        : path(fifo.toLocal8Bit())
        , feeder([this] { feed(); })
    { }
    ~PipeMicrophone()
    {
        unload();
        stop = true;
        feeder.join();
    }
    bool load()
    {
        QProcess p;
        p.start("pactl",
                {"load-module", "module-pipe-source", "source_name=mic", "file=" + QString(path), "format=float32le",
                 "rate=48000", "channels=2"});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        module = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return !module.isEmpty();
    }
    bool unload()
    {
        if (module.isEmpty())
            return true;
        return pactl({"unload-module", std::exchange(module, QString())});
    }

private:
    void feed()
    {
        constexpr int kFrames = 480; // 10 ms
        std::vector<float> chunk(kFrames * 2);
        long long sample = 0;
        int fd = -1;
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stop) {
            next.tv_nsec += 10'000'000;
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec > next.tv_sec + 1)
                next = now; // behind by a second or more: no burst to catch up
            if (fd < 0)     // no FIFO, or no reader yet: ENOENT, ENXIO
                fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            for (int i = 0; i < kFrames; ++i, ++sample)
                chunk[2 * i] = chunk[2 * i + 1] = float(0.25 * std::sin(2 * M_PI * 440 * double(sample) / 48000));
            if (::write(fd, chunk.data(), chunk.size() * sizeof(float)) < 0 && errno != EAGAIN) {
                ::close(fd); // EPIPE: the source went away
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    const QByteArray path;
    QString module;
    std::atomic<bool> stop{false};
    std::thread feeder;
};

// The devices as the harness leaves them: the null sink, the default output
// and its monitor the default input, nothing else of the tests.
bool restoreDevices()
{
    for (const char *module : {"module-pipe-source", "module-sine"})
        pactl({"unload-module", module}); // none is fine
    QProcess list;
    list.start("pactl", {"list", "short", "sinks"});
    if (!list.waitForFinished(10000))
        return false;
    if (!QString::fromUtf8(list.readAllStandardOutput()).contains("nullsink")
        && !pactl({"load-module", "module-null-sink", "sink_name=nullsink"}))
        return false;
    return pactl({"set-default-sink", "nullsink"}) && pactl({"set-default-source", "nullsink.monitor"});
}

} // namespace

class TestEngineSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void soundComesBackAfterServerRestart_data();
    void soundComesBackAfterServerRestart();
    void soundFollowsTheDefaultDevices_data();
    void soundFollowsTheDefaultDevices();
    void systemSoundThatCannotFollowIsTold();
    void microphoneComesBackWithItsInput_data();
    void microphoneComesBackWithItsInput();
    void soundDeviceMissingAtTheStartIsTold_data();
    void soundDeviceMissingAtTheStartIsTold();
    void cleanup();

private:
    QTemporaryDir dir;
};

void TestEngineSound::initTestCase()
{
    QVERIFY(serverUp());
    // The pipe microphone's writes fail with EPIPE once its source is gone.
    std::signal(SIGPIPE, SIG_IGN);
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
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 0);
    if (!serverUp())
        startServer();
    restoreDevices();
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

void TestEngineSound::soundFollowsTheDefaultDevices_data()
{
    QTest::addColumn<int>("source");     // the one source recorded
    QTest::addColumn<QString>("output"); // the defaults before the change
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<bool>("loudBefore");
    QTest::addColumn<bool>("whileRecording"); // else between two recordings
    // The system sound stays on what the user hears when only the default
    // input changes, and follows a new default output; the microphone follows
    // the default input. Either way the next recording too.
    const QStringList newInput{"set-default-source", "nullsink.monitor"};
    const QStringList newOutput{"set-default-sink", "tonesink"};
    const QStringList newMicrophone{"set-default-source", "tonesink.monitor"};
    for (bool whileRecording : {true, false}) {
        const char *when = whileRecording ? "while recording" : "between recordings";
        QTest::addRow("system sound, new default input, %s", when)
            << int(SCNLIB_SOURCE_SYSTEM) << "tonesink"
            << "tonesink.monitor" << newInput << true << whileRecording;
        QTest::addRow("system sound, new default output, %s", when)
            << int(SCNLIB_SOURCE_SYSTEM) << "nullsink"
            << "nullsink.monitor" << newOutput << false << whileRecording;
        QTest::addRow("microphone, new default input, %s", when)
            << int(SCNLIB_SOURCE_MIC) << "nullsink"
            << "nullsink.monitor" << newMicrophone << false << whileRecording;
    }
}

void TestEngineSound::soundFollowsTheDefaultDevices()
{
    QFETCH(int, source);
    QFETCH(QString, output);
    QFETCH(QString, input);
    QFETCH(QStringList, change);
    QFETCH(bool, loudBefore);
    QFETCH(bool, whileRecording);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, source == SCNLIB_SOURCE_SYSTEM);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, source == SCNLIB_SOURCE_MIC);
    auto hears = [source](bool loud) {
        return waitFor([&] { return loud == (ScnLib_GetAudioSourceVolumeLevel(source) >= 20); }, 10000);
    };
    QVERIFY(setDevices(output, input));
    QVERIFY(hears(loudBefore));

    const QString name = QString(QTest::currentDataTag()).replace(QRegularExpression("[ ,]+"), "-");
    const QString first = dir.filePath(name + "-first.mp4"), next = dir.filePath(name + "-next.mp4");
    // Times in seconds since each recording's start.
    double changedAt = 0, firstEnd = 0;
    ScnLib_SetVideoPathW(first.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitFor([&] { return secondsSince(clock) >= 1.5; }, 10000));
    if (whileRecording) {
        QVERIFY(pactl(change));
        changedAt = secondsSince(clock);
        // Not fatal: the file tells how loud the sound was. A null sink's
        // monitor delivers from its next block on (up to 2 s later).
        hears(true);
        const double heardAt = secondsSince(clock);
        QVERIFY(waitFor([&] { return secondsSince(clock) >= heardAt + 1.5; }, 20000));
    }
    firstEnd = secondsSince(clock);
    QVERIFY(ScnLib_StopRecording());
    QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);
    if (!whileRecording) { // the level meter keeps the streams open meanwhile
        QVERIFY(pactl(change));
        hears(true);
    }

    ScnLib_SetVideoPathW(next.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    clock.start();
    QVERIFY(waitFor([&] { return secondsSince(clock) >= 2.0; }, 10000));
    const double nextEnd = secondsSince(clock);
    QVERIFY(ScnLib_StopRecording());
    QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);

    // Mean dBFS of the recorded source before and after the change.
    const double before = meanVolume(first, 0.3, (whileRecording ? changedAt : firstEnd) - 0.6);
    const double changed = whileRecording ? meanVolume(first, changedAt + 0.5, firstEnd - changedAt - 0.8) : 0;
    const double after = meanVolume(next, 0.3, nextEnd - 0.6);
    if (whileRecording)
        qInfo("%.1f dB before the change, %.1f dB after it, %.1f dB in the next recording", before, changed, after);
    else
        qInfo("%.1f dB before the change, %.1f dB in the next recording", before, after);
    QVERIFY2(loudBefore ? before > -40 : before < -60, qPrintable(QString::number(before)));
    if (whileRecording)
        QVERIFY2(changed > -40, qPrintable(QString::number(changed)));
    QVERIFY2(after > -40, qPrintable(QString::number(after)));
}

void TestEngineSound::systemSoundThatCannotFollowIsTold()
{
    QVERIFY(setDevices("nullsink", "nullsink.monitor"));
    QVERIFY(fillMonitor("tonesink.monitor"));
    const QString path = dir.filePath("refused.mp4");
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    QVERIFY(pactl({"set-default-sink", "tonesink"}));
    // Told as the sound server's loss is: a condition the recording goes on through.
    QString reason;
    QVERIFY(waitFor([&] { return failureCode(&reason) == SCNLIB_FAILURE_SYSTEM_SOUND_LOST; }, 10000));
    QVERIFY2(reason.contains("default output"), qPrintable(reason));
    QVERIFY(ScnLib_IsRecording());
    QVERIFY(ScnLib_StopRecording());
    QCOMPARE(failureCode(), SCNLIB_FAILURE_SYSTEM_SOUND_LOST);

    // Once the monitor takes streams again, the next recording has the sound.
    QVERIFY(pactl({"unload-module", "module-remap-source"}));
    const QString next = dir.filePath("refused-next.mp4");
    ScnLib_SetVideoPathW(next.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitFor([] { return ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM) >= 20; }, 10000));
    const double heardAt = secondsSince(clock);
    QVERIFY(waitFor([&] { return secondsSince(clock) >= heardAt + 1.5; }, 10000));
    QVERIFY(ScnLib_StopRecording());
    QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);
    const double after = meanVolume(next, heardAt + 0.3, 1.0);
    qInfo("%.1f dB in the next recording", after);
    QVERIFY2(after > -40, qPrintable(QString::number(after)));
}

void TestEngineSound::microphoneComesBackWithItsInput_data()
{
    QTest::addColumn<bool>("otherInput");
    // With no other input PulseAudio ends the microphone's stream, and the
    // engine opens it again when an input appears; with one, PulseAudio moves
    // the stream there (a silent monitor) and back.
    QTest::newRow("no other input") << false;
    QTest::newRow("another input to move to") << true;
}

void TestEngineSound::microphoneComesBackWithItsInput()
{
    QFETCH(bool, otherInput);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 0);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 1);
    auto hears = [](bool loud, int ms) {
        return waitFor([&] { return loud == (ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_MIC) >= 20); }, ms);
    };
    if (!otherInput)
        QVERIFY(pactl({"unload-module", "module-null-sink"}));
    PipeMicrophone mic(dir.filePath("mic.fifo"));
    QVERIFY(mic.load());
    QVERIFY(pactl({"set-default-source", "mic"}));
    QVERIFY(hears(true, 10000));

    const QString path = dir.filePath(QString("mic-back-%1.mp4").arg(otherInput ? "moved" : "reopened"));
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    QElapsedTimer clock; // about the recording's own clock, a little behind it
    clock.start();
    QVERIFY(waitFor([&] { return secondsSince(clock) >= 1.5; }, 10000));
    QVERIFY(mic.unload());
    const double goneAt = secondsSince(clock);
    QVERIFY(hears(false, 5000));
    QVERIFY(waitFor([&] { return secondsSince(clock) >= goneAt + 1.0; }, 10000));
    QVERIFY(mic.load());
    const double backAt = secondsSince(clock); // the tone is written from now on
    hears(true, 10000);                        // not fatal: the file tells
    QVERIFY(waitFor([&] { return secondsSince(clock) >= backAt + 3.5; }, 20000));
    const double end = secondsSince(clock);
    QVERIFY(ScnLib_StopRecording());
    // Nothing to tell: the microphone had its input at the start and has it again.
    QCOMPARE(failureCode(), SCNLIB_FAILURE_NONE);

    const double before = meanVolume(path, 0.3, goneAt - 0.6);
    const double away = meanVolume(path, goneAt + 0.3, backAt - goneAt - 0.4);
    const double heardAt = firstLouderWindow(path, backAt, end, 0.1, -40);
    qInfo("microphone %.1f dB before it went away, %.1f dB while away; heard again %.2f s after it came back", before,
          away, heardAt < 0 ? -1.0 : heardAt - backAt);
    QVERIFY2(before > -40, qPrintable(QString::number(before)));
    QVERIFY2(away < -60, qPrintable(QString::number(away)));
    QVERIFY2(heardAt >= 0 && heardAt - backAt <= 2.0, qPrintable(QString::number(heardAt - backAt)));
    // And it stays: every half second from 2 s after its return to the end.
    for (double t = backAt + 2.0; t + 0.5 <= end - 0.2; t += 0.5) {
        const double v = meanVolume(path, t, 0.5);
        QVERIFY2(v > -40, qPrintable(QString("%1 dB at %2 s").arg(v).arg(t)));
    }
}

void TestEngineSound::soundDeviceMissingAtTheStartIsTold_data()
{
    QTest::addColumn<bool>("microphoneAtStart"); // else no device at all
    // Both sources chosen. Without an output (and so without its monitor)
    // only the microphone has a device; without the microphone too the
    // server has none. Either is told once, the recording goes on, and the
    // missing source is recorded once its device appears.
    QTest::newRow("no output, then one") << true;
    QTest::newRow("no device, then a microphone") << false;
}

void TestEngineSound::soundDeviceMissingAtTheStartIsTold()
{
    QFETCH(bool, microphoneAtStart);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 1);
    QVERIFY(pactl({"unload-module", "module-null-sink"}));
    PipeMicrophone mic(dir.filePath("mic.fifo"));
    if (microphoneAtStart) {
        QVERIFY(mic.load());
        QVERIFY(pactl({"set-default-source", "mic"}));
        QVERIFY(waitFor([] { return ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_MIC) >= 20; }, 10000));
    }

    const QString path = dir.filePath(QString("missing-%1.mp4").arg(microphoneAtStart ? "output" : "all"));
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    QVERIFY(ScnLib_StartRecording());
    QElapsedTimer clock;
    clock.start();
    QString reason;
    QVERIFY(waitFor([&] { return failureCode(&reason) == SCNLIB_FAILURE_SOUND_DEVICE_MISSING; }, 10000));
    QVERIFY(SCNLIB_FAILURE_RECOVERABLE(SCNLIB_FAILURE_SOUND_DEVICE_MISSING));
    QVERIFY2(reason.contains("system sound") && reason.contains("microphone") != microphoneAtStart, qPrintable(reason));
    QVERIFY(ScnLib_IsRecording());
    QVERIFY(waitFor([&] { return secondsSince(clock) >= 1.5; }, 10000));

    // The device appears: a microphone, or an output with a 1 kHz tone.
    const double appearedAt = secondsSince(clock);
    if (microphoneAtStart)
        QVERIFY(pactl({"load-module", "module-null-sink", "sink_name=nullsink"})
                && pactl({"set-default-sink", "nullsink"})
                && pactl({"load-module", "module-sine", "sink=nullsink", "frequency=1000"}));
    else
        QVERIFY(mic.load() && pactl({"set-default-source", "mic"}));
    const int source = microphoneAtStart ? SCNLIB_SOURCE_SYSTEM : SCNLIB_SOURCE_MIC;
    // Not fatal: the file tells. A null sink's monitor delivers from its
    // next block on (up to 2 s later).
    waitFor([&] { return ScnLib_GetAudioSourceVolumeLevel(source) >= 20; }, 10000);
    const double heardAt = secondsSince(clock);
    QVERIFY(waitFor([&] { return secondsSince(clock) >= heardAt + 2.0; }, 20000));
    const double end = secondsSince(clock);
    QVERIFY(ScnLib_StopRecording()); // not a failure of the recording
    QCOMPARE(failureCode(), SCNLIB_FAILURE_SOUND_DEVICE_MISSING);

    const QString micTone = band(440), outputTone = band(1000);
    const double micBefore = meanVolume(path, 0.3, appearedAt - 0.6, micTone);
    const double outputBefore = meanVolume(path, 0.3, appearedAt - 0.6, outputTone);
    const double micAfter = meanVolume(path, heardAt + 0.3, end - heardAt - 0.6, micTone);
    const double outputAfter = meanVolume(path, heardAt + 0.3, end - heardAt - 0.6, outputTone);
    qInfo("microphone %.1f dB, system sound %.1f dB before the device appeared; %.1f dB and %.1f dB after "
          "(heard %.2f s after it appeared)",
          micBefore, outputBefore, micAfter, outputAfter, heardAt - appearedAt);
    // The source that had its device is recorded from the start.
    QVERIFY2(microphoneAtStart ? micBefore > -40 : micBefore < -60, qPrintable(QString::number(micBefore)));
    // (A busy machine's gaps in the microphone's tone leak into any band.)
    QVERIFY2(outputBefore < -45, qPrintable(QString::number(outputBefore)));
    QVERIFY2(microphoneAtStart ? outputAfter > -40 : micAfter > -40,
             qPrintable(QString("%1 %2").arg(micAfter).arg(outputAfter)));
}

QTEST_GUILESS_MAIN(TestEngineSound)
#include "tst_enginesound.moc"
