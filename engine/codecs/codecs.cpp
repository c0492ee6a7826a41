// The engine's codec module: AAC and VAAPI H.264 through libavcodec. Loaded by
// the engine on demand (see src/codecmodule.h); nothing else links it.
#include "encode/codecmodule.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

namespace scnlib {

namespace {

// Set by setLog; while it is null, ffmpegLog drops every message, so libavcodec output reaches the
// engine only after the engine has handed over its logger.
CodecLogFunction engineLog = nullptr;

// Forwards only warnings and worse (lower libav levels are more severe). Errors and worse go out
// as level 2 and warnings as level 1. The format and argument list are passed on unformatted, for
// the engine's logger to expand.
void ffmpegLog(void *, int level, const char *fmt, va_list ap)
{
    if (engineLog && level <= AV_LOG_WARNING)
        engineLog(level <= AV_LOG_ERROR ? 2 : 1, "ffmpeg", fmt, ap);
}

void setLog(CodecLogFunction log)
{
    engineLog = log;
    // The callback is process-wide in libavutil, so it receives messages from every libav user in
    // this process, not just these encoders.
    av_log_set_callback(ffmpegLog);
}

std::string averr(int code)
{
    // Zero-filled so the buffer always holds a terminated string when it is returned.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Moves every packet the encoder has ready into out.
bool drain(AVCodecContext *enc, AVPacket *pkt, std::vector<EncodedPacket> &out, std::string &error)
{
    int r;
    // Each call that returns 0 yields one ready packet. It is copied into out and then
    // unreferenced, so the same AVPacket can be reused for the next one.
    while ((r = avcodec_receive_packet(enc, pkt)) >= 0) {
        EncodedPacket p;
        p.data.assign(pkt->data, pkt->data + pkt->size);
        p.pts = pkt->pts;
        p.dts = pkt->dts;
        p.key = pkt->flags & AV_PKT_FLAG_KEY;
        out.push_back(std::move(p));
        av_packet_unref(pkt);
    }
    // EAGAIN means the encoder wants more input, and EOF means a flush has finished; both end the
    // drain normally. Packets collected before any other error stay in out.
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        error = "encoding failed: " + averr(r);
        return false;
    }
    return true;
}

// Both encoders own a codec context and a packet; they differ in what they feed.
class ContextOwner {
protected:
    AVCodecContext *ctx = nullptr;
    // Allocated by the member initialisers before open() runs; a null result is caught only by the
    // checks in each encoder's open().
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Protected and non-virtual: only the encoder's own destructor destroys this part. Each free
    // call takes the pointer's address and leaves it null.
    ~ContextOwner()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    bool send(AVFrame *f, std::vector<EncodedPacket> &out, std::string &error)
    {
        int r = avcodec_send_frame(ctx, f);
        // A null frame is the flush signal. An EOF answer to it means the encoder was already
        // flushed, and that is tolerated, so repeated flushes still drain and succeed.
        if (r < 0 && !(f == nullptr && r == AVERROR_EOF)) {
            error = "encoding failed: " + averr(r);
            return false;
        }
        return drain(ctx, pkt, out, error);
    }
};

class FfmpegAac final : public AacEncoder, ContextOwner {
public:
    bool open(int rate, int channels, int bitRate, std::string &error)
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec || !pkt || !frame) {
            error = codec ? "out of memory" : "the AAC encoder is missing";
            return false;
        }
        ctx = avcodec_alloc_context3(codec);
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->bit_rate = bitRate;
        ctx->time_base = AVRational{1, rate};
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the config goes into the container
        int r = avcodec_open2(ctx, codec, nullptr);
        if (r < 0) {
            error = "cannot open the AAC encoder: " + averr(r);
            return false;
        }
        // The extradata exists only because of the global-header flag. It is copied here so
        // config() no longer depends on the context.
        config_.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        frame->format = AV_SAMPLE_FMT_FLTP;
        // The frame buffer is allocated once, at the encoder's full frame_size of planar floats
        // per channel; encode() refills it each call.
        frame->nb_samples = ctx->frame_size;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            error = "out of memory for audio frames";
            return false;
        }
        return true;
    }
    const std::vector<uint8_t> &config() const override { return config_; }
    int frameSamples() const override { return ctx->frame_size; }
    int delaySamples() const override { return ctx->initial_padding; }
    bool encode(const float *left, const float *right, int frames, int64_t pts,
                std::vector<EncodedPacket> &out, std::string &error) override
    {
        // Shorter final frames are allowed, but longer ones would overrun the buffer.
        // make_writable gives the frame its own buffer if the encoder still references the
        // previous one.
        if (frames > ctx->frame_size || av_frame_make_writable(frame) < 0) {
            error = "bad audio frame";
            return false;
        }
        std::memcpy(frame->data[0], left, sizeof(float) * size_t(frames));
        // With no right channel, the left samples fill the second plane as well.
        std::memcpy(frame->data[1], right ? right : left, sizeof(float) * size_t(frames));
        frame->nb_samples = frames;
        frame->pts = pts;
        bool ok = send(frame, out, error);
        // Restored after a short frame, so the frame keeps describing a full-size buffer for the
        // next make_writable.
        frame->nb_samples = ctx->frame_size;
        return ok;
    }
    bool flush(std::vector<EncodedPacket> &out, std::string &error) override
    {
        return send(nullptr, out, error);
    }

private:
    std::vector<uint8_t> config_;
};

class Vaapi final : public HardwareVideoEncoder, ContextOwner {
public:
    ~Vaapi() override
    {
        av_frame_free(&upload);
        av_buffer_unref(&device);
    }
    bool open(const HardwareVideoSettings &s, std::string &error)
    {
        // If the encoder is absent, r is set to ENCODER_NOT_FOUND, so the single error path below
        // reports that case too.
        const AVCodec *codec = avcodec_find_encoder_by_name("h264_vaapi");
        int r = codec ? av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0)
                      : AVERROR_ENCODER_NOT_FOUND;
        if (r < 0) {
            error = "no VAAPI device (" + averr(r) + ")";
            return false;
        }
        AVBufferRef *frames = av_hwframe_ctx_alloc(device);
        // The frames context is filled in before it is initialised. It describes VAAPI surfaces
        // backed by NV12, which matches the two planes encode() supplies, and it pre-allocates a
        // pool of 8.
        auto *fc = reinterpret_cast<AVHWFramesContext *>(frames->data);
        fc->format = AV_PIX_FMT_VAAPI;
        fc->sw_format = AV_PIX_FMT_NV12;
        fc->width = s.width;
        fc->height = s.height;
        fc->initial_pool_size = 8;
        r = av_hwframe_ctx_init(frames);
        if (r >= 0) {
            ctx = avcodec_alloc_context3(codec);
            ctx->width = s.width;
            ctx->height = s.height;
            ctx->pix_fmt = AV_PIX_FMT_VAAPI;
            // The time base is the inverse of the frame rate, so pts n means frame n. For example,
            // 30000/1001 fps gives a tick of 1001/30000 s.
            ctx->time_base = AVRational{s.rateDen, s.rateNum};
            ctx->framerate = AVRational{s.rateNum, s.rateDen};
            ctx->gop_size = s.keyint;
            // The codec takes its own reference; the local one is released below whether or not
            // the open succeeded.
            ctx->hw_frames_ctx = av_buffer_ref(frames);
            ctx->global_quality = s.qp;
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            r = avcodec_open2(ctx, codec, nullptr);
        }
        av_buffer_unref(&frames);
        upload = av_frame_alloc();
        // One check covers the failed frames init, a failed codec open, and every failed frame or
        // packet allocation.
        if (r < 0 || !upload || !pkt || !frame) {
            error = "the VAAPI encoder did not open (" + averr(r) + ")";
            return false;
        }
        headers_.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
        // With B-frames, output order trails input by one frame; reorderDelay() reports this so
        // the caller can shift timestamps.
        reorderDelay_ = ctx->max_b_frames > 0 ? 1 : 0;
        // frame never gets buffers of its own; encode() points its planes at the caller's memory
        // on each call.
        frame->format = AV_PIX_FMT_NV12;
        frame->width = s.width;
        frame->height = s.height;
        return true;
    }
    const std::vector<uint8_t> &headers() const override { return headers_; }
    int reorderDelay() const override { return reorderDelay_; }
    bool encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts,
                std::vector<EncodedPacket> &out, std::string &error) override
    {
        // A surface of the encoder's pool per frame: the encoder may still hold
        // the previous ones.
        av_frame_unref(upload);
        // The caller's planes are wrapped, not copied. The const is cast away only to fit AVFrame;
        // the transfer below only reads them.
        frame->data[0] = const_cast<uint8_t *>(y);
        frame->data[1] = const_cast<uint8_t *>(uv);
        frame->linesize[0] = yStride;
        frame->linesize[1] = uvStride;
        int r = av_hwframe_get_buffer(ctx->hw_frames_ctx, upload, 0);
        if (r >= 0)
            r = av_hwframe_transfer_data(upload, frame, 0);
        if (r < 0) {
            error = "cannot upload the frame: " + averr(r);
            return false;
        }
        upload->pts = pts;
        return send(upload, out, error);
    }
    bool flush(std::vector<EncodedPacket> &out, std::string &error) override
    {
        return send(nullptr, out, error);
    }

private:
    AVBufferRef *device = nullptr;
    AVFrame *upload = nullptr;
    std::vector<uint8_t> headers_;
    int reorderDelay_ = 0;
};

// Builds the encoder and passes the error string as open()'s last argument. On failure it deletes
// the encoder and copies the message into *error when one is given.
template <class T, class... Args>
T *openOrNull(std::string *error, Args &&...args)
{
    auto *e = new T;
    std::string err;
    if (e->open(std::forward<Args>(args)..., err))
        return e;
    delete e;
    if (error)
        *error = err;
    return nullptr;
}

AacEncoder *createAac(int rate, int channels, int bitRate, std::string *error)
{
    return openOrNull<FfmpegAac>(error, rate, channels, bitRate);
}

HardwareVideoEncoder *createVaapi(const HardwareVideoSettings *s, std::string *error)
{
    return openOrNull<Vaapi>(error, *s);
}

// The table the engine receives: kCodecModuleVersion followed by the logging and factory
// functions.
const CodecModuleApi kApi = {kCodecModuleVersion, setLog, createAac, createVaapi};

} // namespace

} // namespace scnlib

// C linkage and default visibility export this under an unmangled name for lookup after loading.
// It returns the address of a static table.
extern "C" __attribute__((visibility("default"))) const scnlib::CodecModuleApi *scnlib_codec_module()
{
    return &scnlib::kApi;
}
