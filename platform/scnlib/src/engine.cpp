/*
 * A process-wide engine object that keeps settings, capture window, capture region and output path
 * behind one mutex, and loads and saves the settings through files named by a key. No recording is
 * produced here: start logs an error and fails, and pause, resume, stop and the state queries all
 * report that nothing is recording.
 */
#include "engine.h"

#include "log.h"

namespace scnlib {

class Recording {};
class AudioHub {};

// Function-local static: built on the first call, with thread-safe initialization since C++11.
Engine &Engine::instance()
{
    static Engine e;
    return e;
}

Engine::Engine() = default;
Engine::~Engine() = default;

// Returns a copy taken under the lock, so callers can read it without holding mutex_.
Settings Engine::settingsCopy()
{
    std::lock_guard<std::mutex> l(mutex_);
    return settings_;
}

namespace {
// Logs an empty path here, so loadSettings and saveSettings only need to return false.
std::string keyPath(const std::string &key)
{
    std::string path = settingsPathForKey(key);
    if (path.empty())
        logError("settings key \"%s\" names no usable file", key.c_str());
    return path;
}
} // namespace

// Loads into a copy, so a failed load leaves settings_ untouched. The lock is not held during file
// I/O, so a change made between the copy and the assignment is overwritten.
bool Engine::loadSettings(const std::string &key)
{
    std::string path = keyPath(key), error;
    if (path.empty())
        return false;
    Settings s = settingsCopy();
    if (!loadSettingsFile(path, s, error)) {
        logError("%s", error.c_str());
        return false;
    }
    std::lock_guard<std::mutex> l(mutex_);
    settings_ = s;
    return true;
}

bool Engine::saveSettings(const std::string &key)
{
    std::string path = keyPath(key), error;
    if (path.empty())
        return false;
    // Writes a snapshot of the settings; the file is written without holding the lock.
    if (!saveSettingsFile(path, settingsCopy(), error)) {
        logError("%s", error.c_str());
        return false;
    }
    return true;
}

bool Engine::initialize()
{
    std::lock_guard<std::mutex> l(mutex_);
    initialized_ = true;
    return true;
}

void Engine::uninitialize()
{
    stop();
    std::lock_guard<std::mutex> l(mutex_);
    initialized_ = false;
}

bool Engine::initialized()
{
    std::lock_guard<std::mutex> l(mutex_);
    return initialized_;
}

void Engine::setMonitorLevels(bool on)
{
    std::lock_guard<std::mutex> l(mutex_);
    settings_.monitorLevels = on;
}

// The channel argument is ignored and the level is always 0.
int Engine::level(int) { return 0; }

void Engine::setCaptureWindow(unsigned long wnd)
{
    std::lock_guard<std::mutex> l(mutex_);
    captureWnd_ = wnd;
}

// region_ holds left, top, right, bottom in that order; captureRegion reads them back in the same
// order.
void Engine::setCaptureRegion(int l, int t, int r, int b)
{
    std::lock_guard<std::mutex> g(mutex_);
    region_[0] = l, region_[1] = t, region_[2] = r, region_[3] = b;
}

void Engine::captureRegion(int &l, int &t, int &r, int &b)
{
    std::lock_guard<std::mutex> g(mutex_);
    l = region_[0], t = region_[1], r = region_[2], b = region_[3];
}

unsigned long Engine::gameWindow() { return 0; }

// Stored in nextPath_; currentPath reports currentPath_, a separate field.
void Engine::setVideoPath(const std::string &path)
{
    std::lock_guard<std::mutex> l(mutex_);
    nextPath_ = path;
}

std::string Engine::currentPath()
{
    std::lock_guard<std::mutex> l(mutex_);
    return currentPath_;
}

// Always fails, so the queries below report no recording, no pause and 0 ms.
bool Engine::start()
{
    logError("recording is not available in this build");
    return false;
}

bool Engine::pause() { return false; }
bool Engine::resume() { return false; }
bool Engine::stop() { return false; }
bool Engine::isRecording() { return false; }
bool Engine::isPaused() { return false; }
int64_t Engine::recordedMs() { return 0; }

} // namespace scnlib
