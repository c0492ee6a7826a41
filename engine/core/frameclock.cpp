// The recording's clock and pause (see frameclock.h for who calls what).
#include "core/frameclock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace scnlib {

// Non-blocking, so the drain loop in waitForSlotOrInput stops once the counter is empty. If
// eventfd fails, wakeFd_ is -1 and that wait falls back to returning Waited at once.
FrameClock::FrameClock() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) { }

FrameClock::~FrameClock()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

// Adding 1 to the eventfd counter makes it readable, which ends a ppoll in waitForSlotOrInput.
void FrameClock::wakeLocked()
{
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // Only a full counter refuses, and that wakes the wait as well.
    }
}

void FrameClock::wake()
{
    std::lock_guard<std::mutex> l(mutex_);
    // The eventfd count is drained before each wait, so woken_ is what carries a wake given while
    // no poll is running over to the next waitForSlotOrInput.
    woken_ = true;
    wakeLocked();
}

void FrameClock::start()
{
    std::lock_guard<std::mutex> l(mutex_);
    t0_ = Clock::now();
}

void FrameClock::pause(const std::function<void()> &also)
{
    std::lock_guard<std::mutex> l(mutex_);
    // A second pause keeps the first pauseStart_, and a pause after stop() is ignored so the
    // stopped time stays frozen.
    if (paused_ || stopping_)
        return;
    paused_ = true;
    pauseStart_ = Clock::now();
    if (also)
        also();
    // The condition variable ends waitForSlot's sleep and the paused wait, and the eventfd ends a
    // poll in progress.
    cv_.notify_all();
    wakeLocked();
}

void FrameClock::resume(const std::function<void()> &also)
{
    std::lock_guard<std::mutex> l(mutex_);
    if (!paused_)
        return;
    // This is taken while paused_ is still true, so it is the recorded time frozen at the pause's
    // start.
    int64_t pausedAt = elapsedUsLocked(pauseStart_);
    pausedTotal_ += Clock::now() - pauseStart_;
    // Example: a 2 s pause begun at 5 s of recorded time appends (5000000 us, total including
    // those 2 s). The entries stay in time order, which realTimeNs relies on.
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
    // Only the first call fixes stopMs_; later calls return the same moment but still wake the
    // waiters.
    if (!stopping_) {
        stopMs_ = elapsedUsLocked(Clock::now()) / 1000;
        stopping_ = true;
    }
    cv_.notify_all();
    wakeLocked();
    return stopMs_;
}

int64_t FrameClock::stopMs() const
{
    std::lock_guard<std::mutex> l(mutex_);
    return stopMs_;
}

FrameClock::Next FrameClock::stopOrPauseLocked(std::unique_lock<std::mutex> &l)
{
    if (stopping_)
        return Next::Stop;
    if (paused_) {
        // This waits until resume or stop. It returns Resumed even when stopping, and the caller's
        // next call then sees Stop.
        cv_.wait(l, [&] { return stopping_ || !paused_; });
        return Next::Resumed;
    }
    return Next::Capture;
}

int64_t FrameClock::slotLocked(double fps) const
{
    // Example: 2.5 s of recorded time at 30 fps is slot 75.
    return int64_t(double(elapsedUsLocked(Clock::now())) * fps / 1e6);
}

FrameClock::Clock::time_point FrameClock::dueLocked(int64_t n, double fps) const
{
    // The clock moves on by pauses.
    return t0_ + pausedTotal_ + std::chrono::microseconds(int64_t(std::ceil(double(n) * 1e6 / fps)));
}

FrameClock::Next FrameClock::waitForSlot(int64_t n, double fps, int64_t &slotNow)
{
    std::unique_lock<std::mutex> l(mutex_);
    const Next state = stopOrPauseLocked(l);
    if (state != Next::Capture)
        return state;
    slotNow = slotLocked(fps);
    if (slotNow < n) { // sleep until frame n is due
        // A pause or stop ends the sleep early; in both cases Waited sends the caller back to ask
        // again.
        cv_.wait_until(l, dueLocked(n, fps), [&] { return stopping_ || paused_; });
        return Next::Waited;
    }
    return Next::Capture;
}

FrameClock::Next FrameClock::waitForSlotOrInput(int64_t n, double fps, int fd, int64_t &slotNow)
{
    if (wakeFd_ < 0) { // nothing could end the wait: the caller waits slot by slot
        std::lock_guard<std::mutex> l(mutex_);
        slotNow = slotLocked(fps);
        return Next::Waited;
    }
    // Emptied before the state is looked at: a pause, stop or wake() after
    // this is either seen below or ends the poll.
    uint64_t count = 0;
    // Reads until the non-blocking descriptor reports empty.
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
    Clock::time_point due;
    {
        std::unique_lock<std::mutex> l(mutex_);
        const Next state = stopOrPauseLocked(l);
        if (state != Next::Capture)
            return state;
        slotNow = slotLocked(fps);
        if (slotNow >= n)
            return Next::Capture;
        // Clearing the flag means one wake ends exactly one wait.
        if (std::exchange(woken_, false))
            return Next::Waited;
        due = dueLocked(n, fps);
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - Clock::now()).count();
    // A due time already past is clamped to 0, so the poll returns at once.
    const timespec t{time_t(std::max<int64_t>(left, 0) / 1'000'000'000),
                     long(std::max<int64_t>(left, 0) % 1'000'000'000)};
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // A failed or interrupted poll (-1) falls through to Waited.
    const int ready = ppoll(fds, 2, &t, nullptr);
    std::lock_guard<std::mutex> l(mutex_);
    // Whatever ended the poll, a pending wake is taken as answered.
    woken_ = false;
    slotNow = slotLocked(fps);
    // Any revents on fd, not only POLLIN, is reported as Input.
    if (ready > 0 && fds[0].revents)
        return Next::Input;
    return Next::Waited;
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
    // This takes the paused total after the last pause that began at or before recordedUs.
    // Example: with a 2 s pause at 5 s, recorded 6 s maps to t0 + 2 s + 6 s.
    for (const auto &p : pauses_)
        if (recordedUs >= p.first)
            before = p.second;
    Clock::time_point t = t0_ + before + std::chrono::microseconds(recordedUs);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

int64_t FrameClock::elapsedUsLocked(Clock::time_point now) const
{
    // While paused, recorded time stays frozen at the pause's start.
    Clock::time_point end = paused_ ? pauseStart_ : now;
    return std::chrono::duration_cast<std::chrono::microseconds>(end - t0_ - pausedTotal_).count();
}

} // namespace scnlib
