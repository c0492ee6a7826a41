// Effort that follows the machine: after each picture the video thread tells
// this how long the encode call took (wall time, so a core shared with other
// programs counts) and how many pictures the queue has dropped so far; it
// answers which step of the encoder's effort table to code the next picture
// at, and whether the encoder keeps the pace (the queue's room for a long
// call). Owned and called by the video thread alone.
#pragma once

#include <cstdint>
#include <vector>

namespace scnlib {

class EffortControl {
public:
    // cost: each step's time per picture relative to the others (0 the
    // cheapest step); start: where to begin, the effort opened with;
    // highest: the most an idle machine is given.
    EffortControl(std::vector<double> cost, int start, int highest, double fps);

    // One picture coded in encodeMs, `dropped` pictures dropped by the queue
    // since the start; returns the step for the next picture. A key frame's
    // time (several P frames' worth, once in 10 s) is not taken as the pace,
    // nor are pictures dropped while it was coded.
    int picture(double encodeMs, bool key, int64_t dropped);
    int step() const { return step_; }
    int opened() const { return opened_; }
    // The lowest step taken so far.
    int lowest() const { return lowest_; }
    // Whether the encoder keeps the pace: its recent time has been under the
    // line at a step not below the opened one, and it has not gone below it
    // since. A slow spell or a key frame does not end it, a step down below
    // the opened step does.
    bool keepsPace() const { return keepsPace_; }
    // Changes made so far, down and up.
    int64_t stepsDown() const { return down_; }
    int64_t stepsUp() const { return up_; }

private:
    void change(int to);

    std::vector<double> cost_;
    int highest_, step_, opened_, lowest_;
    double periodMs_;
    int sustain_;         // pictures the recent time must stay over the line for
    double average_ = -1; // recent encode time, ms
    int slow_ = 0;        // pictures it has stayed over the line for
    int64_t dropped_ = 0;
    int sinceChange_ = 0; // pictures since the last change (or the start)
    int upHoldOff_ = 0;   // pictures to wait before trying a step up again
    int holdOff_;         // the next such wait
    bool justUp_ = false; // the last change was a step up
    bool keepsPace_ = false;
    int64_t down_ = 0, up_ = 0;
};

} // namespace scnlib
