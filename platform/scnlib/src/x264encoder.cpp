#include "x264encoder.h"

#include "log.h"

#include <cstring>

#include <x264.h>

namespace scnlib {

namespace {

void x264Log(void *, int level, const char *fmt, va_list ap)
{
    if (level <= X264_LOG_WARNING)
        logLibraryMessage(level == X264_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, "x264", fmt, ap);
}

// Copies the encoded NAL units (contiguous in x264's buffer) into pkt, with
// extra bytes in front when given.
bool fillPacket(const std::vector<uint8_t> &front, const x264_nal_t *nal, int size, const x264_picture_t &out,
                AVPacket *pkt)
{
    if (av_new_packet(pkt, int(front.size()) + size) < 0)
        return false;
    if (!front.empty())
        std::memcpy(pkt->data, front.data(), front.size());
    std::memcpy(pkt->data + front.size(), nal[0].p_payload, size_t(size));
    pkt->pts = out.i_pts;
    pkt->dts = out.i_dts;
    if (out.b_keyframe)
        pkt->flags |= AV_PKT_FLAG_KEY;
    return true;
}

} // namespace

X264Encoder::~X264Encoder()
{
    if (enc_)
        x264_encoder_close(enc_);
}

bool X264Encoder::open(const X264Config &c, std::string &error)
{
    x264_param_t p;
    if (x264_param_default_preset(&p, c.preset, nullptr) < 0) {
        error = std::string("x264 does not know the preset ") + c.preset;
        return false;
    }
    p.pf_log = x264Log;
    p.i_log_level = X264_LOG_WARNING;
    p.i_width = c.width;
    p.i_height = c.height;
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = uint32_t(c.rate.num);
    p.i_fps_den = uint32_t(c.rate.den);
    p.i_timebase_num = uint32_t(c.rate.den);
    p.i_timebase_den = uint32_t(c.rate.num);
    // Every frame has its slot on the frame clock: constant rate, so the rate
    // control needs no time stamps (and the lookahead one frame less).
    p.b_vfr_input = 0;
    p.i_keyint_max = c.keyint;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = float(c.crf);
    // The colour conversion uses BT.601 limited-range coefficients.
    p.vui.i_colmatrix = 6;
    p.vui.b_fullrange = 0;
    // Frame threads, when more than one: on two cores they cost less than
    // slices (fewer wake-ups per frame). Their lookahead runs on the encoding
    // threads instead of a thread of its own with a second frame buffer.
    p.i_threads = c.threads;
    p.b_sliced_threads = 0;
    p.i_sync_lookahead = 0;
    p.b_repeat_headers = !c.globalHeader;
    p.b_annexb = 1;
    enc_ = x264_encoder_open(&p);
    if (!enc_) {
        error = "x264 did not accept the encoder settings";
        return false;
    }
    x264_encoder_parameters(enc_, &p);
    reorderDelay_ = p.i_bframe ? (p.i_bframe_pyramid ? 2 : 1) : 0;

    x264_nal_t *nal = nullptr;
    int count = 0;
    if (x264_encoder_headers(enc_, &nal, &count) < 0) {
        error = "x264 did not give its stream headers";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t *b = nal[i].p_payload;
        if (nal[i].i_type == NAL_SEI) {
            // The text "x264 - core N - ... options: ..." sits inside the SEI.
            const char *text = static_cast<const char *>(memmem(b, size_t(nal[i].i_payload), "x264 - ", 7));
            if (text)
                options_.assign(text, strnlen(text, size_t(b + nal[i].i_payload - reinterpret_cast<const uint8_t *>(text))));
            if (c.globalHeader)
                sei_.assign(b, b + nal[i].i_payload);
        } else if (c.globalHeader) {
            extradata_.insert(extradata_.end(), b, b + nal[i].i_payload);
        }
    }
    return true;
}

bool X264Encoder::encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts, AVPacket *pkt,
                         bool *got)
{
    *got = false;
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.plane[0] = const_cast<uint8_t *>(y);
    in.img.i_stride[0] = yStride;
    in.img.plane[1] = const_cast<uint8_t *>(uv);
    in.img.i_stride[1] = uvStride;
    in.i_pts = pts;
    x264_nal_t *nal = nullptr;
    int count = 0;
    int size = x264_encoder_encode(enc_, &nal, &count, &in, &out);
    if (size < 0)
        return false;
    if (size == 0)
        return true;
    if (!fillPacket(sei_, nal, size, out, pkt))
        return false;
    sei_.clear();
    *got = true;
    return true;
}

bool X264Encoder::flush(AVPacket *pkt, bool *got)
{
    *got = false;
    while (x264_encoder_delayed_frames(enc_) > 0) {
        x264_picture_t out;
        x264_nal_t *nal = nullptr;
        int count = 0;
        int size = x264_encoder_encode(enc_, &nal, &count, nullptr, &out);
        if (size < 0)
            return false;
        if (size == 0)
            continue;
        if (!fillPacket(sei_, nal, size, out, pkt))
            return false;
        sei_.clear();
        *got = true;
        return true;
    }
    return true;
}

} // namespace scnlib
