// Effort that follows the machine: after each picture the video thread tells
// this how long the encode call took (wall time, so a core shared with other
// programs counts) and how many pictures the queue has dropped so far; it
// answers which step of the encoder's effort table to code the next picture
// at. Owned and called by the video thread alone.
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
    // time (several P frames' worth, once in 10 s) is not taken as the pace.
    int picture(double encodeMs, bool key, int64_t dropped);
    int step() const { return step_; }
    // Changes made so far, down and up.
    int64_t stepsDown() const { return down_; }
    int64_t stepsUp() const { return up_; }

private:
    void change(int to);

    std::vector<double> cost_;
    int highest_, step_, opened_;
    double periodMs_;
    double average_ = -1; // recent encode time, ms
    int64_t dropped_ = 0;
    int sinceChange_ = 0; // pictures since the last change (or the start)
    int upHoldOff_ = 0;   // pictures to wait before trying a step up again
    int holdOff_;         // the next such wait
    bool justUp_ = false; // the last change was a step up
    int64_t down_ = 0, up_ = 0;
};

} // namespace scnlib
