// The capture stage: the capture thread's loop. Per frame slot of the clock it
// grabs the area (or learns from Damage that nothing changed), draws the
// pointer and its effects, converts to NV12 into a free picture of the queue
// and pushes it. The thread owns the screen, the overlay and the pointer state
// while it runs; the counters are read after it has ended.
#pragma once

#include "capture/framequeue.h"
#include "capture/overlay.h"
#include "capture/xcapture.h"
#include "core/frameclock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace scnlib {

class CaptureStage {
public:
    struct Options {
        Rect area;
        double fps = 30;
        // The encoder wants a picture for every slot, an unchanged screen's too.
        bool everySlot = false;
        std::function<PointerOptions()> pointerOptions;
    };
    using Fail = std::function<void(const std::string &reason)>;

    // clicksForSound: pointer presses whose click sound the mixer still owes.
    CaptureStage(const Options &options, X11Screen &screen, FrameClock &clock, FrameQueue &queue,
                 std::atomic<int> &clicksForSound, Fail fail);
    // The capture thread's body: returns at the stop, the queue closed.
    void run();

    int64_t framesRepeated() const { return framesRepeated_; }
    int64_t framesLate() const { return framesLate_; }
    int64_t framesUnchanged() const { return framesUnchanged_; }
    int64_t framesLeftAtStop() const { return framesLeftAtStop_; }
    int64_t clicks() const { return clicks_; }

private:
    void push(Picture *picture, int64_t pts);

    Options opt_;
    X11Screen &screen_;
    FrameClock &clock_;
    FrameQueue &queue_;
    std::atomic<int> &clicksForSound_;
    Fail fail_;
    PointerOverlay overlay_;
    PointerState pointer_;
    int64_t framesRepeated_ = 0;   // the previous picture given again (capture failing, the stop)
    int64_t framesLate_ = 0;       // slots left out because the capture came late
    int64_t framesUnchanged_ = 0;  // frames of an unchanged screen
    int64_t framesLeftAtStop_ = 0; // pictures waiting at the stop, not coded
    int64_t lastPushed_ = -1;      // the last frame slot handed to the encoder
    int64_t clicks_ = 0;           // pointer button presses seen
};

} // namespace scnlib
