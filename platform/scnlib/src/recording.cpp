#include "recording.h"

#include "log.h"
#include "xcapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}
#include <libyuv.h>

namespace scnlib {

using Clock = std::chrono::steady_clock;

namespace {

std::string averr(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

int cpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

constexpr int kQueueFrames = 3;          // captured frames waiting for the encoder
constexpr int kAudioFrame = 1024;        // AAC frame
constexpr int64_t kAudioLagMs = 150;     // the mix runs this far behind the clock
constexpr size_t kAudioMaxBacklog = AudioHub::kRate * 2 / 5; // 400 ms: drift, trim
constexpr size_t kAudioKeepBacklog = AudioHub::kRate * 3 / 20; // 150 ms
constexpr int kClickSamples = AudioHub::kRate * 3 / 100;       // 30 ms

// FFmpeg's own messages go to the engine's log, warnings and worse only.
void ffmpegLog(void *, int level, const char *fmt, va_list ap)
{
    if (level > AV_LOG_WARNING)
        return;
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    size_t n = std::strlen(buf);
    while (n && buf[n - 1] == '\n')
        buf[--n] = 0;
    logLine(level <= AV_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, std::string("ffmpeg: ") + buf);
}

} // namespace

void installFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLog); });
}

VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps)
{
    VideoEncoderSettings s;
    // Above 1080p30 worth of pixels per second, the cheaper preset keeps up on two cores.
    double pixelRate = double(width) * height * fps;
    s.preset = pixelRate > 1920.0 * 1080 * 30 * 1.2 ? "superfast" : "veryfast";
    s.crf = quality <= 13 ? 18 : quality >= 33 ? 28 : 23;
    s.keyint = std::max(1, int(std::lround(fps * 2)));
    s.threads = std::min(cpuCount(), 8);
    return s;
}

const char *containerForExtension(const std::string &ext)
{
    if (ext == ".mp4")
        return "mp4";
    if (ext == ".avi")
        return "avi";
    if (ext == ".flv")
        return "flv";
    return nullptr;
}

struct Recording::Impl {
    RecordingConfig cfg;
    std::unique_ptr<X11Screen> screen;

    AVFormatContext *oc = nullptr;
    AVCodecContext *venc = nullptr, *aenc = nullptr;
    AVStream *vst = nullptr, *ast = nullptr;
    AVBufferRef *hwDevice = nullptr;
    bool hardware = false;
    std::mutex muxMutex;
    std::atomic<bool> failed{false};

    // frame clock and pause
    mutable std::mutex clockMutex;
    std::condition_variable clockCv;
    Clock::time_point t0;
    Clock::duration pausedTotal{0};
    bool isPaused = false;
    Clock::time_point pauseStart;
    bool stopping = false;
    int64_t stopMs = -1;

    // video pipeline
    struct Slot {
        AVFrame *frame;
        std::atomic<int> users{0};
    };
    std::vector<std::unique_ptr<Slot>> pool;
    struct Item {
        Slot *slot;
        int64_t pts;
    };
    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<Item> queue;
    bool captureDone = false;
    int64_t framesSent = 0;
    std::atomic<int64_t> framesRepeated{0}; // late frames that repeat the previous picture
    AVFrame *hwFrame = nullptr;

    // audio
    AVFrame *aframe = nullptr;
    int64_t audioSamples = 0;
    std::atomic<int> pendingClicks{0};
    std::vector<float> clickWave;
    std::vector<std::pair<int, int>> activeClicks; // position in clickWave
    std::vector<float> mixBuf, takeBuf;

    std::thread captureThread, videoThread, audioThread;
    PointerOverlay overlay;
    PointerState pointer;

    ~Impl() { release(); }

    void release()
    {
        av_frame_free(&hwFrame);
        for (auto &s : pool)
            av_frame_free(&s->frame);
        pool.clear();
        av_frame_free(&aframe);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (oc) {
            if (oc->pb)
                avio_closep(&oc->pb);
            avformat_free_context(oc);
            oc = nullptr;
        }
        av_buffer_unref(&hwDevice);
    }

    int64_t elapsedUsLocked(Clock::time_point now) const
    {
        Clock::time_point end = isPaused ? pauseStart : now;
        return std::chrono::duration_cast<std::chrono::microseconds>(end - t0 - pausedTotal).count();
    }

    bool openVideo(std::string &error)
    {
        const Rect &a = cfg.area;
        AVRational rate = av_d2q(cfg.fps, 100000);
        VideoEncoderSettings es = videoEncoderSettings(cfg.quality, a.w, a.h, cfg.fps);
        if (cfg.gpu && openVaapi(rate, es))
            hardware = true;
        if (!hardware) {
            const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
            if (!codec) {
                error = "the H.264 encoder libx264 is missing";
                return false;
            }
            venc = avcodec_alloc_context3(codec);
            venc->width = a.w;
            venc->height = a.h;
            // NV12 is x264's own layout: its input copy is a plain memcpy.
            venc->pix_fmt = AV_PIX_FMT_NV12;
            venc->time_base = av_inv_q(rate);
            venc->framerate = rate;
            venc->gop_size = es.keyint;
            venc->thread_count = es.threads;
            // libyuv converts with BT.601 limited-range coefficients.
            venc->colorspace = AVCOL_SPC_SMPTE170M;
            venc->color_range = AVCOL_RANGE_MPEG;
            av_opt_set(venc->priv_data, "preset", es.preset, 0);
            av_opt_set_double(venc->priv_data, "crf", es.crf, 0);
            // Lookahead on the encoding threads: the same pictures, without a
            // second buffer of frames (about 40 MB at 1080p).
            av_opt_set(venc->priv_data, "x264-params", "sync-lookahead=0", 0);
            if (oc->oformat->flags & AVFMT_GLOBALHEADER)
                venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            int r = avcodec_open2(venc, codec, nullptr);
            if (r < 0) {
                error = "cannot open the H.264 encoder: " + averr(r);
                return false;
            }
            logInfo("video: %dx%d at %g fps, libx264 preset %s crf %d keyint %d threads %d", a.w, a.h, cfg.fps,
                    es.preset, es.crf, es.keyint, es.threads);
        }
        vst = avformat_new_stream(oc, nullptr);
        vst->time_base = venc->time_base;
        vst->avg_frame_rate = rate;
        avcodec_parameters_from_context(vst->codecpar, venc);
        // The pool: frames the capture thread converts into, each used until
        // the encoder has taken its copy.
        for (int i = 0; i < kQueueFrames + 3; ++i) {
            auto s = std::make_unique<Slot>();
            s->frame = av_frame_alloc();
            s->frame->format = AV_PIX_FMT_NV12;
            s->frame->width = a.w;
            s->frame->height = a.h;
            if (av_frame_get_buffer(s->frame, 64) < 0) {
                error = "out of memory for video frames";
                return false;
            }
            pool.push_back(std::move(s));
        }
        return true;
    }

    bool openVaapi(AVRational rate, const VideoEncoderSettings &es)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("h264_vaapi");
        int r = codec ? av_hwdevice_ctx_create(&hwDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0)
                      : AVERROR_ENCODER_NOT_FOUND;
        if (r < 0) {
            logWarning("hardware encoding unavailable (%s); using the software encoder", averr(r).c_str());
            return false;
        }
        AVBufferRef *frames = av_hwframe_ctx_alloc(hwDevice);
        auto *fc = reinterpret_cast<AVHWFramesContext *>(frames->data);
        fc->format = AV_PIX_FMT_VAAPI;
        fc->sw_format = AV_PIX_FMT_NV12;
        fc->width = cfg.area.w;
        fc->height = cfg.area.h;
        fc->initial_pool_size = 8;
        r = av_hwframe_ctx_init(frames);
        if (r >= 0) {
            venc = avcodec_alloc_context3(codec);
            venc->width = cfg.area.w;
            venc->height = cfg.area.h;
            venc->pix_fmt = AV_PIX_FMT_VAAPI;
            venc->time_base = av_inv_q(rate);
            venc->framerate = rate;
            venc->gop_size = es.keyint;
            venc->hw_frames_ctx = av_buffer_ref(frames);
            venc->global_quality = es.crf;
            if (oc->oformat->flags & AVFMT_GLOBALHEADER)
                venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            r = avcodec_open2(venc, codec, nullptr);
        }
        if (r >= 0)
            hwFrame = av_frame_alloc();
        av_buffer_unref(&frames);
        if (r < 0) {
            logWarning("hardware encoder did not open (%s); using the software encoder", averr(r).c_str());
            avcodec_free_context(&venc);
            av_frame_free(&hwFrame);
            av_buffer_unref(&hwDevice);
            return false;
        }
        logInfo("video: %dx%d at %g fps, VAAPI H.264 qp %d", cfg.area.w, cfg.area.h, cfg.fps, es.crf);
        return true;
    }

    bool openAudio(std::string &error)
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) {
            error = "the AAC encoder is missing";
            return false;
        }
        aenc = avcodec_alloc_context3(codec);
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = AudioHub::kRate;
        av_channel_layout_default(&aenc->ch_layout, AudioHub::kChannels);
        aenc->bit_rate = 160000;
        aenc->time_base = AVRational{1, AudioHub::kRate};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(aenc, codec, nullptr);
        if (r < 0) {
            error = "cannot open the AAC encoder: " + averr(r);
            return false;
        }
        ast = avformat_new_stream(oc, nullptr);
        ast->time_base = aenc->time_base;
        avcodec_parameters_from_context(ast->codecpar, aenc);
        aframe = av_frame_alloc();
        aframe->format = AV_SAMPLE_FMT_FLTP;
        aframe->nb_samples = kAudioFrame;
        aframe->sample_rate = AudioHub::kRate;
        av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
        if (av_frame_get_buffer(aframe, 0) < 0) {
            error = "out of memory for audio frames";
            return false;
        }
        mixBuf.assign(kAudioFrame * 2, 0.f);
        takeBuf.assign(kAudioFrame * 2, 0.f);
        clickWave.resize(kClickSamples);
        for (int i = 0; i < kClickSamples; ++i) {
            double t = double(i) / AudioHub::kRate;
            clickWave[i] = float(0.6 * std::exp(-t * 180) * std::sin(2 * M_PI * 2500 * t));
        }
        return true;
    }

    bool open(std::string &error)
    {
        int r = avformat_alloc_output_context2(&oc, nullptr, cfg.format.c_str(), cfg.path.c_str());
        if (r < 0 || !oc) {
            error = "cannot set up the " + cfg.format + " container: " + averr(r);
            return false;
        }
        if (!openVideo(error))
            return false;
        bool wantAudio = cfg.source[0] || cfg.source[1] || cfg.clickTrack;
        if (wantAudio && !openAudio(error))
            return false;
        r = avio_open(&oc->pb, cfg.path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            error = "cannot open " + cfg.path + ": " + averr(r);
            return false;
        }
        AVDictionary *opts = nullptr;
        if (cfg.format == "mp4") {
            // Fragments of half a second reach the disk as they are made, so a
            // recording cut off by a crash or a kill plays up to its last fragment.
            av_dict_set(&opts, "movflags", "empty_moov+default_base_moof", 0);
            av_dict_set(&opts, "frag_duration", "500000", 0);
        }
        oc->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        oc->max_interleave_delta = 1000000;
        r = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        if (r < 0) {
            error = "cannot write the file header: " + averr(r);
            return false;
        }
        return true;
    }

    void writePacket(AVPacket *pkt, AVCodecContext *enc, AVStream *st)
    {
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        std::lock_guard<std::mutex> l(muxMutex);
        int r = av_interleaved_write_frame(oc, pkt);
        if (r < 0 && !failed.exchange(true))
            logError("writing the recording failed: %s", averr(r).c_str());
    }

    void drainEncoder(AVCodecContext *enc, AVStream *st, AVPacket *pkt)
    {
        int r;
        while ((r = avcodec_receive_packet(enc, pkt)) >= 0)
            writePacket(pkt, enc, st);
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && !failed.exchange(true))
            logError("encoding failed: %s", averr(r).c_str());
    }

    // ---- capture thread ---------------------------------------------------

    Slot *freeSlot(Slot *last)
    {
        for (;;) {
            for (auto &s : pool)
                if (s.get() != last && s->users.load() == 0 && av_frame_is_writable(s->frame))
                    return s.get();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Returns false when the recording stops while waiting for room.
    bool push(Slot *slot, int64_t pts)
    {
        std::unique_lock<std::mutex> l(queueMutex);
        queueCv.wait(l, [&] { return queue.size() < size_t(kQueueFrames) || captureDone; });
        slot->users++;
        queue.push_back({slot, pts});
        queueCv.notify_all();
        return true;
    }

    void convert(Slot *slot)
    {
        const uint8_t *src = screen->pixels();
        int stride = screen->stride();
        AVFrame *f = slot->frame;
        libyuv::ARGBToNV12(src, stride, f->data[0], f->linesize[0], f->data[1], f->linesize[1], cfg.area.w,
                           cfg.area.h);
    }

    void captureLoop()
    {
        const double fps = cfg.fps;
        int64_t n = 0;
        Slot *last = nullptr;
        std::string error;
        bool grabFailed = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(clockMutex);
                if (stopping)
                    break;
                if (isPaused) {
                    clockCv.wait(l, [&] { return stopping || !isPaused; });
                    continue;
                }
                int64_t el = elapsedUsLocked(Clock::now());
                int64_t slotNow = int64_t(double(el) * fps / 1e6);
                if (slotNow < n) {
                    // Sleep until frame n is due (the clock moves on by pauses).
                    auto due = t0 + pausedTotal +
                               std::chrono::microseconds(int64_t(std::ceil(double(n) * 1e6 / fps)));
                    clockCv.wait_until(l, due, [&] { return stopping || isPaused; });
                    continue;
                }
                // Late: the frames missed repeat the last picture, so the
                // frame count and the duration stay right.
                l.unlock();
                while (last && n < slotNow) {
                    push(last, n++);
                    ++framesRepeated;
                }
                if (!last)
                    n = slotNow;
            }
            PointerOptions po = cfg.pointerOptions ? cfg.pointerOptions() : PointerOptions();
            bool wantPointer = po.cursor;
            if (!screen->grab(wantPointer, wantPointer, pointer, error)) {
                if (!grabFailed)
                    logError("screen capture failed: %s", error.c_str());
                grabFailed = true;
                if (!last) { // nothing to repeat yet: wait for the next slot
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                push(last, n++);
                ++framesRepeated;
                continue;
            }
            if (wantPointer) {
                int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    Clock::now().time_since_epoch()).count();
                int presses = overlay.update(pointer, nowMs, po);
                if (presses && po.clickSound)
                    pendingClicks += presses;
                overlay.draw(screen->pixels(), screen->stride(), cfg.area, pointer, nowMs, po);
            }
            Slot *slot = freeSlot(last);
            convert(slot);
            push(slot, n++);
            last = slot;
        }
        // Frames up to the moment of the stop.
        int64_t total = int64_t(double(stopMs) * fps / 1000.0);
        while (last && n < total) {
            push(last, n++);
            ++framesRepeated;
        }
        std::lock_guard<std::mutex> l(queueMutex);
        captureDone = true;
        queueCv.notify_all();
    }

    // ---- video thread -------------------------------------------------------

    void videoLoop()
    {
        AVPacket *pkt = av_packet_alloc();
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> l(queueMutex);
                queueCv.wait(l, [&] { return !queue.empty() || captureDone; });
                if (queue.empty())
                    break;
                item = queue.front();
                queue.pop_front();
                queueCv.notify_all();
            }
            AVFrame *f = item.slot->frame;
            f->pts = item.pts;
            int r;
            if (hardware) {
                // A surface of the encoder's pool per frame: the encoder may
                // still hold the previous ones.
                av_frame_unref(hwFrame);
                r = av_hwframe_get_buffer(venc->hw_frames_ctx, hwFrame, 0);
                if (r >= 0)
                    r = av_hwframe_transfer_data(hwFrame, f, 0);
                hwFrame->pts = item.pts;
                if (r >= 0)
                    r = avcodec_send_frame(venc, hwFrame);
            } else {
                r = avcodec_send_frame(venc, f);
            }
            item.slot->users--;
            if (r < 0 && !failed.exchange(true))
                logError("video encoding failed: %s", averr(r).c_str());
            ++framesSent;
            drainEncoder(venc, vst, pkt);
        }
        avcodec_send_frame(venc, nullptr);
        drainEncoder(venc, vst, pkt);
        av_packet_free(&pkt);
    }

    // ---- audio thread -------------------------------------------------------

    void mixFrame(int64_t frames)
    {
        std::fill(mixBuf.begin(), mixBuf.end(), 0.f);
        const std::shared_ptr<AudioHub> &hub = cfg.audio;
        for (int s = 0; s < 2; ++s) {
            if (!cfg.source[s] || !hub)
                continue;
            if (hub->available(s) > kAudioMaxBacklog)
                hub->trim(s, kAudioKeepBacklog);
            size_t got = hub->take(s, takeBuf.data(), size_t(frames));
            float vol = float(cfg.volume[s]) / 100.f;
            for (size_t i = 0; i < got * 2; ++i)
                mixBuf[i] += takeBuf[i] * vol;
        }
        for (int c = pendingClicks.exchange(0); c > 0; --c)
            activeClicks.push_back({0, 0});
        for (auto &ck : activeClicks) {
            for (int64_t i = 0; i < frames && ck.first < kClickSamples; ++i, ++ck.first) {
                mixBuf[i * 2] += clickWave[ck.first];
                mixBuf[i * 2 + 1] += clickWave[ck.first];
            }
        }
        activeClicks.erase(std::remove_if(activeClicks.begin(), activeClicks.end(),
                                          [](const std::pair<int, int> &c) { return c.first >= kClickSamples; }),
                           activeClicks.end());
    }

    void encodeAudioUpTo(int64_t targetSamples, AVPacket *pkt)
    {
        while (audioSamples < targetSamples) {
            int64_t frames = std::min<int64_t>(kAudioFrame, targetSamples - audioSamples);
            if (av_frame_make_writable(aframe) < 0)
                return;
            mixFrame(frames);
            auto *left = reinterpret_cast<float *>(aframe->data[0]);
            auto *right = reinterpret_cast<float *>(aframe->data[1]);
            for (int64_t i = 0; i < frames; ++i) {
                left[i] = std::clamp(mixBuf[i * 2], -1.f, 1.f);
                right[i] = std::clamp(mixBuf[i * 2 + 1], -1.f, 1.f);
            }
            aframe->nb_samples = int(frames);
            aframe->pts = audioSamples;
            audioSamples += frames;
            int r = avcodec_send_frame(aenc, aframe);
            aframe->nb_samples = kAudioFrame;
            if (r < 0) {
                if (!failed.exchange(true))
                    logError("audio encoding failed: %s", averr(r).c_str());
                return;
            }
            drainEncoder(aenc, ast, pkt);
            if (frames < kAudioFrame)
                break; // a short frame ends the stream
        }
    }

    void audioLoop()
    {
        AVPacket *pkt = av_packet_alloc();
        for (;;) {
            int64_t target;
            bool done;
            {
                std::unique_lock<std::mutex> l(clockMutex);
                clockCv.wait_for(l, std::chrono::milliseconds(20), [&] { return stopping; });
                done = stopping;
                int64_t ms = done ? stopMs : elapsedUsLocked(Clock::now()) / 1000 - kAudioLagMs;
                target = std::max<int64_t>(0, ms) * AudioHub::kRate / 1000;
            }
            if (!done)
                target -= target % kAudioFrame; // whole frames until the end
            encodeAudioUpTo(target, pkt);
            if (done)
                break;
        }
        avcodec_send_frame(aenc, nullptr);
        drainEncoder(aenc, ast, pkt);
        av_packet_free(&pkt);
    }
};

Recording::Recording(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Recording::~Recording()
{
    if (d && d->captureThread.joinable())
        finish();
}

std::unique_ptr<Recording> Recording::start(const RecordingConfig &config, std::unique_ptr<X11Screen> screen,
                                            std::string &error)
{
    installFfmpegLog();
    auto impl = std::make_unique<Impl>();
    impl->cfg = config;
    impl->screen = std::move(screen);
    if (!impl->screen->startCapture(config.area, error))
        return nullptr;
    if (!impl->open(error))
        return nullptr;
    Impl *p = impl.get();
    if (p->cfg.audio) {
        p->cfg.audio->clearFifos();
        p->cfg.audio->setTaking(true);
    }
    p->t0 = Clock::now();
    p->captureThread = std::thread([p] { p->captureLoop(); });
    p->videoThread = std::thread([p] { p->videoLoop(); });
    if (p->aenc)
        p->audioThread = std::thread([p] { p->audioLoop(); });
    logInfo("recording %s (%dx%d at %d,%d)%s", config.path.c_str(), config.area.w, config.area.h, config.area.x,
            config.area.y, p->aenc ? " with sound" : " without sound");
    return std::unique_ptr<Recording>(new Recording(std::move(impl)));
}

void Recording::pause()
{
    std::lock_guard<std::mutex> l(d->clockMutex);
    if (d->isPaused || d->stopping)
        return;
    d->isPaused = true;
    d->pauseStart = Clock::now();
    if (d->cfg.audio)
        d->cfg.audio->setTaking(false);
    d->clockCv.notify_all();
}

void Recording::resume()
{
    std::lock_guard<std::mutex> l(d->clockMutex);
    if (!d->isPaused)
        return;
    d->pausedTotal += Clock::now() - d->pauseStart;
    d->isPaused = false;
    if (d->cfg.audio) {
        d->cfg.audio->clearFifos();
        d->cfg.audio->setTaking(true);
    }
    d->clockCv.notify_all();
}

bool Recording::paused() const
{
    std::lock_guard<std::mutex> l(d->clockMutex);
    return d->isPaused;
}

int64_t Recording::recordedMs() const
{
    std::lock_guard<std::mutex> l(d->clockMutex);
    if (d->stopMs >= 0)
        return d->stopMs;
    return d->elapsedUsLocked(Clock::now()) / 1000;
}

bool Recording::usingHardware() const { return d->hardware; }

bool Recording::finish()
{
    {
        std::lock_guard<std::mutex> l(d->clockMutex);
        if (d->stopping && !d->captureThread.joinable())
            return !d->failed;
        d->stopMs = d->elapsedUsLocked(Clock::now()) / 1000;
        d->stopping = true;
        d->clockCv.notify_all();
    }
    if (d->cfg.audio)
        d->cfg.audio->setTaking(false);
    d->captureThread.join();
    d->videoThread.join();
    if (d->audioThread.joinable())
        d->audioThread.join();
    int r = av_write_trailer(d->oc);
    if (r < 0 && !d->failed.exchange(true))
        logError("cannot finish %s: %s", d->cfg.path.c_str(), averr(r).c_str());
    r = avio_closep(&d->oc->pb);
    if (r < 0 && !d->failed.exchange(true))
        logError("cannot close %s: %s", d->cfg.path.c_str(), averr(r).c_str());
    logInfo("recording finished: %s, %lld ms, %lld frames (%lld repeated)", d->cfg.path.c_str(),
            (long long)d->stopMs, (long long)d->framesSent, (long long)d->framesRepeated.load());
    return !d->failed;
}

} // namespace scnlib
