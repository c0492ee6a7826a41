// The pictures between capture and encoding: a pool of NV12 pictures and the
// queue of those waiting for the encoder. The capture thread takes a free
// picture, fills it and pushes it; the video thread pops, encodes and releases
// it. The capture thread never waits for the encoder: when the queue is full
// the oldest waiting picture is dropped, so what gets coded is as fresh as the
// encoder's pace allows. While the encoder keeps the pace (its effort
// control says so), the queue is deep enough to ride over one long encode
// call, a key frame, with every picture kept; otherwise it holds the newest
// two. Everything is under the queue's mutex; a picture's pixels belong to
// whoever holds it (the capture thread while filling, then read-only).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scnlib {

struct Picture {
    uint8_t *y = nullptr, *uv = nullptr; // NV12, one block
    int stride = 0;
    int users = 0; // queue entries, the encoder and the warm-up
};

class FrameQueue {
public:
    // Captured frames waiting for the encoder, and the pictures they live in:
    // one being encoded, the queue, one being filled (w*h*3/2 bytes each).
    // While the encoder keeps the pace the queue holds kRideMs of pictures
    // (5 at 30 fps, 9 at 60), so one long encode call passes with every
    // picture coded: a key frame took 98-125 ms on two idle cores of a busy
    // machine, and a queue of two dropped 1-4 pictures in 15 s at 1080p30
    // and 3-6 at 1080p60; other calls reached 85 ms (1080p moving blocks;
    // bench_engine_idle prints the longest calls and the deepest queue). A
    // busy machine's encoder (one coding below the effort it was opened with,
    // or not yet shown to keep the pace) gets kQueueFrames, as its latency
    // and memory want: the pictures it cannot code are dropped anyway, the
    // oldest first. The pool is at most kPoolBytes (the queue shorter for
    // larger pictures), at least four pictures. A picture's pages are taken
    // at its first filling and the lowest free picture is filled first, so
    // only a queue that grew costs memory: at 1080p 3.1 MB for each picture
    // beyond two that waited at once, at most 9 MB at 30 fps and 22 MB at 60.
    static constexpr int kQueueFrames = 2;
    static constexpr int kRideMs = 150;
    static constexpr size_t kPoolBytes = size_t(36) << 20;

    struct Item {
        Picture *picture = nullptr;
        int64_t pts = 0;
    };

    FrameQueue() = default;
    FrameQueue(const FrameQueue &) = delete;
    FrameQueue &operator=(const FrameQueue &) = delete;
    ~FrameQueue();

    // The pool for pictures of width x height recorded at fps.
    bool allocate(int width, int height, double fps, std::string &error);
    // How many pictures may wait while the encoder keeps the pace.
    int depth() const { return depth_; }
    // Video thread: whether the encoder keeps the pace, so that depth()
    // pictures may wait; kQueueFrames until it is said.
    void setRoom(bool room);
    // The encoder's warm-up, before the capture starts: a free picture held
    // until release(), so the capture never fills it meanwhile.
    Picture *hold();
    // Capture thread: a picture neither queued nor being encoded, other than
    // `keep` (the last one, which the stop may still show once more). When
    // all are taken, the oldest queued one is dropped for it.
    Picture *freePicture(const Picture *keep);
    // Capture thread: queues a picture for frame slot pts. When the queue is
    // full the oldest queued one is dropped (all but the newest when its room
    // was taken away).
    void push(Picture *picture, int64_t pts);
    // Capture thread, at the stop: drops every queued picture, which the stop
    // does not wait for (not counted as dropped); returns how many.
    int dropBacklog();
    // Capture thread: no more pictures.
    void close();
    // Pictures dropped so far because the encoder was behind.
    int64_t dropped() const;
    // The most pictures that waited at once, and how many wait now.
    int deepest() const;
    int waiting() const;

    // Video thread: the next picture; false when closed and empty.
    bool pop(Item &item);
    // Video thread: the encoder is done with a popped (or held) picture.
    void release(Picture *picture);

private:
    void dropLocked(size_t index, bool count);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Picture>> pool_;
    void *block_ = nullptr; // the pictures' pixels, one mapping
    size_t blockBytes_ = 0;
    std::deque<Item> queue_;
    int depth_ = kQueueFrames; // while the encoder keeps the pace
    int limit_ = kQueueFrames; // now
    bool closed_ = false;
    int64_t dropped_ = 0;
    size_t deepest_ = 0;
    bool popped_ = false; // the encoder has taken a picture
};

} // namespace scnlib
