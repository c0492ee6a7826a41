// The video thread's loop (see videostage.h).
#include "encode/videostage.h"

#include <utility>

namespace scnlib {

VideoStage::VideoStage(FrameQueue &queue, VideoEncoder &encoder, WritePacket write, Fail fail)
    : queue_(queue), encoder_(encoder), write_(std::move(write)), fail_(std::move(fail))
{ }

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
    while (queue_.pop(item)) {
        const Picture *p = item.picture;
        bool ok = encoder_.encode(p->y, p->uv, p->stride, item.pts, packets, error);
        queue_.release(item.picture);
        write(packets);
        if (!ok)
            fail_("video encoding failed" + (error.empty() ? "" : ": " + error));
        ++framesSent_;
    }
    bool ok;
    do {
        ok = encoder_.flush(packets, error);
        write(packets);
    } while (ok && !packets.empty());
    if (!ok)
        fail_("video encoding failed at the end" + (error.empty() ? "" : ": " + error));
}

} // namespace scnlib
