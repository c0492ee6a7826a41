// The engine's C interface in process, on a real Xvfb screen and a PulseAudio
// null sink: life cycle, settings file, failures (a full disk on a small
// tmpfs of the test's own, CORRABEC_SMALL_FS), pointer colours, level meter,
// game window.
#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "enginetestutil.h"
#include "readonlyfs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {
std::wstring w(const QString &s)
{
    return s.toStdWString();
}

QString videoPath(int full)
{
    wchar_t buf[SCNLIB_VIDEO_PATH_CHARS];
    ScnLib_GetVideoPathW(buf, full);
    return QString::fromWCharArray(buf);
}

QString failureReason(int *code)
{
    wchar_t buf[SCNLIB_FAILURE_CHARS];
    *code = ScnLib_GetRecordingFailureW(buf, SCNLIB_FAILURE_CHARS);
    return QString::fromWCharArray(buf);
}

QString recTime()
{
    wchar_t buf[SCNLIB_REC_TIME_CHARS];
    ScnLib_GetRecTimeW(buf);
    return QString::fromWCharArray(buf);
}
} // namespace

class TestEngineApi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void settingsFileFromKey();
    void failedStartsLeaveNothingAndAreLogged_data();
    void failedStartsLeaveNothingAndAreLogged();
    void failuresEndTheRecordingAndAreReported_data();
    void failuresEndTheRecordingAndAreReported();
    void briefScreenChangeDoesNotEndTheRecording_data();
    void briefScreenChangeDoesNotEndTheRecording();
    void recordPauseAndQueries();
    void uninitializeFinishesTheRecording();
    void cursorColoursEncodingsAndOrder();
    void switchesAreKept();
    void levelMeterFollowsSound();
    void gameWindowIsAFullScreenWindow();

private:
    QTemporaryDir dir;
    QString logPath;
};

void TestEngineApi::initTestCase()
{
    logPath = dir.filePath("log.txt");
    QVERIFY(ScnLib_SetLogPathW(w(QString(logPath).replace('/', '\\')).c_str(), 1));
    QVERIFY(ScnLib_InitializeW(nullptr));
    ScnLib_SetVideoFrameRate(30);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 0);
}

void TestEngineApi::cleanup()
{
    ScnLib_StopRecording();
    ScnLib_EnableGameCaptureMode(0);
    ScnLib_SetCaptureRegion(0, 0, 0, 0);
}

void TestEngineApi::settingsFileFromKey()
{
    ScnLib_SetVideoQuality(33);
    ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 40);
    QVERIFY(ScnLib_SaveSettingsW(HKEY_CURRENT_USER, L"Software\\ruvedurozizar\\"));
    QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ruvedurozizar/scnlib.conf";
    QVERIFY2(QFile::exists(file), qPrintable(file));

    ScnLib_SetVideoQuality(13);
    ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 100);
    QVERIFY(ScnLib_LoadSettingsW(HKEY_CURRENT_USER, L"Software\\ruvedurozizar\\"));
    QCOMPARE(ScnLib_GetVideoQuality(), 33);
    QCOMPARE(ScnLib_GetAudioSourceVolume(SCNLIB_SOURCE_MIC), 40);

    // A key that would leave the config folder is refused; other roots too.
    QVERIFY(!ScnLib_SaveSettingsW(HKEY_CURRENT_USER, L"Software\\..\\..\\x"));
    QVERIFY(!ScnLib_LoadSettingsW(reinterpret_cast<HKEY>(uintptr_t(0x80000002u)), L"Software\\x"));
    ScnLib_SetVideoQuality(23);
}

void TestEngineApi::failedStartsLeaveNothingAndAreLogged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVector<int>>("region");
    QTest::addColumn<bool>("game");
    QTest::addColumn<int>("systemError"); // what the caller words for the user
    QTest::newRow("unknown container") << "clip.txt" << QVector<int>{0, 0, 0, 0} << false << 0;
    QTest::newRow("region off the screen") << "clip.mp4" << QVector<int>{5000, 5000, 5100, 5100} << false << 0;
    QTest::newRow("missing folder") << "no/such/folder/clip.mp4" << QVector<int>{0, 0, 0, 0} << false << ENOENT;
    QTest::newRow("game mode without a game") << "game.mp4" << QVector<int>{0, 0, 0, 0} << true << 0;
    QTest::newRow("read-only disk") << "<read-only>/clip.mp4" << QVector<int>{0, 0, 0, 0} << false << EROFS;
}

void TestEngineApi::failedStartsLeaveNothingAndAreLogged()
{
    QFETCH(QString, name);
    QFETCH(QVector<int>, region);
    QFETCH(bool, game);
    QFETCH(int, systemError);
    QFile::resize(logPath, 0);
    QString path = dir.filePath(name);
    std::unique_ptr<ReadOnlySmallFs> readOnly;
    if (name.startsWith("<read-only>")) {
        readOnly = std::make_unique<ReadOnlySmallFs>();
        QVERIFY(readOnly->isReadOnly());
        path = ReadOnlySmallFs::path() + name.mid(11);
    }
    ScnLib_SetCaptureRegion(region[0], region[1], region[2], region[3]);
    ScnLib_EnableGameCaptureMode(game);
    QCOMPARE(ScnLib_IsGameCaptureModeEnabled(), int(game));
    ScnLib_SetVideoPathW(w(path).c_str());
    QCOMPARE(ScnLib_StartRecording(), 0);
    QCOMPARE(ScnLib_IsRecording(), 0);
    QVERIFY(!QFile::exists(path));
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().contains("[error] start:"), "the failure is in the log");
    int code = 0;
    QString reason = failureReason(&code);
    QCOMPARE(code, SCNLIB_FAILURE_START);
    QVERIFY(!reason.isEmpty());
    QCOMPARE(ScnLib_GetRecordingFailureErrno(), systemError);
}

void TestEngineApi::failuresEndTheRecordingAndAreReported_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("mishap");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("plays"); // the file is there and plays up to the failure
    for (QString f : {"mp4", "avi", "flv"})
        QTest::newRow(qPrintable(f + ", disk full")) << f << "disk full" << SCNLIB_FAILURE_WRITE << true;
    QTest::newRow("mp4, file-size limit") << "mp4"
                                          << "size limit" << SCNLIB_FAILURE_WRITE << true;
    QTest::newRow("mp4, file deleted") << "mp4"
                                       << "delete file" << SCNLIB_FAILURE_FILE_GONE << false;
    QTest::newRow("flv, folder deleted") << "flv"
                                         << "delete folder" << SCNLIB_FAILURE_FILE_GONE << false;
    QTest::newRow("avi, file moved") << "avi"
                                     << "move file" << SCNLIB_FAILURE_FILE_GONE << false;
}

void TestEngineApi::failuresEndTheRecordingAndAreReported()
{
    QFETCH(QString, format);
    QFETCH(QString, mishap);
    QFETCH(int, code);
    QFETCH(bool, plays);
    AnimatedScreen screen;
    const QString small = qEnvironmentVariable("CORRABEC_SMALL_FS");
    QVERIFY2(!small.isEmpty(), "the test runs with a small file system of its own");
    const QString folder = small + "/rec";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/clip." + format, filler = small + "/filler";
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    auto cleanup = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        ScnLib_StopRecording();
        QDir(folder).removeRecursively();
        QFile::remove(filler);
    });
    if (mishap == "disk full") {
        // Room for a second or two of this picture.
        struct statvfs fs;
        QVERIFY(statvfs(qPrintable(small), &fs) == 0);
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(int(qint64(fs.f_bavail) * fs.f_frsize - 300 * 1024), 'x')) > 0);
    }
    // SIGXFSZ at its default (the program's own choice): the engine must turn
    // a file-size limit into a failed write, not end the program.
    if (mishap == "size limit")
        signal(SIGXFSZ, SIG_DFL);
    ScnLib_SetCaptureRegion(0, 0, 639, 479);
    ScnLib_SetVideoPathW(w(path).c_str());
    QVERIFY(ScnLib_StartRecording());
    int now = -1;
    failureReason(&now);
    QCOMPARE(now, SCNLIB_FAILURE_NONE);
    QThread::msleep(700);
    if (mishap == "size limit") {
        rlimit lim = oldLimit;
        lim.rlim_cur = rlim_t(QFileInfo(path).size() + 100 * 1024);
        setrlimit(RLIMIT_FSIZE, &lim);
    } else if (mishap == "delete file") {
        QVERIFY(QFile::remove(path));
    } else if (mishap == "delete folder") {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (mishap == "move file") {
        QVERIFY(QFile::rename(path, folder + "/elsewhere." + format));
    }

    QElapsedTimer t;
    t.start();
    QString reason;
    while (now == SCNLIB_FAILURE_NONE && t.elapsed() < 15000) {
        QThread::msleep(50);
        reason = failureReason(&now);
    }
    QCOMPARE(now, code);
    QVERIFY(!reason.isEmpty());
    // A failed recording runs until it is stopped; the stop reports it, and
    // the failure stays told until the next start.
    QVERIFY(ScnLib_IsRecording());
    QCOMPARE(ScnLib_StopRecording(), 0);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    int after = 0;
    QCOMPARE(failureReason(&after), reason);
    QCOMPARE(after, code);
    if (plays) {
        Probe p = probeFile(path);
        QVERIFY(p.ok);
        QVERIFY2(p.duration > 0.5, qPrintable(QString::number(p.duration)));
    }

    QFile::remove(filler);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(ScnLib_StartRecording());
    failureReason(&after);
    QCOMPARE(after, SCNLIB_FAILURE_NONE);
    QVERIFY(ScnLib_StopRecording());
}

void TestEngineApi::briefScreenChangeDoesNotEndTheRecording_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("goneMs"); // how long the screen is too small for the area
    QTest::addColumn<int>("code");   // the failure at the end
    for (QString f : {"mp4", "avi", "flv"})
        QTest::newRow(qPrintable(f + ", 2 s")) << f << 2000 << SCNLIB_FAILURE_NONE;
    QTest::newRow("mp4, 6 s") << "mp4" << 6000 << SCNLIB_FAILURE_CAPTURE;
}

// The screen shrinks under the recorded area (RandR, as a monitor's mode
// change does) and comes back: a recording lasts through a short change, the
// picture before it standing for the time; it fails only after 5 s.
void TestEngineApi::briefScreenChangeDoesNotEndTheRecording()
{
    QFETCH(QString, format);
    QFETCH(int, goneMs);
    QFETCH(int, code);
    AnimatedScreen screen;
    struct ScreenSize
    {
        ~ScreenSize()
        {
            QProcess::execute("xrandr", {"--fb", "1920x1080", "--output", "screen", "--mode", "1920x1080"});
        }
    } restore;
    const QString path = dir.filePath("screen-change-" + QString::number(goneMs) + "." + format);
    ScnLib_SetCaptureRegion(1280, 600, 1599, 839); // off a 640x480 screen
    ScnLib_SetVideoPathW(w(path).c_str());
    QVERIFY(ScnLib_StartRecording());
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(1000);
    QCOMPARE(QProcess::execute("xrandr", {"--output", "screen", "--off", "--fb", "640x480"}), 0);
    QElapsedTimer gone;
    gone.start();
    int now = SCNLIB_FAILURE_NONE;
    QString reason;
    while (gone.elapsed() < goneMs) {
        QThread::msleep(50);
        if (now == SCNLIB_FAILURE_NONE) {
            reason = failureReason(&now);
            if (now != SCNLIB_FAILURE_NONE)
                QVERIFY2(gone.elapsed() >= 5000,
                         qPrintable(QString("failed %1 ms after the change: %2").arg(gone.elapsed()).arg(reason)));
        }
    }
    if (code != SCNLIB_FAILURE_NONE) {
        // The screen stays small until the failure is told: a capture thread
        // starved on a busy machine meets the change late, so its 5 s count
        // may end after the planned time is over.
        QElapsedTimer t;
        t.start();
        while (now == SCNLIB_FAILURE_NONE && t.elapsed() < 30000) {
            QThread::msleep(50);
            reason = failureReason(&now);
        }
    }
    QCOMPARE(QProcess::execute("xrandr", {"--fb", "1920x1080", "--output", "screen", "--mode", "1920x1080"}), 0);
    QThread::msleep(1500);
    QCOMPARE(failureReason(&now).isEmpty(), code == SCNLIB_FAILURE_NONE);
    QCOMPARE(now, code);
    QVERIFY(ScnLib_IsRecording()); // a failed recording too runs until it is stopped
    const double recorded = clock.elapsed() / 1000.0;
    QCOMPARE(ScnLib_StopRecording() != 0, code == SCNLIB_FAILURE_NONE);
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QCOMPARE(p.width, 320);
    if (code == SCNLIB_FAILURE_NONE) {
        // The whole time is in the file, the gap as the picture before it.
        QVERIFY2(p.duration > recorded - 0.5 && p.duration < recorded + 0.5,
                 qPrintable(QString("%1 s of %2").arg(p.duration).arg(recorded)));
    }
}

void TestEngineApi::recordPauseAndQueries()
{
    AnimatedScreen screen;
    QString path = dir.filePath("api.mp4");
    ScnLib_SetCaptureRegion(10, 20, 329, 259);
    ScnLib_SetVideoPathW(w(QString(path).replace('/', '\\')).c_str());
    QCOMPARE(recTime(), QString("00:00:00"));
    QVERIFY(ScnLib_StartRecording() != 0);
    QVERIFY(QFile::exists(path)); // the file exists as soon as start succeeds
    QCOMPARE(videoPath(1), path);
    QCOMPARE(videoPath(0), QString("api.mp4"));
    QVERIFY(ScnLib_IsRecording());
    QVERIFY(!ScnLib_IsPaused());
    QThread::msleep(1200);
    ScnLib_PauseRecording();
    QVERIFY(ScnLib_IsPaused());
    QString atPause = recTime();
    QCOMPARE(atPause, QString("00:00:01"));
    QThread::msleep(1200); // paused time is not counted
    QCOMPARE(recTime(), atPause);
    // Stop while paused: the file is complete when stop returns.
    QVERIFY(ScnLib_StopRecording());
    QVERIFY(!ScnLib_IsRecording());
    QVERIFY(!ScnLib_IsPaused());
    QCOMPARE(videoPath(1), path); // the last file stays reported
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QCOMPARE(p.width, 320);
    QCOMPARE(p.height, 240);
    QVERIFY(p.hasAudio);
    QVERIFY2(qAbs(p.duration - 1.2) < 0.25, qPrintable(QString::number(p.duration)));
}

void TestEngineApi::uninitializeFinishesTheRecording()
{
    QString path = dir.filePath("uninit.flv");
    ScnLib_SetCaptureRegion(0, 0, 199, 99);
    ScnLib_SetVideoPathW(w(path).c_str());
    QVERIFY(ScnLib_StartRecording());
    QThread::msleep(1000);
    ScnLib_Uninitialize();
    QVERIFY(!ScnLib_IsRecording());
    Probe p = probeFile(path);
    QVERIFY(p.ok);
    QCOMPARE(p.width, 200);
    QVERIFY(p.duration > 0.7);
    QVERIFY(ScnLib_InitializeW(nullptr));
}

void TestEngineApi::cursorColoursEncodingsAndOrder()
{
    // In: COLORREF (red lowest) as highlight, left, right, trail.
    ScnLib_SetCursorEffectsColors(0x000000FF, 0x0000FF00, 0x00FF0000, 0x00332211);
    uint32_t h = 0, t = 0, l = 0, r = 0;
    // Out: 0xAARRGGBB as highlight, trail, left, right.
    ScnLib_GetCursorEffectsColors(&h, &t, &l, &r);
    QCOMPARE(h, 0xFFFF0000u);
    QCOMPARE(t, 0xFF112233u);
    QCOMPARE(l, 0xFF00FF00u);
    QCOMPARE(r, 0xFF0000FFu);
    ScnLib_GetCursorEffectsColors(nullptr, nullptr, nullptr, &r); // outputs may be left out
    QCOMPARE(r, 0xFF0000FFu);
}

void TestEngineApi::switchesAreKept()
{
    // No VAAPI device here: the switch is kept all the same, and recording works.
    ScnLib_EnableGPUAcceleration(1);
    QCOMPARE(ScnLib_IsGPUAccelerationEnabled(), 1);
    ScnLib_RecordCursor(1);
    ScnLib_AddCursorEffects(1, 1, 1, 1);
    ScnLib_SetWebcamDirection(0, 1);
    ScnLib_SetLogoImageW(L"");
    QString path = dir.filePath("gpu.mp4");
    ScnLib_SetCaptureRegion(0, 0, 159, 119);
    ScnLib_SetVideoPathW(w(path).c_str());
    QVERIFY(ScnLib_StartRecording());
    QThread::msleep(500);
    QVERIFY(ScnLib_StopRecording());
    QVERIFY(probeFile(path).ok);
    QCOMPARE(ScnLib_IsGPUAccelerationEnabled(), 1);
    int fh = -1, fv = -1, e[4];
    ScnLib_GetWebcamDirection(&fh, &fv);
    QCOMPARE(fh, 0);
    QCOMPARE(fv, 1);
    ScnLib_GetCursorEffects(&e[0], &e[1], &e[2], &e[3]);
    QCOMPARE((QVector<int>{e[0], e[1], e[2], e[3]}), (QVector<int>{1, 1, 1, 1}));
    ScnLib_EnableGPUAcceleration(0);
    ScnLib_AddCursorEffects(0, 0, 0, 0);
}

void TestEngineApi::levelMeterFollowsSound()
{
    ScnLib_MonitorVolumeLevel(1);
    QThread::msleep(300);
    QCOMPARE(ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM), 0); // the null sink is silent
    // Noise played into the default output shows on the system-sound meter.
    QProcess play;
    play.start("pacat", {"--playback", "--format=s16le", "--rate=48000", "--channels=2", "/dev/urandom"});
    QVERIFY(play.waitForStarted());
    int level = 0;
    for (int i = 0; i < 40 && level < 20; ++i) {
        QThread::msleep(100);
        level = ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM);
    }
    play.kill();
    play.waitForFinished();
    QVERIFY2(level >= 20 && level <= 100, qPrintable(QString::number(level)));
    ScnLib_MonitorVolumeLevel(0);
    QCOMPARE(ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM), 0);
}

void TestEngineApi::gameWindowIsAFullScreenWindow()
{
    ScnLib_SetCaptureRegion(0, 0, 1919, 1079);
    QCOMPARE(ScnLib_GetGameWnd(), ScnLibWnd(0));
    AnimatedScreen game; // a window of another program over the whole monitor
    ScnLibWnd wnd = 0;
    for (int i = 0; i < 50 && !wnd; ++i) {
        QThread::msleep(50);
        wnd = ScnLib_GetGameWnd();
    }
    QVERIFY(wnd != 0);
    ScnLib_EnableGameCaptureMode(1);
    QString path = dir.filePath("game.mp4");
    ScnLib_SetVideoPathW(w(path).c_str());
    QVERIFY(ScnLib_StartRecording());
    QThread::msleep(500);
    QVERIFY(ScnLib_StopRecording());
    Probe p = probeFile(path);
    QCOMPARE(p.width, 1920);
    QCOMPARE(p.height, 1080);
}

QTEST_GUILESS_MAIN(TestEngineApi)
#include "tst_engineapi.moc"
