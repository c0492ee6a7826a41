// Encoders that need FFmpeg's libavcodec (AAC audio, VAAPI video) live in a
// module of their own, loaded only when a recording needs one: libavcodec
// pulls in over a hundred shared libraries and ~20 MB of resident memory that a
// video-only software recording never uses.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scnlib {

struct EncodedPacket {
    std::vector<uint8_t> data;
    int64_t pts = 0, dts = 0; // samples (audio) or frames (video)
    bool key = false;
};

class AacEncoder {
public:
    virtual ~AacEncoder() = default;
    virtual const std::vector<uint8_t> &config() const = 0; // AudioSpecificConfig
    virtual int frameSamples() const = 0;
    virtual int delaySamples() const = 0; // priming samples in front of the first packet
    // Planar float samples, at most frameSamples(); a short frame ends the stream.
    virtual bool encode(const float *left, const float *right, int frames, int64_t pts,
                        std::vector<EncodedPacket> &out, std::string &error) = 0;
    virtual bool flush(std::vector<EncodedPacket> &out, std::string &error) = 0;
};

class HardwareVideoEncoder {
public:
    virtual ~HardwareVideoEncoder() = default;
    // SPS and PPS, Annex B.
    virtual const std::vector<uint8_t> &headers() const = 0;
    virtual int reorderDelay() const = 0;
    // Annex B access units; NV12 input.
    virtual bool encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts,
                        std::vector<EncodedPacket> &out, std::string &error) = 0;
    virtual bool flush(std::vector<EncodedPacket> &out, std::string &error) = 0;
};

using CodecLogFunction = void (*)(int level, const char *source, const char *fmt, va_list ap);

struct HardwareVideoSettings {
    int width = 0, height = 0;
    int rateNum = 30, rateDen = 1;
    int keyint = 60;
    int qp = 23;
};

// The module's entry point, looked up by name after loading.
struct CodecModuleApi {
    int version;
    void (*setLog)(CodecLogFunction log); // levels: 0 info, 1 warning, 2 error
    AacEncoder *(*createAac)(int sampleRate, int channels, int bitRate, std::string *error);
    HardwareVideoEncoder *(*createVaapi)(const HardwareVideoSettings *settings, std::string *error);
};
constexpr int kCodecModuleVersion = 1;
#define SCNLIB_CODEC_MODULE_ENTRY "scnlib_codec_module"

// Loads the module from the folder of the engine's own library, once; null and
// the reason when it is missing or unusable.
const CodecModuleApi *codecModule(std::string &error);

} // namespace scnlib
