// The capture thread's loop (see capturestage.h).
#include "capture/capturestage.h"

#include "capture/colorconvert.h"
#include "core/log.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace scnlib {

namespace {

using Clock = std::chrono::steady_clock;

// A screen capture failing this long is a failed recording (the region left
// the screen for good). Shorter gaps, such as a monitor's mode changing for
// a moment, let the last picture last: a mode change and the way back take a
// second or two each, and a recording should not end for it.
constexpr auto kCaptureFailureLimit = std::chrono::seconds(5);

bool samePointerOptions(const PointerOptions &a, const PointerOptions &b)
{
    return a.cursor == b.cursor && a.highlight == b.highlight && a.clickRings == b.clickRings
        && a.moveTrail == b.moveTrail && a.highlightColor == b.highlightColor && a.leftColor == b.leftColor
        && a.rightColor == b.rightColor && a.trailColor == b.trailColor;
}

} // namespace

CaptureStage::CaptureStage(const Options &options, X11Screen &screen, FrameClock &clock, FrameQueue &queue,
                           std::atomic<int> &clicksForSound, Fail fail)
    : opt_(options), screen_(screen), clock_(clock), queue_(queue), clicksForSound_(clicksForSound),
      fail_(std::move(fail))
{ }

void CaptureStage::push(Picture *picture, int64_t pts)
{
    lastPushed_ = pts;
    queue_.push(picture, pts);
}

void CaptureStage::run()
{
    const double fps = opt_.fps;
    int64_t n = 0;
    Picture *last = nullptr;
    std::string error;
    bool grabFailed = false, afterPause = false;
    Clock::time_point failingSince;
    int64_t sinceFresh = 0; // frames since the screen was last taken
    PointerOptions lastOptions;
    bool quiet = false; // the last slot's screen was unchanged and the pointer not recorded
    for (;;) {
        int64_t slotNow = 0;
        if (quiet) {
            // A still screen: the thread sleeps until Damage reports drawing
            // or the fresh picture is due, instead of waking at each slot to
            // ask. The slots passed meanwhile had nothing drawn in them. A
            // still 1080p30 screen, 30 s, two idle cores, 3 runs: the capture
            // thread's CPU 102-146 -> 47-56 ms, the process's 0.0205-0.0231
            // -> 0.0178-0.0186 core-s/s, its voluntary context switches 1,000
            // -> 157 (each wake-up cost about 0.1 ms on this virtual machine).
            quiet = false;
            const int64_t fresh = n + std::max<int64_t>(0, int64_t(fps) - sinceFresh);
            const FrameClock::Next w = clock_.waitForSlotOrInput(fresh, fps, screen_.damageFd(), slotNow);
            if (w == FrameClock::Next::Stop)
                break;
            if (w == FrameClock::Next::Resumed) {
                afterPause = true;
                continue;
            }
            const int64_t passed = std::min(slotNow, fresh) - n;
            if (passed > 0) {
                n += passed;
                sinceFresh += passed;
                framesUnchanged_ += passed;
            }
        }
        const FrameClock::Next next = clock_.waitForSlot(n, fps, slotNow);
        if (next == FrameClock::Next::Stop)
            break;
        if (next == FrameClock::Next::Resumed)
            afterPause = true;
        if (next != FrameClock::Next::Capture)
            continue;
        // Late: the slots missed get no picture of their own. The picture
        // before lasts longer (the time stamps say so), as for an unchanged
        // screen, and this slot's capture is a fresh one. Coding the missed
        // slots as repeats would cost the encoder most of a frame's work
        // each, keep it behind and freeze the picture on a busy machine.
        if (n < slotNow) {
            if (last)
                framesLate_ += slotNow - n;
            n = slotNow;
        }
        if (afterPause) {
            // Clicks made while paused get no ring and no sound.
            screen_.discardButtonEvents();
            afterPause = false;
        }
        PointerOptions po = opt_.pointerOptions ? opt_.pointerOptions() : PointerOptions();
        bool wantPointer = po.cursor;
        // A screen with nothing drawn on it since the last picture is neither
        // taken, converted nor coded again. A fresh picture at least every
        // second, in case some drawing went unreported. On a still 1080p30
        // screen the conversion alone left out kept 0.33 of a core, x264
        // coding the unchanged pictures (about 8 ms each); leaving them out
        // takes it to about 0.03 (bench_engine, still screen). Comparing each
        // grab with the one before would still pay for the grab and for
        // reading two 8 MB frames.
        const bool mayRepeat = last && sinceFresh < int64_t(fps) && samePointerOptions(po, lastOptions);
        const bool beforeValid = pointer_.valid;
        const int beforeX = pointer_.x, beforeY = pointer_.y;
        const uint32_t beforeSerial = pointer_.serial;
        bool fresh = true;
        const int64_t askedMs = clock_.recordedMs();
        const bool grabbed =
            screen_.grab(wantPointer, wantPointer, pointer_, error, mayRepeat ? &fresh : nullptr);
        // The picture is stamped with the slot of the moment it was taken
        // (halfway through the grab), not the slot that was due: on a busy
        // machine the thread can lose the core between the two, and a picture
        // taken 50 ms after its slot put the picture that much ahead of the
        // sound. The slots passed meanwhile go without a picture, as above.
        if (grabbed && fresh) {
            const int64_t takenSlot = int64_t(double(askedMs + clock_.recordedMs()) / 2 * fps / 1000.0);
            if (last && takenSlot > n) {
                framesLate_ += takenSlot - n;
                n = takenSlot;
            }
        }
        if (!grabbed) {
            if (!grabFailed) {
                logError("screen capture failed: %s", error.c_str());
                failingSince = Clock::now();
            } else if (Clock::now() - failingSince >= kCaptureFailureLimit) {
                fail_("the screen capture keeps failing: " + error);
            }
            grabFailed = true;
            if (!last) { // nothing to show yet: wait for the next slot
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // As for an unchanged screen: the picture before lasts longer.
            if (opt_.everySlot)
                push(last, n);
            ++n;
            continue;
        }
        const int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
        int presses = 0;
        if (wantPointer) {
            presses = overlay_.update(pointer_, nowMs, po);
            clicks_ += presses;
            if (presses && po.clickSound)
                clicksForSound_ += presses;
        }
        grabFailed = false;
        if (!fresh) {
            // The pointer is drawn into the picture: when it or its effects
            // changed, the screen is taken after all.
            const bool pointerChanged = pointer_.valid != beforeValid || pointer_.x != beforeX
                || pointer_.y != beforeY || pointer_.serial != beforeSerial || presses
                || overlay_.animating();
            if (!pointerChanged || !screen_.grabPicture(error)) {
                // The encoder is given nothing unless it wants every slot:
                // the picture before lasts longer (the file's time stamps
                // say so).
                if (opt_.everySlot)
                    push(last, n);
                ++n;
                ++sinceFresh;
                ++framesUnchanged_;
                // The pointer recorded is asked for at each slot, and an
                // encoder that wants every slot gets each.
                quiet = !wantPointer && !opt_.everySlot && screen_.damageFd() >= 0;
                continue;
            }
        }
        if (wantPointer)
            overlay_.draw(screen_.pixels(), screen_.stride(), opt_.area, pointer_, nowMs, po);
        Picture *picture = queue_.freePicture(last);
        bgraToNv12(screen_.pixels(), screen_.stride(), picture->y, picture->stride, picture->uv,
                   picture->stride, opt_.area.w, opt_.area.h);
        push(picture, n++);
        last = picture;
        sinceFresh = 0;
        lastOptions = po;
    }
    // The stop waits for no backlog: the pictures not yet coded are dropped
    // but the last one, which goes in the slot of the stop so that the file
    // lasts to it. (Its slot is after every one the encoder has had, unless
    // nothing was waiting and the encoder already has that very slot.)
    const int waiting = queue_.dropBacklog();
    const bool droppedWaiting = waiting > 0;
    // The newest of them is the last picture, given again below.
    framesLeftAtStop_ = std::max(0, waiting - 1);
    const int64_t end = std::max(n, int64_t(double(clock_.stopMs()) * fps / 1000.0));
    if (last && (droppedWaiting || lastPushed_ < end - 1)) {
        if (!droppedWaiting)
            ++framesRepeated_;
        push(last, end - 1);
    }
    queue_.close();
}

} // namespace scnlib
