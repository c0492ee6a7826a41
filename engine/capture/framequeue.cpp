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

void FrameQueue::dropLocked(std::deque<Item>::iterator it)
{
    it->picture->users--;
    queue_.erase(it);
    ++dropped_;
    cv_.notify_all();
}

Picture *FrameQueue::freePicture(const Picture *keep)
{
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        for (auto &p : pool_)
            if (p.get() != keep && p->users == 0)
                return p.get();
        // A picture only the queue holds: its slot goes without a new picture.
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->picture != keep && it->picture->users == 1) {
                Picture *p = it->picture;
                dropLocked(it);
                return p;
            }
        }
        // Not reached with the pool's size (one being encoded, the queue, the
        // last one and one to fill), but never a wrong picture.
        cv_.wait(l);
    }
}

void FrameQueue::push(Picture *picture, int64_t pts)
{
    std::lock_guard<std::mutex> l(mutex_);
    if (queue_.size() >= size_t(kQueueFrames)) {
        // Until the encoder has taken a picture (it may still be warming up)
        // the recording's first one stays: the file starts with the screen as
        // it was at the start, then the latest.
        auto drop = queue_.begin();
        if (!popped_ && queue_.size() > 1)
            ++drop;
        dropLocked(drop);
    }
    picture->users++;
    queue_.push_back({picture, pts});
    cv_.notify_all();
}

int FrameQueue::dropBacklog()
{
    std::lock_guard<std::mutex> l(mutex_);
    int n = 0;
    for (; !queue_.empty(); ++n)
        dropLocked(queue_.begin());
    return n;
}

int64_t FrameQueue::dropped() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return dropped_;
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
    popped_ = true;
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
