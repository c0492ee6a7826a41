#pragma once

// The recording's state and the engine's life: idle, countdown, recording,
// paused; the engine calls of a recording's road (start, pause, resume,
// stop), the one-second tick and the timed end. No widgets: the main window
// asks it to act and draws what its signals say, so the state has one source.
// GUI thread.

#include "recording/filegrowth.h"

#include <QObject>
#include <QString>

class QTimer;

class RecordingController : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Idle,
        Countdown, // a start under way: the countdown's nested loop may run
        Recording,
        Paused,
    };
    Q_ENUM(State)

    // What a stop found; the window tells the user and reports from it.
    struct StopOutcome
    {
        bool wasRecording = false; // false: a stop while idle (a timed end can run one)
        bool finished = false;     // the engine said it finished the file
        int failure = 0;           // SCNLIB_FAILURE_*; only looked at when needed
        QString reason;            // the engine's words for the failure
        QString path;              // the engine's current (or last) file, "/" separators
        int seconds = 0;           // the length shown when the stop came
    };

    // Loads the engine's settings and initialises it; the destructor shuts
    // it down (a recording still running is finished there).
    explicit RecordingController(QObject *parent = nullptr);
    ~RecordingController() override;

    State state() const { return current; }
    // Recording or paused: a recording exists.
    bool isRecording() const { return current == State::Recording || current == State::Paused; }
    bool isPaused() const { return current == State::Paused; }

    // A start in steps, since the window runs its own between them: begin
    // (idle to countdown; false when not idle, so a second start arriving in
    // the countdown's loop is turned away), then record or cancel.
    bool beginStart();
    void cancelStart();
    // Before the countdown: no logo over the recording.
    void clearLogo();
    // The capture region to the engine, the game-window check, the save
    // folder, the file and the engine's start; on success the tick runs and
    // the timed end is armed. On failure the state is idle again and why
    // says what the user reads.
    bool record(int left, int top, int right, int bottom, const QString &path, QString *why);

    // The engine is asked to pause whatever the state; a running recording
    // is then paused. resume acts only on a paused recording.
    void pause();
    void resume();
    // The buttons' forms: each asks the engine whether it is paused first.
    void pauseIfRunning();
    void resumeIfPaused();
    // The hotkey's form: nothing while no recording exists.
    void togglePause();

    // Ends the recording (when one exists) and tells stopped. A one-time
    // timed end is switched off first, whichever way the stop came.
    StopOutcome stop();

    // The shown length from the engine's "hh:mm:ss"; a text of other than
    // three parts changes nothing. The labels' texts are made from the count.
    void setElapsedText(const QString &text);
    int elapsedSeconds() const { return elapsed; }

    // The one-second tick (its timer runs while a recording exists): a
    // failure the engine reports stops the recording; while running, the
    // time and the file size are told.
    void tick();

    // The engine's settings are stored (the exit does this).
    void saveEngineSettings();

signals:
    void stateChanged(RecordingController::State state);
    void elapsedChanged(const QString &hours, const QString &minutes, const QString &seconds);
    // The tick's file size (extrapolated between the engine's writes) and
    // the free space where the file lies, bytes.
    void storageChanged(qint64 shown, qint64 free);
    // control/recEndTimerEnable changed here (a one-time timed end switched off).
    void timedEndSettingChanged();
    void timedEndReached();
    // A recoverable condition of the running recording (SCNLIB_FAILURE_*,
    // the recording goes on), told once per recording.
    void conditionFound(int code, const QString &reason);
    void stopped(const RecordingController::StopOutcome &outcome);
    // A start passed every check that can refuse it; the engine starts when
    // this returns and takes its first picture soon after: what must be off
    // the screen by then goes now (connected directly, it runs first).
    void engineStarting();

private:
    void setState(State state);
    void armTimedEnd();
    void dropOneTimeTimedEnd();

    State current = State::Idle;
    int elapsed = 0; // seconds shown
    QTimer *tickTimer = nullptr;
    QTimer *timedEndTimer = nullptr;
    FileGrowth growth;
    bool conditionTold = false; // the running recording's condition was told
};
