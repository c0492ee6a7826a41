// The video thread's loop (see videostage.h).
#include "encode/videostage.h"

#include "core/log.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace scnlib {

// An EffortControl is made only for a table of more than one step. Step costs are passed in table
// order, with the table's start and highest indices.
VideoStage::VideoStage(FrameQueue &queue, VideoEncoder &encoder, double fps, WritePacket write, Fail fail)
    : queue_(queue), encoder_(encoder), write_(std::move(write)), fail_(std::move(fail))
{
    const EffortTable t = encoder_.efforts();
    if (t.steps.size() > 1) {
        std::vector<double> cost;
        for (const X264Effort &e : t.steps)
            cost.push_back(e.cost);
        control_ = std::make_unique<EffortControl>(std::move(cost), t.start, t.highest, fps);
    }
}

void VideoStage::write(const std::vector<VideoPacketView> &packets)
{
    for (const VideoPacketView &p : packets)
        write_(p);
}

void VideoStage::run()
{
    std::vector<VideoPacketView> packets;
    std::string error;
    FrameQueue::Item item;
    bool room = false; // the queue's, see FrameQueue::setRoom
    while (queue_.pop(item)) {
        const Picture *p = item.picture;
        // Wall time around the encode call alone, so time lost to other programs on the core
        // counts as the encoder's.
        const auto began = std::chrono::steady_clock::now();
        bool ok = encoder_.encode(p->y, p->uv, p->stride, item.pts, packets, error);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        // Released straight after encode, since the encoder holds its own copy; the picture goes
        // back to the queue before the writes.
        queue_.release(item.picture);
        write(packets);
        // A failure is reported but the loop goes on taking pictures until the queue closes.
        if (!ok)
            fail_("video encoding failed" + (error.empty() ? "" : ": " + error));
        ++framesSent_;
        // A call counts as a key frame when the first packet it gave out is a key packet.
        const bool key = !packets.empty() && packets.front().key;
        longestMs_ = std::max(longestMs_, ms);
        if (key)
            longestKeyMs_ = std::max(longestKeyMs_, ms);
        if (control_) {
            const int before = control_->step();
            // The control answers the step for the next picture. The encoder is asked to change
            // only when that differs from the step before.
            if (control_->picture(ms, key, queue_.dropped()) != before) {
                // A refused change leaves the encoder as it was: still a whole file.
                if (encoder_.setEffort(control_->step()))
                    logInfo("video: effort step %d of %d after %.1f ms a picture", control_->step(),
                            int(encoder_.efforts().steps.size()) - 1, ms);
                else
                    logWarning("video: the encoder did not take effort step %d", control_->step());
            }
            // The queue is told of a change in pace only, not after every picture.
            if (control_->keepsPace() != room) {
                room = control_->keepsPace();
                queue_.setRoom(room);
            }
        }
    }
    bool ok;
    // Drains the delayed packets one call at a time until a call gives none or fails.
    do {
        ok = encoder_.flush(packets, error);
        write(packets);
    } while (ok && !packets.empty());
    if (!ok)
        fail_("video encoding failed at the end" + (error.empty() ? "" : ": " + error));
}

} // namespace scnlib
