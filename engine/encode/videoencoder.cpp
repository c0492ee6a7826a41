// The two encoders behind VideoEncoder: x264 linked in, VAAPI from the codec
// module. Each is used by one thread at a time (opened at the start, then the
// video thread's).
#include "encode/videoencoder.h"

#include "core/log.h"
#include "encode/codecmodule.h"
#include "encode/x264encoder.h"
#include "mux/h264util.h"

namespace scnlib {

namespace {

// Adapts X264Encoder to VideoEncoder. The packet views it hands out point into x264's own buffer,
// or into X264Encoder's copy for the first packet. They hold only until the next encode or flush
// call.
class X264VideoEncoder : public VideoEncoder {
public:
    // The config comes from the policy's settings. The effort table is built only once x264 has
    // opened, from the effort x264 reports back, so its opened step is what the preset and tuning
    // actually gave.
    bool open(const VideoEncoderRequest &r, std::string &error)
    {
        const VideoEncoderSettings &es = r.settings;
        if (!x264_.open(x264Config(es, r.width, r.height, r.rateNum, r.rateDen), error))
            return false;
        logInfo("video: %dx%d at %g fps, libx264 preset %s tuning %s crf %g keyint %d threads %d", r.width,
                r.height, r.fps, es.preset, es.tuning, es.crf, es.keyint, es.threads);
        logInfo("video: %s", x264_.optionsText().c_str());
        // A step above the opened one is added only when es.effortAbove is set. Otherwise the
        // table holds the two coarser-CRF steps and the opened one.
        table_ = effortTable(x264_.effort(), es.effortAbove);
        return true;
    }
    const std::vector<uint8_t> &sps() const override { return x264_.sps(); }
    const std::vector<uint8_t> &pps() const override { return x264_.pps(); }
    int reorderDelay() const override { return x264_.reorderDelay(); }
    bool wantsEverySlot() const override { return false; }
    bool isHardware() const override { return false; }

    // NV12 is given with one stride for both planes. out is cleared first, so an empty out means
    // x264 held the picture or returned a warm-up frame.
    bool encode(const uint8_t *y, const uint8_t *uv, int stride, int64_t pts,
                std::vector<VideoPacketView> &out, std::string &) override
    {
        out.clear();
        X264Packet pkt;
        bool got = false;
        bool ok = x264_.encode(y, stride, uv, stride, pts, &pkt, &got);
        if (got)
            out.push_back(view(pkt));
        return ok;
    }

    bool warmUp(const uint8_t *y, const uint8_t *uv, int stride) override
    {
        return x264_.warmUp(y, uv, stride);
    }
    EffortTable efforts() const override { return table_; }
    // A step outside the table is refused before x264 is touched. Otherwise the result is whether
    // x264_encoder_reconfig took the new parameters.
    bool setEffort(int step) override
    {
        if (step < 0 || step >= int(table_.steps.size()))
            return false;
        return x264_.reconfigure(table_.steps[size_t(step)]);
    }

    // Gives at most one delayed packet per call. The caller must keep calling until out comes back
    // empty.
    bool flush(std::vector<VideoPacketView> &out, std::string &) override
    {
        out.clear();
        X264Packet pkt;
        bool got = false;
        bool ok = x264_.flush(&pkt, &got);
        // A packet is passed on only when the flush call succeeded.
        if (ok && got)
            out.push_back(view(pkt));
        return ok;
    }

private:
    // Borrows the packet's bytes without copying them.
    static VideoPacketView view(const X264Packet &p) { return {p.data, p.size, p.pts, p.dts, p.key}; }

    X264Encoder x264_;
    EffortTable table_;
};

// Owns the hardware encoder. Its packets are held in packets_, so views stay valid until the next
// call clears them.
class VaapiVideoEncoder : public VideoEncoder {
public:
    explicit VaapiVideoEncoder(std::unique_ptr<HardwareVideoEncoder> hw) : hw_(std::move(hw)) { }

    // Splits the device's Annex B headers into sps_ and pps_. This must succeed before sps() and
    // pps() return anything; the opener drops the encoder when it does not.
    bool parameterSets()
    {
        return parameterSetsFromAnnexB(hw_->headers().data(), hw_->headers().size(), sps_, pps_);
    }
    const std::vector<uint8_t> &sps() const override { return sps_; }
    const std::vector<uint8_t> &pps() const override { return pps_; }
    int reorderDelay() const override { return hw_->reorderDelay(); }
    // Uploading costs little, and the device counts frames for its key frames.
    bool wantsEverySlot() const override { return true; }
    bool isHardware() const override { return true; }

    bool encode(const uint8_t *y, const uint8_t *uv, int stride, int64_t pts,
                std::vector<VideoPacketView> &out, std::string &error) override
    {
        // Clearing here ends the life of the previous call's views.
        packets_.clear();
        bool ok = hw_->encode(y, stride, uv, stride, pts, packets_, error);
        views(out);
        return ok;
    }

    bool flush(std::vector<VideoPacketView> &out, std::string &error) override
    {
        packets_.clear();
        bool ok = true;
        // The device is flushed only once. Later calls give an empty out, which ends the caller's
        // drain loop.
        if (!flushed_) {
            flushed_ = true;
            ok = hw_->flush(packets_, error);
        }
        views(out);
        return ok;
    }

private:
    void views(std::vector<VideoPacketView> &out) const
    {
        out.clear();
        for (const EncodedPacket &p : packets_)
            out.push_back({p.data.data(), p.data.size(), p.pts, p.dts, p.key});
    }

    std::unique_ptr<HardwareVideoEncoder> hw_;
    std::vector<uint8_t> sps_, pps_;
    std::vector<EncodedPacket> packets_;
    bool flushed_ = false;
};

} // namespace

// Null with error filled when x264 refuses the preset, options or size.
std::unique_ptr<VideoEncoder> openX264VideoEncoder(const VideoEncoderRequest &request, std::string &error)
{
    auto enc = std::make_unique<X264VideoEncoder>();
    if (!enc->open(request, error))
        return nullptr;
    return enc;
}

// error is local. Each failure (no codec module, no device, no parameter sets) is logged as a
// warning and returns null, leaving the caller to use the software encoder.
std::unique_ptr<VideoEncoder> openVaapiVideoEncoder(const VideoEncoderRequest &r)
{
    std::string error;
    const CodecModuleApi *codecs = codecModule(error);
    HardwareVideoSettings hs;
    hs.width = r.width;
    hs.height = r.height;
    hs.rateNum = r.rateNum;
    hs.rateDen = r.rateDen;
    hs.keyint = r.settings.keyint;
    hs.qp = r.settings.hardwareQp;
    std::unique_ptr<HardwareVideoEncoder> hw;
    // createVaapi is called only when the module loaded; otherwise error holds the module's
    // reason.
    if (codecs)
        hw.reset(codecs->createVaapi(&hs, &error));
    std::unique_ptr<VaapiVideoEncoder> enc;
    if (hw) {
        enc = std::make_unique<VaapiVideoEncoder>(std::move(hw));
        if (!enc->parameterSets()) {
            error = "the hardware encoder gave no parameter sets";
            enc.reset();
        }
    }
    if (!enc) {
        logWarning("hardware encoding unavailable (%s); using the software encoder", error.c_str());
        return nullptr;
    }
    logInfo("video: %dx%d at %g fps, VAAPI H.264 qp %d", r.width, r.height, r.fps, r.settings.hardwareQp);
    return enc;
}

} // namespace scnlib
