// A recording's clock: recorded time is steady-clock time since the start with
// the pauses taken out. Pause and resume come from the caller's thread (the
// recorder's); the capture thread waits on it for each frame slot and the
// audio thread for its next mix; stop() ends both waits. Everything is under
// the clock's own mutex. The capture thread's long waits on its X connection
// are ended by an eventfd that pause(), stop() and wake() write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace scnlib {

class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    FrameClock();
    ~FrameClock();
    FrameClock(const FrameClock &) = delete;
    FrameClock &operator=(const FrameClock &) = delete;

    void start();
    // Each runs `also` under the clock's lock when the state changes, so
    // nothing sees the new state before the sound sources follow it.
    void pause(const std::function<void()> &also);
    void resume(const std::function<void()> &also);
    bool paused() const;
    bool stopping() const;
    // Recorded time, frozen at the stop.
    int64_t recordedMs() const;
    // Marks the stop at the present moment (recorded time) and wakes the
    // waiting threads; returns that moment.
    int64_t stop();
    int64_t stopMs() const;

    // What the capture thread does next for frame slot n.
    enum class Next {
        Stop,    // the recording is stopping
        Resumed, // a pause has just ended
        Waited,  // slept towards slot n's time; ask again
        Capture, // slot n (or a later one) is due now
        Input,   // fd has something to read (waitForSlotOrInput only)
    };
    // slotNow: the slot whose time it is (Capture only).
    Next waitForSlot(int64_t n, double fps, int64_t &slotNow);
    // As waitForSlot, but the wait also ends when fd has something to read,
    // and on wake(); slotNow is then the slot whose time it is (Input and
    // Waited too, which may be before n). Without an eventfd it returns
    // Waited at once.
    Next waitForSlotOrInput(int64_t n, double fps, int fd, int64_t &slotNow);
    // Ends the waitForSlotOrInput going on, or the next one if none is.
    void wake();
    // Waits up to `most` for the stop; ms is the recorded time then (the stop's
    // when stopping). Returns whether stopping.
    bool waitForMix(std::chrono::milliseconds most, int64_t &ms);
    // When a moment of recorded time (us) was real (steady-clock ns): the
    // start plus the pauses before it.
    int64_t realTimeNs(int64_t recordedUs) const;

private:
    int64_t elapsedUsLocked(Clock::time_point now) const;
    // Stop, or Resumed once a pause has ended (waited out); Capture for neither.
    Next stopOrPauseLocked(std::unique_lock<std::mutex> &l);
    int64_t slotLocked(double fps) const;                     // the slot whose time it is
    Clock::time_point dueLocked(int64_t n, double fps) const; // when slot n is due
    void wakeLocked();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Clock::time_point t0_;
    Clock::duration pausedTotal_{0};
    bool paused_ = false;
    Clock::time_point pauseStart_;
    // Per pause: the recorded time at which it came and the paused total after it.
    std::vector<std::pair<int64_t, Clock::duration>> pauses_;
    bool stopping_ = false;
    int64_t stopMs_ = -1;
    int wakeFd_ = -1;    // eventfd; -1 when none could be made
    bool woken_ = false; // wake() not yet answered
};

} // namespace scnlib
