// The recording controller: the recording's state, the engine's life and
// the engine calls of a recording's road, the tick and the timed end. GUI
// thread; the engine's own threads stay behind its C interface.

#include "recording/recordingcontroller.h"

#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "store/settingsstore.h"
#include "store/systemerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

const wchar_t kEngineSettingsKey[] = L"Software\\ruvedurozizar\\";

QString engineLogPath()
{
    return appDataPath() + "/log.txt";
}

QString currentVideoPath()
{
    wchar_t buffer[SCNLIB_VIDEO_PATH_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    ScnLib_GetVideoPathW(buffer, 1);
    buffer[SCNLIB_VIDEO_PATH_CHARS - 1] = L'\0';
    return QString::fromWCharArray(buffer).replace('\\', '/');
}

QString currentRecTime()
{
    wchar_t buffer[SCNLIB_REC_TIME_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    ScnLib_GetRecTimeW(buffer);
    buffer[SCNLIB_REC_TIME_CHARS - 1] = L'\0';
    return QString::fromWCharArray(buffer);
}

// The engine's failure of the current (or last) recording; NONE when all is
// well. A recoverable condition (the recording goes on) comes back as NONE
// unless condition is given, which then gets it.
int recordingFailure(QString *reason = nullptr, int *condition = nullptr)
{
    wchar_t buffer[SCNLIB_FAILURE_CHARS];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    const int code = ScnLib_GetRecordingFailureW(buffer, SCNLIB_FAILURE_CHARS);
    if (reason)
        *reason = QString::fromWCharArray(buffer);
    if (condition)
        *condition = SCNLIB_FAILURE_RECOVERABLE(code) ? code : SCNLIB_FAILURE_NONE;
    return SCNLIB_FAILURE_RECOVERABLE(code) ? SCNLIB_FAILURE_NONE : code;
}

} // namespace

RecordingController::RecordingController(QObject *parent)
    : QObject(parent)
{
    ScnLib_LoadSettingsW(HKEY_CURRENT_USER, kEngineSettingsKey);
    ScnLib_SetLogPathW(engineLogPath().toStdWString().c_str(), 1);
    ScnLib_InitializeW(nullptr);
    ScnLib_EnableGPUAcceleration(readIni("rec/dixSpeedUp") == "1" ? 1 : 0);
    ScnLib_MonitorVolumeLevel(1);
    ScnLib_SelectAudioSourceDevice(SCNLIB_SOURCE_SYSTEM, -1);
    ScnLib_SelectAudioSourceDevice(SCNLIB_SOURCE_MIC, -1);
    ScnLib_ShowCaptureRegionFrame(0);

    tickTimer = new QTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &RecordingController::tick);

    // One timed end per recording: it fires once, and the recording's stop ends it.
    timedEndTimer = new QTimer(this);
    timedEndTimer->setSingleShot(true);
    timedEndTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end 5 % early
    connect(timedEndTimer, &QTimer::timeout, this, &RecordingController::timedEndReached);
}

RecordingController::~RecordingController()
{
    tickTimer->stop();
    timedEndTimer->stop();
    ScnLib_Uninitialize();
}

void RecordingController::setState(State state)
{
    if (state == current)
        return;
    current = state;
    emit stateChanged(state);
}

bool RecordingController::beginStart()
{
    if (current != State::Idle)
        return false;
    setState(State::Countdown);
    return true;
}

void RecordingController::cancelStart()
{
    if (current == State::Countdown)
        setState(State::Idle);
}

void RecordingController::clearLogo()
{
    ScnLib_SetLogoImageW(L"");
}

bool RecordingController::record(int left, int top, int right, int bottom, const QString &path, QString *why)
{
    auto refuse = [this, why](const QString &text) {
        if (why)
            *why = text;
        cancelStart();
        return false;
    };
    ScnLib_SetCaptureRegion(left, top, right, bottom);
    if (ScnLib_IsGameCaptureModeEnabled() != 0 && ScnLib_GetGameWnd() == 0)
        return refuse(QStringLiteral("没有找到全屏运行的游戏窗口。"));

    // The save folder, with its parents, as often as it has gone missing.
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return refuse(QStringLiteral("无法创建保存目录：%1").arg(QDir::toNativeSeparators(folder)));
    ScnLib_SetVideoPathW(path.toStdWString().c_str());
    emit engineStarting();
    if (ScnLib_StartRecording() == 0) {
        // The engine's reason is English, for its log: the user reads the
        // system's error in words of ours, or where the reason was logged.
        if (const int error = ScnLib_GetRecordingFailureErrno())
            return refuse(QStringLiteral("无法创建视频文件：%1（%2）。")
                              .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
        return refuse(
            QStringLiteral("录制引擎未能开始录制，原因已记入日志：%1").arg(QDir::toNativeSeparators(engineLogPath())));
    }

    armTimedEnd();
    growth.reset();
    conditionTold = false;
    setState(State::Recording);
    tickTimer->stop();
    tickTimer->start(1000);
    return true;
}

void RecordingController::pause()
{
    ScnLib_PauseRecording();
    if (current == State::Recording)
        setState(State::Paused);
}

void RecordingController::resume()
{
    if (current != State::Paused)
        return;
    setState(State::Recording);
    ScnLib_ResumeRecording();
}

void RecordingController::pauseIfRunning()
{
    if (ScnLib_IsPaused() == 0)
        pause();
}

void RecordingController::resumeIfPaused()
{
    if (ScnLib_IsPaused() != 0)
        resume();
}

void RecordingController::togglePause()
{
    if (current == State::Recording)
        pauseIfRunning();
    else if (current == State::Paused)
        resumeIfPaused();
}

RecordingController::StopOutcome RecordingController::stop()
{
    dropOneTimeTimedEnd();
    StopOutcome outcome;
    outcome.seconds = elapsedSeconds();
    outcome.path = currentVideoPath();

    if (!isRecording()) {
        // Idle (a timed end can run a stop): the last recording's failure is
        // looked at only when its file exists.
        if (!outcome.path.isEmpty() && QFileInfo(outcome.path).isFile())
            outcome.failure = recordingFailure(&outcome.reason);
        emit stopped(outcome);
        return outcome;
    }

    // The engine is stopped whatever became of the file, so a recording
    // whose file went away does not run on with no way to end it.
    outcome.wasRecording = true;
    setState(State::Idle);
    setElapsedText(QStringLiteral("00:00:00"));
    tickTimer->stop();
    timedEndTimer->stop(); // the timed end belongs to this recording
    outcome.finished = ScnLib_StopRecording() != 0;
    outcome.failure = recordingFailure(&outcome.reason);
    emit stopped(outcome);
    return outcome;
}

void RecordingController::tick()
{
    // A recording that failed (a full disk, its file deleted, ...) is
    // stopped as the stop button does, also while paused.
    int condition = SCNLIB_FAILURE_NONE;
    QString reason;
    if (recordingFailure(&reason, &condition) != SCNLIB_FAILURE_NONE) {
        stop();
        return;
    }
    // The recording goes on through it (sound lost for a while): told once.
    if (condition != SCNLIB_FAILURE_NONE && !conditionTold) {
        conditionTold = true;
        emit conditionFound(condition, reason);
    }
    if (current == State::Paused)
        return;
    setElapsedText(ScnLib_IsRecording() != 0 ? currentRecTime() : QStringLiteral("00:00:00"));

    const QString path = currentVideoPath();
    const QFileInfo info(path);
    const bool readable = !path.isEmpty() && info.isFile();
    const quint64 shown = growth.tick(readable ? quint64(info.size()) : 0, readable);
    emit storageChanged(qint64(shown), freeBytesForPath(path));
}

void RecordingController::setElapsedText(const QString &text)
{
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return;
    // An empty or unreadable part counts 0; each part is held to a billion
    // so the sum cannot overflow, and the sum to what an int takes.
    const auto part = [&parts](int i) { return qBound<qint64>(0, parts.at(i).toLongLong(), 1000000000); };
    const qint64 total = (part(0) * 60 + part(1)) * 60 + part(2);
    elapsed = int(qBound<qint64>(0, total, INT_MAX));
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    emit elapsedChanged(twoDigits(elapsed / 3600), twoDigits(elapsed / 60 % 60), twoDigits(elapsed % 60));
}

// Started with each recording when the timed end is on; a time of 900 ms or
// less means off.
void RecordingController::armTimedEnd()
{
    if (readIni("control/recEndTimerEnable") != "1")
        return;
    // Each part held to a billion, so the sum cannot overflow; the timer
    // takes at most INT_MAX ms anyway.
    auto part = [](const char *key) {
        return qBound<qint64>(0, readIni(QString::fromLatin1(key)).toLongLong(), 1000000000);
    };
    const qint64 total =
        ((part("control/recEndTimer_h") * 60 + part("control/recEndTimer_m")) * 60 + part("control/recEndTimer_s"))
        * 1000;
    timedEndTimer->stop();
    if (total > 900)
        timedEndTimer->start(int(qMin<qint64>(total, INT_MAX)));
}

// A timed end set for this recording only is switched off when it stops,
// and the window's timer button is told.
void RecordingController::dropOneTimeTimedEnd()
{
    if (readIni("control/recEndTimer_thisTime") != "1")
        return;
    writeIni("control", "recEndTimerEnable", "0");
    timedEndTimer->stop();
    emit timedEndSettingChanged();
}

void RecordingController::saveEngineSettings()
{
    ScnLib_SaveSettingsW(HKEY_CURRENT_USER, kEngineSettingsKey);
}

// Compiled here rather than in the library-wide moc unit, so programs and
// tests that never use the controller do not need an engine to link.
#include "moc_recordingcontroller.cpp"
