// The recording's clock and pause (see frameclock.h for who calls what).
#include "core/frameclock.h"

#include <cmath>

namespace scnlib {

void FrameClock::start()
{
    std::lock_guard<std::mutex> l(mutex_);
    t0_ = Clock::now();
}

void FrameClock::pause(const std::function<void()> &also)
{
    std::lock_guard<std::mutex> l(mutex_);
    if (paused_ || stopping_)
        return;
    paused_ = true;
    pauseStart_ = Clock::now();
    if (also)
        also();
    cv_.notify_all();
}

void FrameClock::resume(const std::function<void()> &also)
{
    std::lock_guard<std::mutex> l(mutex_);
    if (!paused_)
        return;
    int64_t pausedAt = elapsedUsLocked(pauseStart_);
    pausedTotal_ += Clock::now() - pauseStart_;
    pauses_.emplace_back(pausedAt, pausedTotal_);
    paused_ = false;
    if (also)
        also();
    cv_.notify_all();
}

bool FrameClock::paused() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return paused_;
}

bool FrameClock::stopping() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return stopping_;
}

int64_t FrameClock::recordedMs() const
{
    std::lock_guard<std::mutex> l(mutex_);
    if (stopMs_ >= 0)
        return stopMs_;
    return elapsedUsLocked(Clock::now()) / 1000;
}

int64_t FrameClock::stop()
{
    std::lock_guard<std::mutex> l(mutex_);
    if (!stopping_) {
        stopMs_ = elapsedUsLocked(Clock::now()) / 1000;
        stopping_ = true;
    }
    cv_.notify_all();
    return stopMs_;
}

int64_t FrameClock::stopMs() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return stopMs_;
}

FrameClock::Next FrameClock::waitForSlot(int64_t n, double fps, int64_t &slotNow)
{
    std::unique_lock<std::mutex> l(mutex_);
    if (stopping_)
        return Next::Stop;
    if (paused_) {
        cv_.wait(l, [&] { return stopping_ || !paused_; });
        return Next::Resumed;
    }
    slotNow = int64_t(double(elapsedUsLocked(Clock::now())) * fps / 1e6);
    if (slotNow < n) {
        // Sleep until frame n is due (the clock moves on by pauses).
        auto due = t0_ + pausedTotal_ + std::chrono::microseconds(int64_t(std::ceil(double(n) * 1e6 / fps)));
        cv_.wait_until(l, due, [&] { return stopping_ || paused_; });
        return Next::Waited;
    }
    return Next::Capture;
}

bool FrameClock::waitForMix(std::chrono::milliseconds most, int64_t &ms)
{
    std::unique_lock<std::mutex> l(mutex_);
    cv_.wait_for(l, most, [&] { return stopping_; });
    ms = stopping_ ? stopMs_ : elapsedUsLocked(Clock::now()) / 1000;
    return stopping_;
}

int64_t FrameClock::realTimeNs(int64_t recordedUs) const
{
    std::lock_guard<std::mutex> l(mutex_);
    Clock::duration before{0};
    for (const auto &p : pauses_)
        if (recordedUs >= p.first)
            before = p.second;
    Clock::time_point t = t0_ + before + std::chrono::microseconds(recordedUs);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

int64_t FrameClock::elapsedUsLocked(Clock::time_point now) const
{
    Clock::time_point end = paused_ ? pauseStart_ : now;
    return std::chrono::duration_cast<std::chrono::microseconds>(end - t0_ - pausedTotal_).count();
}

} // namespace scnlib
