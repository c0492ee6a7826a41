// The video stage: the video thread's loop. It takes each queued picture,
// hands it to the encoder (which copies it in, so the picture is free again
// when the call returns) and writes the packets; at the end it drains the
// encoder. It times each encode call, moves the encoder's effort as
// EffortControl says and gives the queue its room for a long call while the
// encoder keeps the pace. The thread owns the encoder while it runs.
#pragma once

#include "capture/framequeue.h"
#include "encode/effortcontrol.h"
#include "encode/videoencoder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace scnlib {

class VideoStage {
public:
    using WritePacket = std::function<void(const VideoPacketView &)>;
    using Fail = std::function<void(const std::string &reason)>;

    VideoStage(FrameQueue &queue, VideoEncoder &encoder, double fps, WritePacket write, Fail fail);
    // The video thread's body; returns when the queue is closed and drained.
    void run();
    // Pictures handed to the encoder so far.
    int64_t framesSent() const { return framesSent_.load(); }
    // Changes of the encoder's effort, down and up (read after the thread ended).
    int64_t effortDown() const { return control_ ? control_->stepsDown() : 0; }
    int64_t effortUp() const { return control_ ? control_->stepsUp() : 0; }
    // The effort table's size, the step opened at and the lowest taken.
    int effortSteps() const { return control_ ? int(encoder_.efforts().steps.size()) : 1; }
    int effortOpened() const { return control_ ? control_->opened() : 0; }
    int effortLowest() const { return control_ ? control_->lowest() : 0; }
    // The longest encode call, and the longest that gave a key frame, in ms
    // (read after the thread ended).
    double longestCallMs() const { return longestMs_; }
    double longestKeyCallMs() const { return longestKeyMs_; }

private:
    void write(const std::vector<VideoPacketView> &packets);

    FrameQueue &queue_;
    VideoEncoder &encoder_;
    WritePacket write_;
    Fail fail_;
    std::atomic<int64_t> framesSent_{0};
    double longestMs_ = 0, longestKeyMs_ = 0;
    std::unique_ptr<EffortControl> control_; // null when the encoder has one effort
};

} // namespace scnlib
