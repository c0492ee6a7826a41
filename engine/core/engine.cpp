/*
 * Runs screen recording as one process-wide object that holds the settings, the capture window and
 * region, the sound-server hub and at most one running Recording, all guarded by mutex_.
 * Initialize, uninitialize, start and stop also hold controlMutex_, always taken before mutex_, so
 * these lifecycle steps run one at a time while API getters and setters go on under mutex_ alone.
 * start() copies what it needs under mutex_, then connects to the X screen, creates the file and
 * starts the Recording without that lock, and stores the result under it. stopLocked() takes the
 * Recording out before finishing it, and failure() merges the recording's own failure with sound
 * conditions counted since its start.
 */
#include "core/engine.h"

#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "audio/audiohub.h"
#include "capture/xcapture.h"
#include "core/fileutil.h"
#include "core/log.h"
#include "core/recording.h"
#include "core/widetext.h"

#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace scnlib {

// A function-local static, built on the first call with the language's thread-safe initialisation.
// Its constructor applies the allocator bounds at that point.
Engine &Engine::instance()
{
    static Engine e;
    return e;
}

namespace {

// Recordings start and end threads (capture, encoder, sound, x264's own) and
// allocate and free large buffers (x264's pictures, about 3 MB each at
// 1080p) in them. glibc gives threads arenas of their own (up to eight per
// core) and, once a large block has been freed, serves blocks that size from
// an arena instead of a mapping of its own; freed arena memory stays mapped.
// Over 200 immediate start-stop cycles with sound at 1080p that took the
// resident memory from 29 to 139 MB on a loaded machine (42 after 10); with
// large blocks mapped and unmapped each time (the threshold fixed at glibc's
// initial 128 kB) and two arenas it stayed at 29 MB. A program's own choice
// in its environment (MALLOC_MMAP_THRESHOLD_, MALLOC_ARENA_MAX) stands.
void boundAllocatorArenas()
{
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
}

} // namespace

Engine::Engine() { boundAllocatorArenas(); }
Engine::~Engine() = default;

// The copy is taken under the lock, so the settings-file I/O in loadSettings and saveSettings runs
// without holding mutex_.
Settings Engine::settingsCopy()
{
    std::lock_guard<std::mutex> l(mutex_);
    return settings_;
}

namespace {
std::string keyPath(const std::string &key)
{
    // An empty path is how an unusable key is reported; both callers stop on it.
    std::string path = settingsPathForKey(key);
    if (path.empty())
        logError("settings key \"%s\" names no usable file", key.c_str());
    return path;
}
} // namespace

// recording_ is read here without locking, so every caller must already hold mutex_, as
// loadSettings and the cursor setter in the C interface do.
void Engine::pointerOptionsChanged()
{
    if (recording_)
        recording_->pointerOptionsChanged();
}

bool Engine::loadSettings(const std::string &key)
{
    std::string path = keyPath(key), error;
    if (path.empty())
        return false;
    // The file is read into a copy of the current settings, so a failed load leaves settings_
    // untouched.
    Settings s = settingsCopy();
    if (!loadSettingsFile(path, s, error)) {
        logError("%s", error.c_str());
        return false;
    }
    std::lock_guard<std::mutex> l(mutex_);
    settings_ = s;
    pointerOptionsChanged();
    return true;
}

bool Engine::saveSettings(const std::string &key)
{
    std::string path = keyPath(key), error;
    if (path.empty())
        return false;
    if (!saveSettingsFile(path, settingsCopy(), error)) {
        logError("%s", error.c_str());
        return false;
    }
    return true;
}

bool Engine::initialize()
{
    // controlMutex_ is taken first, then mutex_; every lifecycle method keeps this order.
    std::lock_guard<std::mutex> c(controlMutex_);
    {
        std::lock_guard<std::mutex> l(mutex_);
        // A repeated initialize is a success with no effect.
        if (initialized_)
            return true;
    }
    std::string error;
    std::shared_ptr<AudioHub> hub = AudioHub::connect(error);
    if (!hub)
        logWarning("%s; recordings will have no sound", error.c_str());
    std::lock_guard<std::mutex> l(mutex_);
    audio_ = hub;
    initialized_ = true;
    // The level streams are opened at once only if monitoring was already switched on.
    if (audio_)
        audio_->setStreamsOpen(settings_.monitorLevels);
    logInfo("engine initialised%s", audio_ ? "" : " without a sound server");
    return true;
}

void Engine::uninitialize()
{
    std::lock_guard<std::mutex> c(controlMutex_);
    // Any running recording is stopped first, under the same controlMutex_, so no recording
    // outlives the hub released below.
    stopLocked();
    std::shared_ptr<AudioHub> hub;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (!initialized_)
            return;
        initialized_ = false;
        // The hub is swapped out under the lock but released after it, so the streams and
        // connection close without mutex_ held.
        hub.swap(audio_);
    }
    hub.reset(); // closes the streams and the connection
    logInfo("engine shut down");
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
    // While recording, the streams stay open even when monitoring is switched off.
    if (audio_)
        audio_->setStreamsOpen(on || recording_);
}

int Engine::level(int source)
{
    std::lock_guard<std::mutex> l(mutex_);
    // Reports 0 whenever monitoring is off, even during a recording whose streams are open.
    if (!audio_ || !settings_.monitorLevels)
        return 0;
    return audio_->level(source);
}

void Engine::setCaptureWindow(unsigned long wnd)
{
    std::lock_guard<std::mutex> l(mutex_);
    captureWnd_ = wnd;
}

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

namespace {
// The monitor that holds the centre of the capture region (the first one for
// an empty region).
Rect captureMonitor(X11Screen &x, const int region[4])
{
    std::vector<Rect> mons = x.monitors();
    Rect area = captureRect(region[0], region[1], region[2], region[3], x.width(), x.height());
    // An all-zero region means the whole screen and maps to the first monitor.
    if (region[0] == 0 && region[1] == 0 && region[2] == 0 && region[3] == 0)
        return mons.front();
    // The centre of the clipped capture area: an area at x 1920 with width 1280 gives cx 2560,
    // which falls in a monitor spanning x 1920..3199.
    int cx = area.x + area.w / 2, cy = area.y + area.h / 2;
    for (const Rect &m : mons)
        if (cx >= m.x && cx < m.x + m.w && cy >= m.y && cy < m.y + m.h)
            return m;
    // A centre in a gap between monitors also falls back to the first monitor.
    return mons.front();
}
} // namespace

unsigned long Engine::gameWindow()
{
    int region[4];
    captureRegion(region[0], region[1], region[2], region[3]);
    X11Screen x;
    std::string error;
    if (!x.connect(error)) {
        logError("game window: %s", error.c_str());
        return 0;
    }
    // Returns 0 when the X connection fails or no full-screen window covers that monitor.
    return x.fullScreenWindow(captureMonitor(x, region));
}

void Engine::setVideoPath(const std::string &path)
{
    std::lock_guard<std::mutex> l(mutex_);
    // Only the next start() reads this; a running recording keeps the path it started with.
    nextPath_ = path;
}

std::string Engine::currentPath()
{
    std::lock_guard<std::mutex> l(mutex_);
    return currentPath_;
}

bool Engine::start()
{
    std::lock_guard<std::mutex> c(controlMutex_);
    Settings s;
    std::string path;
    unsigned long wnd;
    int region[4];
    std::shared_ptr<AudioHub> hub;
    {
        // Everything start needs is copied in one locked section, so the slower steps below hold
        // only controlMutex_ and API setters are not held up.
        std::lock_guard<std::mutex> l(mutex_);
        if (!initialized_) {
            lastFailure_ = {SCNLIB_FAILURE_START, "the engine is not initialised"};
            logError("start: %s", lastFailure_.reason.c_str());
            return false;
        }
        // A start during a recording counts as a success and changes nothing.
        if (recording_) {
            logWarning("start: already recording %s", currentPath_.c_str());
            return true;
        }
        // Cleared so a failure from the previous recording is not reported for this one.
        lastFailure_ = {};
        s = settings_;
        path = nextPath_;
        wnd = captureWnd_;
        std::copy(region_, region_ + 4, region);
        hub = audio_;
    }
    if (path.empty())
        return startFailed("no video path set");
    // The container is chosen from the file extension alone.
    const char *format = containerForExtension(fileExtension(path));
    if (!format)
        return startFailed(path + ": unknown file type (use .mp4, .avi or .flv)");

    auto screen = std::make_unique<X11Screen>();
    std::string error;
    if (!screen->connect(error))
        return startFailed(error);
    // In game mode the target is the full-screen window; it is measured like
    // a chosen capture window, so one that closed meanwhile fails the start
    // instead of widening the capture to the whole screen.
    unsigned long target = wnd;
    if (s.gameMode) {
        target = screen->fullScreenWindow(captureMonitor(*screen, region));
        if (!target)
            return startFailed("game mode, but no full-screen window on the capture monitor");
    }
    Rect area;
    if (target) {
        Rect w = screen->windowArea(uint32_t(target));
        if (w.empty()) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", target);
            return startFailed(std::string("capture window ") + id + " is gone");
        }
        // The window's size becomes inclusive right and bottom edges: x 100 with w 640 gives a
        // right edge of 739, the same convention as the region.
        area = captureRect(w.x, w.y, w.x + w.w - 1, w.y + w.h - 1, screen->width(), screen->height());
    } else {
        area = captureRect(region[0], region[1], region[2], region[3], screen->width(), screen->height());
    }
    if (area.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "the capture region (%d,%d)-(%d,%d) lies off the %dx%d screen",
                      region[0], region[1], region[2], region[3], screen->width(), screen->height());
        return startFailed(text);
    }

    // Index 0 is the microphone setting and index 1 the system sound.
    bool wantSound = s.recordSource[0] || s.recordSource[1];
    std::string noSoundWhy;
    // Reconnects when the hub was never connected or has died since. A failure only drops sound,
    // and its reason is kept for the no-sound report.
    if (wantSound && (!hub || !hub->alive())) {
        hub = AudioHub::connect(error);
        if (hub) {
            std::lock_guard<std::mutex> l(mutex_);
            audio_ = hub;
        } else {
            logWarning("start: %s; recording without sound", error.c_str());
            noSoundWhy = error;
        }
    }
    if (hub && wantSound)
        hub->setStreamsOpen(true);

    // A file-size limit must come back as a failed write (EFBIG) that ends
    // the recording, not as SIGXFSZ ending the program; a handler of the
    // program's own stays.
    struct sigaction xfsz;
    if (sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && xfsz.sa_handler == SIG_DFL
        && !(xfsz.sa_flags & SA_SIGINFO))
        std::signal(SIGXFSZ, SIG_IGN);

    std::string actual;
    // When path already exists, createFreeFile can pick another name and returns it in actual.
    // errno is read right after a failure and stored as the system error.
    int fd = createFreeFile(path, actual, error);
    if (fd < 0)
        return startFailed(error, errno);
    // The length is measured in wide characters because the C interface returns the path in a
    // buffer of SCNLIB_VIDEO_PATH_CHARS, which includes the terminator. The file just created is
    // closed and removed again.
    if (fromUtf8(actual).size() >= SCNLIB_VIDEO_PATH_CHARS) {
        ::close(fd);
        ::unlink(actual.c_str());
        return startFailed("the path " + actual + " is too long (at most "
                           + std::to_string(SCNLIB_VIDEO_PATH_CHARS - 1) + " characters)");
    }
    if (actual != path)
        logInfo("start: %s exists, recording into %s", path.c_str(), actual.c_str());

    RecordingConfig cfg;
    cfg.path = actual;
    cfg.fd = fd;
    cfg.format = format;
    cfg.area = area;
    cfg.fps = s.fps;
    cfg.quality = s.quality;
    cfg.gpu = s.gpu;
    // Checked again after the reconnect attempt; sources are recorded only while the hub is alive.
    bool haveSound = hub && hub->alive();
    for (int i = 0; i < 2; ++i) {
        cfg.source[i] = haveSound && s.recordSource[i];
        cfg.volume[i] = s.volume[i];
    }
    cfg.clickTrack = s.recordCursor && s.clickSound;
    cfg.audio = haveSound ? hub : nullptr;
    // This callback takes mutex_, which is why stopLocked finishes a recording outside that lock.
    cfg.pointerOptions = [this] {
        std::lock_guard<std::mutex> l(mutex_);
        PointerOptions o;
        o.cursor = settings_.recordCursor;
        o.highlight = settings_.highlight;
        o.clickRings = settings_.clickRings;
        o.moveTrail = settings_.moveTrail;
        o.clickSound = settings_.clickSound;
        o.highlightColor = settings_.highlightColor;
        o.leftColor = settings_.leftColor;
        o.rightColor = settings_.rightColor;
        o.trailColor = settings_.trailColor;
        return o;
    };
    // Ownership of the X connection moves into the Recording.
    std::unique_ptr<Recording> rec = Recording::start(cfg, std::move(screen), error);
    if (!rec) {
        ::unlink(actual.c_str());
        if (hub)
            hub->setStreamsOpen(s.monitorLevels);
        return startFailed(error);
    }
    // Sound chosen but none recorded is told, as the recording goes on.
    if (wantSound && noSoundWhy.empty()) {
        if (!haveSound)
            noSoundWhy = "the sound server went away";
        else if (!rec->hasSoundTrack())
            noSoundWhy = "no sound encoder";
    }
    if (haveSound && wantSound)
        hub->beginRecording();
    std::lock_guard<std::mutex> l(mutex_);
    recording_ = std::move(rec);
    currentPath_ = actual;
    // soundOf_ is kept only if a source is actually recorded. The outage and loss counters are
    // snapshotted so that only increments during this recording are reported.
    soundOf_ = cfg.source[0] || cfg.source[1] ? cfg.audio : nullptr;
    outagesAtStart_ = soundOf_ ? soundOf_->soundOutages() : 0;
    std::copy(cfg.source, cfg.source + 2, recordsSource_);
    systemLossesAtStart_ = soundOf_ ? soundOf_->systemSoundLosses() : 0;
    noSound_ = {};
    if (!noSoundWhy.empty())
        noSound_ = {SCNLIB_FAILURE_NO_SOUND,
                    "the recording has no sound (" + noSoundWhy + "); it goes on without"};
    return true;
}

bool Engine::startFailed(const std::string &reason, int systemError)
{
    logError("start: %s", reason.c_str());
    std::lock_guard<std::mutex> l(mutex_);
    lastFailure_ = {SCNLIB_FAILURE_START, reason, systemError};
    return false;
}

bool Engine::pause()
{
    // pause and resume hold only mutex_, not controlMutex_; without a recording they return false.
    std::lock_guard<std::mutex> l(mutex_);
    if (!recording_)
        return false;
    recording_->pause();
    return true;
}

bool Engine::resume()
{
    std::lock_guard<std::mutex> l(mutex_);
    if (!recording_)
        return false;
    recording_->resume();
    return true;
}

bool Engine::stop()
{
    std::lock_guard<std::mutex> c(controlMutex_);
    return stopLocked();
}

bool Engine::stopLocked()
{
    std::unique_ptr<Recording> rec;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // Taken out under the lock, so isRecording turns false at once, and pause or resume from
        // then on find no recording.
        rec = std::move(recording_);
    }
    if (!rec)
        return false;
    // Finished outside mutex_: the capture thread reads the pointer options under it.
    bool ok = rec->finish();
    // Read after finish, so errors raised while finishing are included.
    RecordingFailure f = rec->failure();
    std::lock_guard<std::mutex> l(mutex_);
    // The merged result stays in lastFailure_ until the next start clears it.
    lastFailure_ = withSoundConditions(f);
    soundOf_.reset();
    if (audio_)
        audio_->setStreamsOpen(settings_.monitorLevels);
    return ok;
}

bool Engine::isRecording()
{
    std::lock_guard<std::mutex> l(mutex_);
    return recording_ != nullptr;
}

bool Engine::isPaused()
{
    std::lock_guard<std::mutex> l(mutex_);
    return recording_ && recording_->paused();
}

RecordingFailure Engine::failure()
{
    std::lock_guard<std::mutex> l(mutex_);
    return recording_ ? withSoundConditions(recording_->failure()) : lastFailure_;
}

// Called with mutex_ held. It reports the first condition that holds, in this order: the
// recording's own failure, no sound at start, a sound-server outage, lost system sound, then a
// device missing at start.
RecordingFailure Engine::withSoundConditions(RecordingFailure f)
{
    if (f.code)
        return f;
    if (noSound_.code)
        return noSound_;
    if (!soundOf_)
        return f;
    // Compared against the counts at start, so outages during earlier recordings are not reported
    // for this one.
    if (soundOf_->soundOutages() != outagesAtStart_)
        return {SCNLIB_FAILURE_SOUND_LOST,
                "the sound server was gone for " + std::to_string(AudioHub::kSoundLossLimitMs / 1000)
                    + " s; the recording went on without sound until it came back"};
    if (recordsSource_[SCNLIB_SOURCE_SYSTEM] && soundOf_->systemSoundLosses() != systemLossesAtStart_)
        return {SCNLIB_FAILURE_SYSTEM_SOUND_LOST,
                "the system sound could not follow the new default output; the "
                "recording went on without it"};
    // A source the server has no device for is recorded once one appears.
    const bool mic = recordsSource_[SCNLIB_SOURCE_MIC] && soundOf_->missedAtStart(SCNLIB_SOURCE_MIC);
    const bool system = recordsSource_[SCNLIB_SOURCE_SYSTEM] && soundOf_->missedAtStart(SCNLIB_SOURCE_SYSTEM);
    if (mic || system)
        return {SCNLIB_FAILURE_SOUND_DEVICE_MISSING,
                std::string("the recording started with no ")
                    + (mic && system ? "input for the microphone and no output for the system sound"
                           : mic     ? "input for the microphone"
                                     : "output for the system sound")
                    + "; it is recorded once its device appears"};
    return f;
}

int64_t Engine::recordedMs()
{
    std::lock_guard<std::mutex> l(mutex_);
    // Returns 0 when there is no recording.
    return recording_ ? recording_->recordedMs() : 0;
}

} // namespace scnlib
