#include "encode/x264encoder.h"

#include "core/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <x264.h>

namespace scnlib {

namespace {

void x264Log(void *, int level, const char *fmt, va_list ap)
{
    if (level <= X264_LOG_WARNING) {
        logLibraryMessage(level == X264_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, "x264", fmt, ap);
    } else if (std::strstr(fmt, "SSIM")) {
        // Only asked for by the benchmark (SCNLIB_X264_SSIM).
        logLibraryMessage(LogLevel::Info, "x264", fmt, ap);
    }
}

// The NAL units of one call are contiguous in x264's buffer.
void fillPacket(const x264_nal_t *nal, int size, const x264_picture_t &out, X264Packet *pkt)
{
    pkt->data = nal[0].p_payload;
    pkt->size = size_t(size);
    pkt->pts = out.i_pts;
    pkt->dts = out.i_dts;
    pkt->key = out.b_keyframe;
}

x264_picture_t nv12Picture(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts)
{
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.plane[0] = const_cast<uint8_t *>(y);
    in.img.i_stride[0] = yStride;
    in.img.plane[1] = const_cast<uint8_t *>(uv);
    in.img.i_stride[1] = uvStride;
    in.i_pts = pts;
    return in;
}

} // namespace

bool applyTuning(x264_param_t &p, const std::string &tuning, std::string &error)
{
    size_t pos = 0;
    while (pos < tuning.size()) {
        size_t end = tuning.find(':', pos);
        if (end == std::string::npos)
            end = tuning.size();
        std::string item = tuning.substr(pos, end - pos);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (x264_param_parse(&p, name.c_str(), eq == std::string::npos ? nullptr : value.c_str()) != 0) {
            error = "x264 does not accept " + item;
            return false;
        }
        pos = end + 1;
    }
    return true;
}

X264Encoder::~X264Encoder()
{
    if (enc_)
        x264_encoder_close(enc_);
    if (dump_)
        std::fclose(dump_);
}

bool X264Encoder::open(const X264Config &c, std::string &error)
{
    x264_param_t p;
    if (x264_param_default_preset(&p, c.preset, nullptr) < 0) {
        error = std::string("x264 does not know the preset ") + c.preset;
        return false;
    }
    if (!applyTuning(p, c.tuning, error))
        return false;
    p.pf_log = x264Log;
    p.i_log_level = X264_LOG_WARNING;
    // The benchmark's measure of quality: x264's SSIM of the pictures it
    // coded against those it was given, logged when the encoder closes.
    if (const char *ssim = std::getenv("SCNLIB_X264_SSIM"); ssim && std::strcmp(ssim, "1") == 0) {
        p.analyse.b_ssim = 1;
        p.i_log_level = X264_LOG_INFO;
    }
    // The benchmark's way to give another encoder the very pictures this one
    // coded: raw NV12 at the constant frame rate, a left-out frame of an
    // unchanged screen written as the picture before it again.
    if (const char *dump = std::getenv("SCNLIB_X264_DUMP"); dump && *dump) {
        dump_ = std::fopen(dump, "wb");
        if (!dump_) {
            error = std::string("cannot write ") + dump;
            return false;
        }
    }
    width_ = c.width;
    height_ = c.height;
    p.i_width = c.width;
    p.i_height = c.height;
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = uint32_t(c.rateNum);
    p.i_fps_den = uint32_t(c.rateDen);
    p.i_timebase_num = uint32_t(c.rateDen);
    p.i_timebase_den = uint32_t(c.rateNum);
    // Every frame has its slot on the frame clock: constant rate, so the rate
    // control needs no time stamps (and the lookahead one frame less).
    p.b_vfr_input = 0;
    p.i_keyint_max = c.keyint;
    keyint_ = c.keyint;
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
    // Parameter sets in front of every key frame: AVI needs them in the
    // stream; MP4 and FLV take them from sps()/pps().
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    enc_ = x264_encoder_open(&p);
    if (!enc_) {
        error = "x264 did not accept the encoder settings";
        return false;
    }
    x264_encoder_parameters(enc_, &p);
    threads_ = p.i_threads;
    reorderDelay_ = p.i_bframe ? (p.i_bframe_pyramid ? 2 : 1) : 0;

    x264_nal_t *nal = nullptr;
    int count = 0;
    if (x264_encoder_headers(enc_, &nal, &count) < 0) {
        error = "x264 did not give its stream headers";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t *b = nal[i].p_payload;
        int n = nal[i].i_payload;
        // Start codes off: 00 00 00 01 (x264 uses the long form for headers).
        int skip = n > 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1 ? 4 : 3;
        if (nal[i].i_type == NAL_SEI) {
            versionSei_.assign(b, b + n);
            // The text "x264 - core N - ... options: ..." sits inside the SEI.
            const char *text = static_cast<const char *>(memmem(b, size_t(n), "x264 - ", 7));
            if (text)
                options_.assign(text, strnlen(text, size_t(b + n - reinterpret_cast<const uint8_t *>(text))));
        } else if (nal[i].i_type == NAL_SPS) {
            sps_.assign(b + skip, b + n);
        } else if (nal[i].i_type == NAL_PPS) {
            pps_.assign(b + skip, b + n);
        }
    }
    if (sps_.empty() || pps_.empty()) {
        error = "x264 gave no parameter sets";
        return false;
    }
    return true;
}

bool X264Encoder::encode(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts,
                         X264Packet *pkt, bool *got)
{
    *got = false;
    x264_picture_t in = nv12Picture(y, yStride, uv, uvStride, pts), out;
    if (dump_)
        dumpPicture(y, yStride, uv, uvStride, pts);
    // Frames of an unchanged screen are left out, so x264's count of frames
    // runs behind the time: a key frame is also due by time. Its time is
    // noted as it is asked for: with frame threads its packet comes out a
    // call or more later, and the pictures in between asked again (a second
    // key frame straight after the first, every 10 s at 1080p60).
    if (keyNext_ || (lastKeyPts_ >= 0 && pts - lastKeyPts_ >= keyint_)) {
        in.i_type = X264_TYPE_IDR;
        lastKeyPts_ = pts;
    }
    keyNext_ = false;
    x264_nal_t *nal = nullptr;
    int count = 0;
    int size = x264_encoder_encode(enc_, &nal, &count, &in, &out);
    if (size < 0)
        return false;
    if (size == 0 || out.i_pts < 0) // nothing, or a warm-up frame
        return true;
    fillPacket(nal, size, out, pkt);
    if (seiOwed_) {
        seiOwed_ = false;
        // The first real frame of a warmed-up encoder: the SEI naming the
        // encoder and its settings goes in front, as x264 would have put it.
        firstPacket_.assign(versionSei_.begin(), versionSei_.end());
        firstPacket_.insert(firstPacket_.end(), pkt->data, pkt->data + pkt->size);
        pkt->data = firstPacket_.data();
        pkt->size = firstPacket_.size();
    }
    if (pkt->key)
        lastKeyPts_ = std::max(lastKeyPts_, pkt->pts);
    *got = true;
    return true;
}

bool X264Encoder::warmUp(const uint8_t *y, const uint8_t *uv, int stride)
{
    // x264 makes its frame buffers as the first frames need them (three with
    // one reference frame: the picture given, the reconstruction and the
    // reference) and the kernel gives their pages at first touch. On a
    // virtual machine a first touch cost 17-35 us a page: 4400 pages at each
    // of the first two 1080p frames, 150-300 ms of the encoder's time, which
    // on a busy core left the first 1.4 s of a recording with two pictures.
    // Paid here, before the recording's clock starts, with a flat picture
    // (cheap to code) at negative time stamps, whose packets are dropped.
    // x264 asks for transparent huge pages on its frame buffers, and they are
    // left to it: at 1080p30 on a still screen (10 s, two idle cores) small
    // pages took 14,900 faults and 0.046 core-s/s, huge pages 6,600 faults
    // and 0.037, the start 0.1 s sooner, for 4 MB more resident memory
    // (61.5 against 65.5 MB; 64.3 against 65.6 on moving blocks).
    // Frame threads each hold a frame of their own.
    const int frames = 2 + threads_;
    for (int i = 0; i < frames; ++i) {
        x264_picture_t in = nv12Picture(y, stride, uv, stride, i - frames), out;
        x264_nal_t *nal = nullptr;
        int count = 0;
        if (x264_encoder_encode(enc_, &nal, &count, &in, &out) < 0)
            return false;
    }
    keyNext_ = true;
    seiOwed_ = !versionSei_.empty();
    return true;
}

bool X264Encoder::reconfigure(const X264Effort &e)
{
    x264_param_t p;
    x264_encoder_parameters(enc_, &p);
    p.analyse.i_subpel_refine = e.subme;
    p.analyse.i_me_method = e.me;
    p.analyse.i_me_range = e.meRange;
    p.analyse.intra = e.intra;
    p.analyse.inter = e.inter;
    p.analyse.b_transform_8x8 = e.dct8x8;
    p.analyse.i_trellis = e.trellis;
    p.b_deblocking_filter = e.deblock;
    p.i_deblocking_filter_alphac0 = p.i_deblocking_filter_beta = e.deblockStrength;
    p.analyse.f_psy_rd = float(e.psyRd);
    p.analyse.f_psy_trellis = float(e.psyTrellis);
    p.rc.f_rf_constant = float(e.crf);
    return x264_encoder_reconfig(enc_, &p) == 0;
}

X264Effort X264Encoder::effort() const
{
    x264_param_t p;
    x264_encoder_parameters(enc_, &p);
    X264Effort e;
    e.subme = p.analyse.i_subpel_refine;
    e.me = p.analyse.i_me_method;
    e.meRange = p.analyse.i_me_range;
    e.intra = p.analyse.intra;
    e.inter = p.analyse.inter;
    e.dct8x8 = p.analyse.b_transform_8x8;
    e.trellis = p.analyse.i_trellis;
    e.deblock = p.b_deblocking_filter;
    e.deblockStrength = p.i_deblocking_filter_alphac0;
    e.psyRd = p.analyse.f_psy_rd;
    e.psyTrellis = p.analyse.f_psy_trellis;
    e.crf = p.rc.f_rf_constant;
    return e;
}

void X264Encoder::dumpPicture(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, int64_t pts)
{
    for (int64_t p = dumpedPts_ + 1; dumpedPts_ >= 0 && p < pts; ++p)
        std::fwrite(dumped_.data(), 1, dumped_.size(), dump_);
    const size_t w = size_t(width_);
    dumped_.resize(w * size_t(height_) * 3 / 2);
    uint8_t *to = dumped_.data();
    for (int row = 0; row < height_; ++row, to += w)
        std::memcpy(to, y + size_t(row) * size_t(yStride), w);
    for (int row = 0; row < height_ / 2; ++row, to += w)
        std::memcpy(to, uv + size_t(row) * size_t(uvStride), w);
    std::fwrite(dumped_.data(), 1, dumped_.size(), dump_);
    dumpedPts_ = pts;
}

bool X264Encoder::flush(X264Packet *pkt, bool *got)
{
    *got = false;
    while (x264_encoder_delayed_frames(enc_) > 0) {
        x264_picture_t out;
        x264_nal_t *nal = nullptr;
        int count = 0;
        int size = x264_encoder_encode(enc_, &nal, &count, nullptr, &out);
        if (size < 0)
            return false;
        if (size == 0 || out.i_pts < 0)
            continue;
        fillPacket(nal, size, out, pkt);
        *got = true;
        return true;
    }
    return true;
}

} // namespace scnlib
