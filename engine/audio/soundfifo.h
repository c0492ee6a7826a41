// Sound waiting to be mixed, placed in time by when it was captured: stereo
// frames with the steady-clock time of each run of consecutive frames, so a
// gap in what the sound server delivered stays a gap where it happened and
// later sound keeps its own time. Not thread-safe (the owner locks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

namespace scnlib {

class SoundFifo {
public:
    // A later chunk that starts within this of where the run before it ends
    // continues it; beyond, it starts a run of its own and the gap stays.
    static constexpr int64_t kJoinNs = 25'000'000;

    SoundFifo(int rate, size_t capacityFrames);

    // Adds frames (interleaved stereo; null: silence) captured from startNs on
    // (steady-clock nanoseconds). Time stamps taken on arrival are never
    // early, only late by however long the delivery took, so a chunk that
    // continues a run but starts earlier than the run says moves the run's
    // frames still held earlier with it. When full, the oldest frames go.
    void push(const float *frames, size_t count, int64_t startNs);
    // Fills out (count stereo frames) with the sound of the span from fromNs
    // on: zeros where none was captured; frames from before fromNs, too late
    // to be placed, are dropped. Frames after the span stay.
    void take(int64_t fromNs, float *out, size_t count);
    void clear();
    size_t size() const { return size_; }

private:
    struct Run {
        int64_t startNs;
        size_t frames;
    };
    int64_t endOf(const Run &r) const;
    void dropFront(size_t frames);

    int rate_;
    struct Free {
        void operator()(float *p) const { std::free(p); }
    };
    // Untouched until sound arrives: a ring this large is a mapping of its
    // own, whose pages the kernel gives at the first write (calloc knows they
    // are zero), so a source that delivers nothing costs no memory and no
    // page faults (filling the two 2 s rings with zeros took 374 at each
    // start of the engine).
    std::unique_ptr<float[], Free> ring_;
    size_t capacity_, head_ = 0, size_ = 0;
    std::deque<Run> runs_;
    // Where the last frame pushed ends, even when it has been taken already.
    bool hasTail_ = false;
    int64_t tailEndNs_ = 0;
};

} // namespace scnlib
