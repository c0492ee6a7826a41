// The engine behind the C interface: options, life cycle and the one recording.
#pragma once

#include "core/recording.h"
#include "core/settings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace scnlib {

class AudioHub;
class Recording;

class Engine {
public:
    static Engine &instance();

    // Options: read and changed under lock(); a running recording takes its
    // copy at the start, except the pointer options, which it reads per frame.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
    Settings &settings() { return settings_; }
    Settings settingsCopy();
    // Under lock(), after the pointer options changed: a running recording's
    // capture, asleep on a still screen without the pointer, looks at once.
    void pointerOptionsChanged();

    bool loadSettings(const std::string &key);
    bool saveSettings(const std::string &key);

    bool initialize();
    void uninitialize();
    bool initialized();

    void setMonitorLevels(bool on);
    int level(int source);

    void setCaptureWindow(unsigned long wnd);
    void setCaptureRegion(int l, int t, int r, int b);
    void captureRegion(int &l, int &t, int &r, int &b);
    unsigned long gameWindow();

    void setVideoPath(const std::string &path);
    std::string currentPath();

    bool start();
    bool pause();
    bool resume();
    bool stop();
    bool isRecording();
    bool isPaused();
    int64_t recordedMs();
    // The running recording's first failure, or the last start's or last
    // recording's (kept until the next start).
    RecordingFailure failure();

private:
    Engine();
    bool stopLocked();
    bool startFailed(const std::string &reason, int systemError = 0);
    // f, or when f is none the running recording's sound conditions: no
    // sound at all, a lost sound server, a system sound that could not
    // follow the output, a chosen source with no device from the start
    // (mutex_).
    RecordingFailure withSoundConditions(RecordingFailure f);
    ~Engine();

    std::mutex mutex_;
    Settings settings_;
    bool initialized_ = false;
    unsigned long captureWnd_ = 0;
    int region_[4] = {0, 0, 0, 0};
    std::string nextPath_, currentPath_;
    RecordingFailure lastFailure_;

    // Serialises start/stop/uninitialize against each other.
    std::mutex controlMutex_;
    std::shared_ptr<AudioHub> audio_;
    std::unique_ptr<Recording> recording_;
    // The hub a recording takes its sound from and its counts of outages and
    // of system sound that could not follow the default output at the start
    // (mutex_); null when the recording takes no sound.
    std::shared_ptr<AudioHub> soundOf_;
    int outagesAtStart_ = 0;
    bool recordsSource_[2] = {false, false}; // microphone, system sound
    int systemLossesAtStart_ = 0;
    // The recording started without any of the sound it was to take (no
    // sound server, no sound encoder); code none otherwise (mutex_).
    RecordingFailure noSound_;
};

} // namespace scnlib
