// The pictures between capture and encoding: a pool of NV12 pictures and the
// queue of those waiting for the encoder. The capture thread takes a free
// picture, fills it and pushes it; the video thread pops, encodes and releases
// it. The capture thread never waits for the encoder: when the queue is full
// the oldest waiting picture is dropped, so what gets coded is as fresh as the
// encoder's pace allows. Everything is under the queue's mutex; a picture's
// pixels belong to whoever holds it (the capture thread while filling, then
// read-only).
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
    // one being encoded, two queued, one being filled (w*h*3/2 bytes each).
    // Two in the queue ride out a late encode call. At 1080p the four take
    // 12 MB of the engine's peak of about 60 MB (x264's own pictures about
    // 40 MB, the shared segment 8 MB; bench_engine prints the peak).
    static constexpr int kQueueFrames = 2;
    static constexpr int kPoolFrames = 4;

    struct Item {
        Picture *picture = nullptr;
        int64_t pts = 0;
    };

    FrameQueue() = default;
    FrameQueue(const FrameQueue &) = delete;
    FrameQueue &operator=(const FrameQueue &) = delete;
    ~FrameQueue();

    bool allocate(int width, int height, std::string &error);
    // The encoder's warm-up, before the capture starts: a free picture held
    // until release(), so the capture never fills it meanwhile.
    Picture *hold();
    // Capture thread: a picture neither queued nor being encoded, other than
    // `keep` (the last one, which the stop may still show once more). When
    // all are taken, the oldest queued one is dropped for it.
    Picture *freePicture(const Picture *keep);
    // Capture thread: queues a picture for frame slot pts, dropping the oldest
    // queued one when the queue is full.
    void push(Picture *picture, int64_t pts);
    // Capture thread, at the stop: drops every queued picture; returns how many.
    int dropBacklog();
    // Capture thread: no more pictures.
    void close();
    // Pictures dropped so far because the encoder was behind.
    int64_t dropped() const;

    // Video thread: the next picture; false when closed and empty.
    bool pop(Item &item);
    // Video thread: the encoder is done with a popped (or held) picture.
    void release(Picture *picture);

private:
    void dropLocked(std::deque<Item>::iterator it);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Picture>> pool_;
    void *block_ = nullptr; // the pictures' pixels, one mapping
    size_t blockBytes_ = 0;
    std::deque<Item> queue_;
    bool closed_ = false;
    int64_t dropped_ = 0;
    bool popped_ = false; // the encoder has taken a picture
};

} // namespace scnlib
