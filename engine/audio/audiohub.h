// Sound from PulseAudio: the monitor of the default output (system sound) and
// the default input (microphone), 48 kHz float stereo. Feeds the level meters
// and, while a recording takes it, one FIFO per source that keeps the time
// each chunk was captured. PulseAudio's main-loop thread fills the FIFOs; the
// recording's audio thread takes from them (each under its own mutex).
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

namespace scnlib {

class AudioHub {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // Connects to the sound server; null (and error set) when there is none.
    static std::shared_ptr<AudioHub> connect(std::string &error);
    ~AudioHub();

    bool alive() const { return alive_.load(); }
    // Opens or closes the two record streams.
    void setStreamsOpen(bool open);
    bool streamOpen(int source) const;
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
        std::mutex fifoMutex;
        SoundFifo fifo{kRate, size_t(kRate) * 2}; // 2 s
    };
    static void contextState(pa_context *c, void *self);
    static void streamRead(pa_stream *s, size_t nbytes, void *source);
    void closeStream(Source &src);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *ctx_ = nullptr;
    std::atomic<bool> alive_{false};
    Source sources_[2]; // [0] microphone, [1] system sound
};

} // namespace scnlib
