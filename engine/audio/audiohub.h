// Sound from PulseAudio: the monitor of the default output (system sound) and
// the default input (microphone), 48 kHz float stereo. Feeds the level meters
// and, while a recording takes it, one FIFO per source that keeps the time
// each chunk was captured. PulseAudio's main-loop thread fills the FIFOs; the
// recording's audio thread takes from them (each under its own mutex).
//
// The microphone follows the default input as PulseAudio moves it. A
// microphone stream that PulseAudio ends instead (its input went away with no
// other to move to) is opened again on the default input when the server
// reports a new input or a change of its defaults. The system sound is what
// the user hears: PulseAudio would move a stream opened on the default
// monitor to a new default input, so that stream is pinned
// (PA_STREAM_DONT_MOVE) and the hub itself reopens it on the new default
// output's monitor when the server reports a change. A reopen that fails is
// counted (systemSoundLosses) and logged.
//
// A recording asks (beginRecording, missedAtStart) whether a source it takes
// had no device from its start: its stream could not be opened before it
// ever recorded.
//
// When the sound server goes away (a restart, a crash) the hub tries again
// every 100 ms on its main-loop thread and, once the server is back, reopens
// the streams that were open, on the default devices. The sound between
// stays a hole in the FIFOs (silence where it was missed). An outage that
// lasts kSoundLossLimitMs is counted (soundOutages) and logged.
#pragma once

#include "audio/soundfifo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace scnlib {

class AudioHub {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // Connects to the sound server; null (and error set) when there is none.
    static std::shared_ptr<AudioHub> connect(std::string &error);
    ~AudioHub();

    // Connected now. A hub that lost its server stays usable: it reconnects
    // by itself.
    bool alive() const { return alive_.load(); }
    // How many outages have lasted kSoundLossLimitMs so far (a recording
    // compares this with the count at its start).
    static constexpr int kSoundLossLimitMs = 5000;
    int soundOutages() const { return longOutages_.load(); }
    // Whether the server is gone now, and since when (steady-clock ns).
    int64_t lostSinceNs() const { return lostSince_.load(); }
    // How many times the system sound could not follow a new default output.
    int systemSoundLosses() const { return systemLosses_.load(); }
    // Opens or closes the two record streams.
    void setStreamsOpen(bool open);
    bool streamOpen(int source) const;
    // Called once a recording runs, its streams asked open (waits for one
    // answer of the server): from now on a source that was not recording
    // then and whose stream ends or cannot be opened (no device) before it
    // does is missedAtStart, until the next beginRecording.
    void beginRecording();
    bool missedAtStart(int source) const { return sources_[source].missedAtStart.load(); }
    // 0..100, decaying peak of the last chunks.
    int level(int source) const;

    // FIFOs for a recording: filled only while taking is on.
    void setTaking(bool on);
    void clearFifos();
    // The sound of frames stereo frames from fromNs on (steady-clock
    // nanoseconds); silence where the source delivered none.
    void take(int source, int64_t fromNs, float *dst, size_t frames);

private:
    AudioHub() = default;
    struct Source {
        pa_stream *stream = nullptr;
        std::atomic<float> peak{0};
        std::atomic<bool> taking{false};
        // Reopened on another device and not recording yet (main-loop lock).
        bool following = false;
        // The microphone opened again after its stream ended (main-loop lock).
        bool reopened = false;
        // The stream could not be opened or ended with its device, and has
        // not been opened again since (main-loop lock).
        bool missing = false;
        // Not recording since beginRecording (main-loop lock).
        bool unheard = false;
        std::atomic<bool> missedAtStart{false};
        std::mutex fifoMutex;
        SoundFifo fifo{kRate, size_t(kRate) * 2}; // 2 s
    };
    static void contextState(pa_context *c, void *self);
    static void streamRead(pa_stream *s, size_t nbytes, void *source);
    static void retryTimer(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);
    static void outageTimer(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *self);
    static void streamState(pa_stream *s, void *self);
    void closeStream(Source &src);
    void markMissing(Source &src);
    // Main-loop lock held for these.
    void openStreams();
    void openStream(int source);
    void watchDevices();
    void lookUpDefaultOutput();
    void followDefaultOutput(const char *monitor);
    void reopenMicrophone();
    void systemSoundLost(const char *why);
    bool newContext(std::string &error);
    void dropContext();
    void arm(pa_time_event *&event, int ms,
             void (*cb)(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *));
    void disarm(pa_time_event *&event);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *ctx_ = nullptr;
    std::atomic<bool> alive_{false};
    // Set by setStreamsOpen; the streams come back after a reconnection.
    bool wantOpen_ = false;                // main-loop lock
    pa_time_event *retryEvent_ = nullptr;  // main-loop lock
    pa_time_event *outageEvent_ = nullptr; // main-loop lock
    std::atomic<int64_t> lostSince_{0};
    std::atomic<int> longOutages_{0};
    std::atomic<int> systemLosses_{0};
    Source sources_[2]; // [0] microphone, [1] system sound
};

} // namespace scnlib
