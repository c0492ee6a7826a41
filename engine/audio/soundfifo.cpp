/*
 * A ring buffer of interleaved stereo float frames plus a deque of runs (start time and frame
 * count) that date the ring's contents in order. push appends a chunk and, when the ring is full,
 * drops the oldest frames. A chunk that starts within kJoinNs of the previous end joins the last
 * run. take places the runs by time into an output span, zero-filled elsewhere, and consumes what
 * it copied and anything older. There is no locking; callers serialize.
 */
#include "audio/soundfifo.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace scnlib {

// Capacity is in frames with 2 floats each; AudioHub asks for 96000, that is 2 s at 48 kHz.
SoundFifo::SoundFifo(int rate, size_t capacityFrames)
    : rate_(rate), ring_(static_cast<float *>(std::calloc(capacityFrames * 2, sizeof(float)))),
      capacity_(capacityFrames)
{
    if (!ring_)
        throw std::bad_alloc();
}

// 960 frames at 48000 Hz end 20,000,000 ns after the start.
int64_t SoundFifo::endOf(const Run &r) const { return r.startNs + int64_t(r.frames) * 1'000'000'000 / rate_; }

void SoundFifo::clear()
{
    head_ = size_ = 0;
    runs_.clear();
    hasTail_ = false;
}

// Runs are trimmed from the front to stay aligned with the ring. For example, dropping 500 frames
// of a 960-frame run moves its start 10,416,666 ns later and leaves 460 frames.
void SoundFifo::dropFront(size_t frames)
{
    frames = std::min(frames, size_);
    head_ = (head_ + frames) % capacity_;
    size_ -= frames;
    while (frames > 0 && !runs_.empty()) {
        Run &r = runs_.front();
        size_t n = std::min(frames, r.frames);
        r.startNs += int64_t(n) * 1'000'000'000 / rate_;
        r.frames -= n;
        frames -= n;
        if (r.frames == 0)
            runs_.pop_front();
    }
}

void SoundFifo::push(const float *frames, size_t count, int64_t startNs)
{
    if (count == 0)
        return;
    // Only the last capacity frames are kept, with the start moved by the skipped time; a null
    // hole stays null.
    if (count > capacity_) {
        frames += frames ? (count - capacity_) * 2 : 0;
        startNs += int64_t(count - capacity_) * 1'000'000'000 / rate_;
        count = capacity_;
    }
    if (size_ + count > capacity_)
        dropFront(size_ + count - capacity_);
    int64_t start = startNs;
    // For example, with the tail ending at 1000 ns, a chunk dated 700 ns moves the last run 300 ns
    // earlier. A chunk dated 1200 ns, inside kJoinNs, is placed at 1000 ns, which closes the gap.
    if (hasTail_ && startNs - tailEndNs_ <= kJoinNs) {
        // Continues the sound before it, which is as early as this chunk
        // shows it to be.
        int64_t early = tailEndNs_ - startNs;
        if (early > 0) {
            if (!runs_.empty())
                runs_.back().startNs -= early;
        } else {
            start = tailEndNs_;
        }
        if (!runs_.empty())
            runs_.back().frames += count;
        else
            runs_.push_back({start, count});
    } else {
        runs_.push_back({start, count});
    }
    hasTail_ = true;
    tailEndNs_ = start + int64_t(count) * 1'000'000'000 / rate_;
    for (size_t i = 0; i < count; ++i) {
        size_t pos = (head_ + size_ + i) % capacity_;
        ring_[pos * 2] = frames ? frames[i * 2] : 0.f;
        ring_[pos * 2 + 1] = frames ? frames[i * 2 + 1] : 0.f;
    }
    size_ += count;
}

// take first zeroes out. at rounds to the nearest frame: a run 10 ms after fromNs lands at frame
// 480. A run only partly copied stops the loop, and its rest stays for a later take.
void SoundFifo::take(int64_t fromNs, float *out, size_t count)
{
    std::fill(out, out + count * 2, 0.f);
    // Runs moved earlier may overlap the one before: the later sound wins.
    while (!runs_.empty()) {
        Run &r = runs_.front();
        // Where the run's first frame falls in out (negative: before the span).
        int64_t at = int64_t(std::floor(double(r.startNs - fromNs) * rate_ / 1e9 + 0.5));
        if (at >= int64_t(count))
            break;
        size_t skip = at < 0 ? size_t(std::min<int64_t>(-at, int64_t(r.frames))) : 0;
        size_t first = size_t(std::max<int64_t>(at, 0));
        size_t n = std::min(r.frames - skip, count - first);
        for (size_t i = 0; i < n; ++i) {
            size_t pos = (head_ + skip + i) % capacity_;
            out[(first + i) * 2] = ring_[pos * 2];
            out[(first + i) * 2 + 1] = ring_[pos * 2 + 1];
        }
        bool whole = skip + n == r.frames;
        dropFront(skip + n); // pops r when whole
        if (!whole)
            break;
    }
}

} // namespace scnlib
