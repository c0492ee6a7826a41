// The picture pool and queue between the capture and video threads.
#include "capture/framequeue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sys/mman.h>

namespace scnlib {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

FrameQueue::~FrameQueue()
{
    if (block_)
        munmap(block_, blockBytes_);
}

bool FrameQueue::allocate(int width, int height, double fps, std::string &error)
{
    // The encoder copies each picture in before its encode call returns.
    const int ySize = width * height, uvStride = width;
    const size_t bytes = (size_t(ySize) + size_t(uvStride) * (height / 2) + 63) & ~size_t(63);
    const int ride = int(std::ceil((fps > 0 ? fps : 30) * kRideMs / 1000.0));
    depth_ = std::max(kQueueFrames, std::min(ride, int(kPoolBytes / bytes) - 2));
    const int poolFrames = depth_ + 2;
    // One mapping for all the pictures, on 2 MB boundaries and a whole number
    // of 2 MB long, with transparent huge pages asked for when a picture
    // fills one at least: the kernel gives a picture's pages at its first
    // touch, and on a virtual machine each 4 kB page cost 17-35 us (760 page
    // faults a 1080p picture, 1,516 at each start on a still screen, which
    // fills two pictures; with huge pages: 4). At 1080p the pool is six huge
    // pages (12.4 of 12.6 MB). Still 1080p30 screen, 10 s, two idle cores,
    // 5 runs each, with the other start-up cuts (the warm-up's picture, the
    // capture segment's page tables, the sound FIFOs): 6,990 -> 4,336 page
    // faults, peak resident memory 67.2 -> 65.8 MB (moving blocks 70.1 ->
    // 65.7 MB, every frame still delivered).
    blockBytes_ = (bytes * size_t(poolFrames) + kHugePage - 1) & ~(kHugePage - 1);
    const size_t mapped = blockBytes_ + kHugePage;
    void *m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        blockBytes_ = 0;
        error = "out of memory for video frames";
        return false;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(m, aligned - start);
    if (const size_t tail = mapped - (aligned - start) - blockBytes_)
        munmap(reinterpret_cast<void *>(aligned + blockBytes_), tail);
    block_ = reinterpret_cast<void *>(aligned);
    // Refused where huge pages are off: small pages then, as any allocation.
    if (bytes >= kHugePage)
        madvise(block_, blockBytes_, MADV_HUGEPAGE);
    for (int i = 0; i < poolFrames; ++i) {
        auto p = std::make_unique<Picture>();
        p->y = static_cast<uint8_t *>(block_) + bytes * size_t(i);
        p->uv = p->y + ySize;
        p->stride = width;
        pool_.push_back(std::move(p));
    }
    return true;
}

Picture *FrameQueue::hold()
{
    std::lock_guard<std::mutex> l(mutex_);
    for (auto &p : pool_) {
        if (p->users == 0) {
            p->users++;
            return p.get();
        }
    }
    return nullptr;
}

void FrameQueue::dropLocked(size_t index, bool count)
{
    const auto it = queue_.begin() + std::ptrdiff_t(index);
    it->picture->users--;
    queue_.erase(it);
    if (count)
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
        for (size_t i = 0; i < queue_.size(); ++i) {
            Picture *p = queue_[i].picture;
            if (p != keep && p->users == 1) {
                dropLocked(i, true);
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
    // Until the encoder has taken a picture (it may still be warming up)
    // the recording's first one stays: the file starts with the screen as it
    // was at the start, then the latest. (A queue whose room was taken
    // away drops all but the newest here.)
    const size_t from = !popped_ && queue_.size() > 1 ? 1 : 0;
    while (queue_.size() >= size_t(limit_))
        dropLocked(from, true);
    picture->users++;
    queue_.push_back({picture, pts});
    deepest_ = std::max(deepest_, queue_.size());
    cv_.notify_all();
}

int FrameQueue::dropBacklog()
{
    std::lock_guard<std::mutex> l(mutex_);
    int n = 0;
    for (; !queue_.empty(); ++n)
        dropLocked(0, false);
    return n;
}

int64_t FrameQueue::dropped() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return dropped_;
}

void FrameQueue::setRoom(bool room)
{
    std::lock_guard<std::mutex> l(mutex_);
    limit_ = room ? depth_ : kQueueFrames;
}

int FrameQueue::deepest() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return int(deepest_);
}

int FrameQueue::waiting() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return int(queue_.size());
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
