// The picture pool and queue between the capture and video threads.
#include "capture/framequeue.h"

#include <cstdlib>

namespace scnlib {

Picture::~Picture() { std::free(y); }

bool FrameQueue::allocate(int width, int height, std::string &error)
{
    // The encoder copies each picture in before its encode call returns.
    const int ySize = width * height, uvStride = width;
    for (int i = 0; i < kPoolFrames; ++i) {
        auto p = std::make_unique<Picture>();
        size_t bytes = (size_t(ySize) + size_t(uvStride) * (height / 2) + 63) & ~size_t(63);
        p->y = static_cast<uint8_t *>(std::aligned_alloc(64, bytes));
        if (!p->y) {
            error = "out of memory for video frames";
            return false;
        }
        p->uv = p->y + ySize;
        p->stride = width;
        pool_.push_back(std::move(p));
    }
    return true;
}

Picture *FrameQueue::freePicture(const Picture *keep)
{
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        for (auto &p : pool_)
            if (p.get() != keep && p->users == 0)
                return p.get();
        cv_.wait(l);
    }
}

void FrameQueue::push(Picture *picture, int64_t pts)
{
    std::unique_lock<std::mutex> l(mutex_);
    cv_.wait(l, [&] { return queue_.size() < size_t(kQueueFrames); });
    picture->users++;
    queue_.push_back({picture, pts});
    cv_.notify_all();
}

void FrameQueue::close()
{
    std::lock_guard<std::mutex> l(mutex_);
    closed_ = true;
    cv_.notify_all();
}

bool FrameQueue::pop(Item &item)
{
    std::unique_lock<std::mutex> l(mutex_);
    cv_.wait(l, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty())
        return false;
    item = queue_.front();
    queue_.pop_front();
    cv_.notify_all();
    return true;
}

void FrameQueue::release(Picture *picture)
{
    std::lock_guard<std::mutex> l(mutex_);
    picture->users--;
    cv_.notify_all();
}

} // namespace scnlib
