// H.264 through the x264 library directly. Frames go in as NV12 straight from
// the engine's buffers (x264 takes its copy before encode() returns).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef struct x264_t x264_t;
typedef struct x264_param_t x264_param_t;

namespace scnlib {

struct X264Config {
    int width = 0, height = 0;
    int rateNum = 30, rateDen = 1; // frames per second; time stamps count frames
    const char *preset = "superfast";
    const char *tuning = ""; // x264 options over the preset, "name=value:name=value"
    double crf = 23;
    int keyint = 60;
    int threads = 1; // encoding threads (frame threads when above 1)
};

// What x264 may change within a running stream: the analysis effort and the
// CRF. The preset's values are the starting point.
struct X264Effort {
    int subme = 1; // subpixel refinement (never 0: x264 cannot come back from it)
    int me = 0;    // X264_ME_DIA, X264_ME_HEX
    int meRange = 16;
    unsigned intra = 0; // X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8 partitions
    unsigned inter = 0; // the same for P frames, with X264_ANALYSE_PSUB16x16
    bool dct8x8 = true; // only while the stream's parameter sets allow it
    int trellis = 0;
    bool deblock = true;
    int deblockStrength = 0; // alpha and beta offsets alike
    double psyRd = 1, psyTrellis = 0;
    double crf = 23;
    double cost = 1; // time per picture against the effort the encoder opened with (measured)
};

// Sets x264 options over a preset from "name=value:name=value" (a value may
// hold commas, as "deblock=-1,-1"; a name alone sets a flag). Stops at the
// first option x264 refuses and names it in `error`.
bool applyTuning(x264_param_t &p, const std::string &tuning, std::string &error);

// One access unit, Annex B, with the parameter sets in front of key frames.
// The bytes stay valid until the next encode or flush call.
struct X264Packet {
    const uint8_t *data = nullptr;
    size_t size = 0;
    int64_t pts = 0, dts = 0;
    bool key = false;
};

class X264Encoder {
public:
    X264Encoder() = default;
    ~X264Encoder();
    X264Encoder(const X264Encoder &) = delete;
    X264Encoder &operator=(const X264Encoder &) = delete;

    bool open(const X264Config &config, std::string &error);
    // Sequence and picture parameter sets, without start codes.
    const std::vector<uint8_t> &sps() const { return sps_; }
    const std::vector<uint8_t> &pps() const { return pps_; }
    // Frames of reordering delay.
    int reorderDelay() const { return reorderDelay_; }
    // The settings as x264 itself reports them in the stream.
    const std::string &optionsText() const { return options_; }

    // Encodes one picture (pts in frames); *got tells whether a packet came out.
    bool encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts, X264Packet *pkt,
                bool *got);
    // Drains the delayed frames one packet per call; *got false when empty.
    bool flush(X264Packet *pkt, bool *got);
    // Codes a few throwaway frames of one picture before the first real one,
    // so that x264 has made and touched all its frame buffers; their packets
    // are never given out and the first real frame is a key frame.
    bool warmUp(const uint8_t *y, const uint8_t *uv, int stride);
    // Changes the coding effort within the running stream (the next frame on).
    bool reconfigure(const X264Effort &effort);
    // The effort x264 codes with now.
    X264Effort effort() const;

private:
    void dumpPicture(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts);

    x264_t *enc_ = nullptr;
    std::vector<uint8_t> sps_, pps_;
    std::string options_;
    int reorderDelay_ = 0;
    int keyint_ = 0;
    int64_t lastKeyPts_ = -1;
    // After a warm-up: the next frame is a key frame and carries the
    // stream's version SEI, which x264 writes into its first frame only.
    bool keyNext_ = false, seiOwed_ = false;
    int threads_ = 1;
    std::vector<uint8_t> versionSei_, firstPacket_;
    // The benchmark's copy of every picture coded (SCNLIB_X264_DUMP).
    FILE *dump_ = nullptr;
    std::vector<uint8_t> dumped_;
    int64_t dumpedPts_ = -1;
    int width_ = 0, height_ = 0;
};

} // namespace scnlib
