// The effort control's rule (see effortcontrol.h). Its thresholds were tried
// on moving blocks at 1080p30 on one core shared with two busy loops and on
// idle cores (bench_engine_contention, bench_engine): with them the encoder
// leaves the opened effort within a second of falling behind, and an idle
// machine stays at it.
#include "encode/effortcontrol.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace scnlib {

namespace {

// Behind: the recent encode time above this share of the frame period for
// kSustainMs, or a picture dropped (the queue rides over one long encode
// call, so a drop means the encoder was behind by more than that). A step up
// only when the time it is expected to take (the recent time scaled by the
// table's costs) stays below the second share, leaving room for the capture
// thread and the programs being recorded.
constexpr double kBehind = 0.85;
constexpr double kRoomUp = 0.6;
// A slow spell the queue rides over is not a pace: on two idle cores at
// 1080p60 three calls of 25-40 ms among eight took the recent time over the
// line for a few pictures, and the effort below the opened step for a second.
constexpr double kSustainMs = 250;
// Steps above the one opened with are offered only to a machine with a spare
// core, where the encoder's thread need not leave room on its own: a step
// costing 2.1 times an opened 11 ms (1080p30 moving, idle two cores) fits.
constexpr double kRoomAbove = 0.75;
// Weight of the newest picture in the recent encode time: one slow picture
// (a large change on the screen) moves it by an eighth.
constexpr double kWeight = 0.125;
// Pictures to let the time settle after a change before the next step down,
// and before a step up (2 s at 30 fps); a step up that fell back waits four
// times as long, then twice that again each time, up to about a minute.
constexpr int kSettleDown = 8;
constexpr int kSettleUp = 60;
// The first step up from the opened effort waits only for the recent time to
// settle (half a second at 30 fps): the encoder is warmed up before the first
// picture, and the engine's own times at 1080p30 (moving blocks, idle cores)
// were 10-12 ms from the first picture on. Waiting 2 s there coded the first
// 60-90 pictures of every file at the opened step.
constexpr int kSettleFirst = 15;
constexpr int kMaxHoldOff = 60 * 32;

} // namespace

EffortControl::EffortControl(std::vector<double> cost, int start, int highest, double fps)
    : cost_(std::move(cost)), highest_(std::clamp(highest, 0, std::max(0, int(cost_.size()) - 1))),
      step_(std::clamp(start, 0, highest_)), opened_(step_), lowest_(step_),
      periodMs_(1000.0 / (fps > 0 ? fps : 30)), sustain_(std::max(1, int(std::ceil(kSustainMs / periodMs_)))),
      holdOff_(kSettleUp * 4)
{ }

void EffortControl::change(int to)
{
    if (to < step_)
        ++down_;
    else
        ++up_;
    justUp_ = to > step_;
    // The time measured at the old step, scaled to the new one.
    average_ *= cost_[size_t(to)] / cost_[size_t(step_)];
    step_ = to;
    lowest_ = std::min(lowest_, step_);
    sinceChange_ = 0;
}

int EffortControl::picture(double encodeMs, bool key, int64_t dropped)
{
    const bool droppedNow = dropped > dropped_;
    dropped_ = dropped;
    if (!key)
        average_ = average_ < 0 ? encodeMs : average_ + kWeight * (encodeMs - average_);
    ++sinceChange_;
    if (upHoldOff_ > 0)
        --upHoldOff_;
    slow_ = average_ > kBehind * periodMs_ ? slow_ + 1 : 0;
    const bool behind = (droppedNow && !key) || slow_ >= sustain_;
    if (behind) {
        if (step_ > 0 && sinceChange_ >= kSettleDown) {
            if (justUp_ && sinceChange_ < kSettleUp) {
                upHoldOff_ = holdOff_;
                holdOff_ = std::min(kMaxHoldOff, holdOff_ * 2);
            }
            change(step_ - 1);
        }
    } else if (step_ < highest_ && sinceChange_ >= (up_ + down_ == 0 ? kSettleFirst : kSettleUp)
               && upHoldOff_ == 0 && average_ >= 0
               && average_ * cost_[size_t(step_ + 1)] / cost_[size_t(step_)]
                   < (step_ + 1 > opened_ ? kRoomAbove : kRoomUp) * periodMs_) {
        change(step_ + 1);
    }
    if (step_ < opened_)
        keepsPace_ = false;
    else if (average_ >= 0 && slow_ == 0)
        keepsPace_ = true;
    return step_;
}

} // namespace scnlib
