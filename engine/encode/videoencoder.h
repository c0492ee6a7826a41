// The video stage's encoder: x264 in software or VAAPI through the codec
// module, behind one interface so the stage never asks which. Used by the
// video thread alone once opened (on the recorder's thread, at the start).
#pragma once

#include "encode/encoderpolicy.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scnlib {

// One access unit, Annex B; the bytes stay valid until the encoder's next call.
struct VideoPacketView {
    const uint8_t *data = nullptr;
    size_t size = 0;
    int64_t pts = 0, dts = 0; // frames
    bool key = false;
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // Sequence and picture parameter sets, without start codes.
    virtual const std::vector<uint8_t> &sps() const = 0;
    virtual const std::vector<uint8_t> &pps() const = 0;
    virtual int reorderDelay() const = 0;
    // Whether it wants a picture for every frame slot, an unchanged screen's
    // too. x264 does not: coding the same picture again would cost most of a
    // frame's work, and the time stamps make the one before last longer.
    virtual bool wantsEverySlot() const = 0;
    virtual bool isHardware() const = 0;
    // One NV12 picture for frame slot pts; the encoder has its copy when the
    // call returns. out: the packets that came out (possibly none).
    virtual bool encode(const uint8_t *y, const uint8_t *uv, int stride, int64_t pts,
                        std::vector<VideoPacketView> &out, std::string &error) = 0;
    // Before the recording's clock starts: makes the encoder ready to code a
    // picture at full pace (a flat picture of the recording's size given).
    virtual bool warmUp(const uint8_t *, const uint8_t *, int) { return true; }
    // Steps of coding effort it can move between within the stream (0 the
    // cheapest), the one it starts at and the most it is given when idle.
    virtual EffortTable efforts() const { return {}; }
    virtual bool setEffort(int) { return true; }
    // The delayed packets, some per call; out empty when drained.
    virtual bool flush(std::vector<VideoPacketView> &out, std::string &error) = 0;
};

struct VideoEncoderRequest {
    int width = 0, height = 0;
    int rateNum = 30, rateDen = 1;
    double fps = 30;
    VideoEncoderSettings settings;
};

std::unique_ptr<VideoEncoder> openX264VideoEncoder(const VideoEncoderRequest &request, std::string &error);
// Null (the reason logged) when there is no usable VAAPI device or module.
std::unique_ptr<VideoEncoder> openVaapiVideoEncoder(const VideoEncoderRequest &request);

} // namespace scnlib
