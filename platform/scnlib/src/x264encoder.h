// H.264 through the x264 library directly. Frames go in as NV12 straight from
// the engine's buffers (x264 takes its copy before encode() returns); no
// libavcodec frame pool or wrapper in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

typedef struct x264_t x264_t;

namespace scnlib {

struct X264Config {
    int width = 0, height = 0;
    AVRational rate{30, 1};    // frames per second; the time base is its inverse
    const char *preset = "veryfast";
    int crf = 23;
    int keyint = 60;
    int threads = 1;           // encoding threads (frame threads when above 1)
    bool globalHeader = false; // parameter sets in the stream's extradata, not in key frames
};

class X264Encoder {
public:
    X264Encoder() = default;
    ~X264Encoder();
    X264Encoder(const X264Encoder &) = delete;
    X264Encoder &operator=(const X264Encoder &) = delete;

    bool open(const X264Config &config, std::string &error);
    // SPS and PPS (Annex B) for the container when globalHeader is set.
    const std::vector<uint8_t> &extradata() const { return extradata_; }
    // Frames of reordering delay (the container's video_delay).
    int reorderDelay() const { return reorderDelay_; }
    // The settings as x264 itself reports them in the stream.
    const std::string &optionsText() const { return options_; }

    // Encodes one picture (pts in frames). When a packet comes out it is put
    // into pkt (pts/dts in frames) and true is returned with *got set.
    bool encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts, AVPacket *pkt,
                bool *got);
    // Drains the delayed frames one packet per call; *got false when empty.
    bool flush(AVPacket *pkt, bool *got);

private:
    x264_t *enc_ = nullptr;
    std::vector<uint8_t> extradata_;
    std::vector<uint8_t> sei_; // x264's own SEI, sent in front of the first packet
    std::string options_;
    int reorderDelay_ = 0;
};

} // namespace scnlib
