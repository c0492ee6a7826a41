/*
 * Records a screen area into a container file with FFmpeg, using H.264 from VAAPI or x264 and
 * optionally an AAC mix of two audio sources and click sounds. Recording::start opens the capture,
 * the encoders and the muxer, then starts up to three threads sharing one Impl. The capture thread
 * paces frames by a steady clock minus pauses, converts each grab to NV12 in a small pool of
 * pictures and queues them. The video thread encodes them, and the audio thread mixes sound up to
 * a lagging target. pause, resume and finish steer them through clockMutex and clockCv; the first
 * failure of any thread is kept in an atomic flag.
 */
#include "recording.h"

#include "log.h"
#include "x264encoder.h"
#include "xcapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sched.h>
#include <sys/prctl.h>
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

// Turns an FFmpeg error code into text for log messages and error strings.
std::string averr(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Counts the CPUs in this process's affinity mask, so a process restricted to some cores counts
// only those; falls back to hardware_concurrency, and never returns less than 1, since that call
// may return 0.
int cpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Captured frames waiting for the encoder, and the pictures they live in: one
// being encoded, two queued, one being filled (w*h*3/2 bytes each). Two in the
// queue ride out x264's uneven calls (its lookahead works in bursts: up to
// about two frame periods at 1080p30 in one thread).
constexpr int kQueueFrames = 2;
constexpr int kPoolFrames = 4;
// 1920*1080*30*1.2 is about 74.6 million pixels per second: 1080p30 (62.2 million) stays under it,
// while 1080p60 (124.4 million) and 1440p30 (110.6 million) go over.
constexpr double kOneThreadPixelRate = 1920.0 * 1080 * 30 * 1.2;
constexpr int kAudioFrame = 1024;        // AAC frame
constexpr int64_t kAudioLagMs = 150;     // the mix runs this far behind the clock
// Counted in samples per channel; when a source has more than this waiting, mixFrame trims it to
// kAudioKeepBacklog.
constexpr size_t kAudioMaxBacklog = AudioHub::kRate * 2 / 5; // 400 ms: drift, trim
constexpr size_t kAudioKeepBacklog = AudioHub::kRate * 3 / 20; // 150 ms
constexpr int kClickSamples = AudioHub::kRate * 3 / 100;       // 30 ms

// FFmpeg's own messages go to the engine's log, warnings and worse only.
void ffmpegLog(void *, int level, const char *fmt, va_list ap)
{
    // FFmpeg levels grow less severe as the number rises, so panic, fatal and error map to Error
    // and warning to Warning; info, verbose and debug messages are dropped.
    if (level <= AV_LOG_WARNING)
        logLibraryMessage(level <= AV_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, "ffmpeg", fmt, ap);
}

} // namespace

// The callback is process-wide, so it is installed once however many recordings start.
void installFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLog); });
}

// Example: 1920x1080 at 30 fps is below the limit, giving veryfast with 1 thread; at 60 fps it
// becomes superfast with min(CPUs, 8) threads. Quality up to 13 gives crf 18, 33 and above gives
// 28, anything else 23.
VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps)
{
    VideoEncoderSettings s;
    // Above 1080p30 worth of pixels per second, the cheaper preset keeps up on two cores.
    double pixelRate = double(width) * height * fps;
    s.preset = pixelRate > kOneThreadPixelRate ? "superfast" : "veryfast";
    s.crf = quality <= 13 ? 18 : quality >= 33 ? 28 : 23;
    // A key frame every two seconds: 30 fps gives 60, 0.2 fps gives 1, never less.
    s.keyint = std::max(1, int(std::lround(fps * 2)));
    // One encoding thread while one core keeps up (x264 veryfast takes about
    // 25 ms of a core per 1080p frame): no thread hand-overs, and no frames
    // held for other threads. Beyond that, frame threads over the cores.
    s.threads = pixelRate > kOneThreadPixelRate ? std::min(cpuCount(), 8) : 1;
    return s;
}

// Exact, case-sensitive match including the dot: ".MP4" gives nullptr.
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

// State shared by the caller and the threads. muxMutex serialises writes to oc; clockMutex guards
// the clock, pause and stop fields; queueMutex guards the queue, the slots' users counts and
// captureDone.
struct Recording::Impl {
    RecordingConfig cfg;
    std::unique_ptr<X11Screen> screen;

    AVFormatContext *oc = nullptr;
    std::unique_ptr<X264Encoder> x264;
    AVRational videoTimeBase{1, 30};
    AVCodecContext *venc = nullptr, *aenc = nullptr; // venc: VAAPI only
    AVStream *vst = nullptr, *ast = nullptr;
    AVBufferRef *hwDevice = nullptr;
    // Set in openVideo before any thread starts, and only read afterwards, so it is read without a
    // lock.
    bool hardware = false;
    std::mutex muxMutex;
    // The first failure flips it; exchange lets only that first failure be logged.
    std::atomic<bool> failed{false};

    // frame clock and pause
    mutable std::mutex clockMutex;
    std::condition_variable clockCv;
    // Elapsed recording time is now - t0 - pausedTotal, and frozen at pauseStart while paused.
    Clock::time_point t0;
    Clock::duration pausedTotal{0};
    bool isPaused = false;
    Clock::time_point pauseStart;
    bool stopping = false;
    // Stays -1 until finish fixes the stop time; recordedMs returns it from then on.
    int64_t stopMs = -1;

    // video pipeline
    struct Slot {
        uint8_t *y = nullptr, *uv = nullptr; // NV12, one block
        int stride = 0;
        int users = 0;            // queue entries and the encoder (queueMutex)
        AVFrame *frame = nullptr; // a view of the planes for the hardware upload
        ~Slot()
        {
            av_frame_free(&frame);
            std::free(y);
        }
    };
    std::vector<std::unique_ptr<Slot>> pool;
    struct Item {
        Slot *slot;
        // Frame index, in videoTimeBase units of 1/fps.
        int64_t pts;
    };
    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<Item> queue;
    bool captureDone = false;
    int64_t framesSent = 0;
    std::atomic<int64_t> framesRepeated{0}; // late frames that repeat the previous picture
    int64_t clicks = 0;                      // pointer button presses seen (capture thread)
    // Reused for every frame; videoLoop unrefs it before taking a new surface.
    AVFrame *hwFrame = nullptr;

    // audio
    AVFrame *aframe = nullptr;
    // Samples per channel encoded so far, which is also the pts of the next audio frame in 1/kRate
    // units.
    int64_t audioSamples = 0;
    // The capture thread adds presses; the audio thread takes them all by exchanging with 0.
    std::atomic<int> pendingClicks{0};
    std::vector<float> clickWave;
    // Each entry's first member is how far that click has played into clickWave.
    std::vector<std::pair<int, int>> activeClicks; // position in clickWave
    // Two interleaved channels, kAudioFrame sample pairs each.
    std::vector<float> mixBuf, takeBuf;

    std::thread captureThread, videoThread, audioThread;
    PointerOverlay overlay;
    PointerState pointer;

    // -1 until start queries it; 0 means transparent huge pages were enabled and start disabled
    // them, and only then does the destructor enable them again.
    int thpWasDisabled = -1;

    ~Impl()
    {
        release();
        if (thpWasDisabled == 0)
            prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }

    // The FFmpeg free functions accept null and reset their pointer, so release can follow an open
    // that stopped halfway. pb is closed before the context is freed, since freeing the context
    // does not close it.
    void release()
    {
        av_frame_free(&hwFrame);
        pool.clear();
        x264.reset();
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

    // The caller holds clockMutex. Example: paused from 10 s to 14 s (pausedTotal 4 s), now at 20
    // s gives 16,000,000 us; while paused at 10 s with nothing paused before, it stays at
    // 10,000,000.
    int64_t elapsedUsLocked(Clock::time_point now) const
    {
        Clock::time_point end = isPaused ? pauseStart : now;
        return std::chrono::duration_cast<std::chrono::microseconds>(end - t0 - pausedTotal).count();
    }

    bool openVideo(std::string &error)
    {
        const Rect &a = cfg.area;
        // The best fraction with terms up to 100000: 30 gives 30/1 and 29.97 gives 2997/100. The
        // time base is its inverse, so a pts counts frames.
        AVRational rate = av_d2q(cfg.fps, 100000);
        videoTimeBase = av_inv_q(rate);
        VideoEncoderSettings es = videoEncoderSettings(cfg.quality, a.w, a.h, cfg.fps);
        bool globalHeader = oc->oformat->flags & AVFMT_GLOBALHEADER;
        // VAAPI is tried first when asked for; if it is unavailable, openVaapi logs a warning and
        // x264 is used.
        if (cfg.gpu && openVaapi(rate, es))
            hardware = true;
        vst = avformat_new_stream(oc, nullptr);
        if (!vst) {
            error = "out of memory for the video stream";
            return false;
        }
        vst->time_base = videoTimeBase;
        vst->avg_frame_rate = rate;
        if (hardware) {
            avcodec_parameters_from_context(vst->codecpar, venc);
        } else {
            X264Config xc;
            xc.width = a.w;
            xc.height = a.h;
            xc.rate = rate;
            xc.preset = es.preset;
            xc.crf = es.crf;
            xc.keyint = es.keyint;
            xc.threads = es.threads;
            xc.globalHeader = globalHeader;
            x264 = std::make_unique<X264Encoder>();
            if (!x264->open(xc, error))
                return false;
            AVCodecParameters *par = vst->codecpar;
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            par->format = AV_PIX_FMT_YUV420P;
            par->width = a.w;
            par->height = a.h;
            par->color_space = AVCOL_SPC_SMPTE170M;
            par->color_range = AVCOL_RANGE_MPEG;
            // Tells the muxer how many frames the encoder's reordering delays output.
            par->video_delay = x264->reorderDelay();
            const std::vector<uint8_t> &extra = x264->extradata();
            if (!extra.empty()) {
                // FFmpeg expects AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after extradata, hence
                // av_mallocz; the stream's parameters then own the buffer.
                par->extradata = static_cast<uint8_t *>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!par->extradata) {
                    error = "out of memory for the video stream";
                    return false;
                }
                std::memcpy(par->extradata, extra.data(), extra.size());
                par->extradata_size = int(extra.size());
            }
            logInfo("video: %dx%d at %g fps, libx264 preset %s crf %d keyint %d threads %d", a.w, a.h,
                    cfg.fps, es.preset, es.crf, es.keyint, es.threads);
            logInfo("video: %s", x264->optionsText().c_str());
        }
        // The pictures the capture thread converts into; x264 copies each
        // one in before its encode call returns.
        int ySize = a.w * a.h, uvStride = a.w;
        for (int i = 0; i < kPoolFrames; ++i) {
            auto s = std::make_unique<Slot>();
            size_t bytes = (size_t(ySize) + size_t(uvStride) * (a.h / 2) + 63) & ~size_t(63);
            s->y = static_cast<uint8_t *>(std::aligned_alloc(64, bytes));
            if (!s->y) {
                error = "out of memory for video frames";
                return false;
            }
            s->uv = s->y + ySize;
            s->stride = a.w;
            // For VAAPI an AVFrame points straight at the slot's planes without owning them, so
            // the upload in videoLoop copies from the slot.
            if (hardware) {
                s->frame = av_frame_alloc();
                if (!s->frame) {
                    error = "out of memory for video frames";
                    return false;
                }
                s->frame->format = AV_PIX_FMT_NV12;
                s->frame->width = a.w;
                s->frame->height = a.h;
                s->frame->data[0] = s->y;
                s->frame->data[1] = s->uv;
                s->frame->linesize[0] = s->frame->linesize[1] = s->stride;
            }
            pool.push_back(std::move(s));
        }
        return true;
    }

    bool openVaapi(AVRational rate, const VideoEncoderSettings &es)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("h264_vaapi");
        // A missing encoder is turned into an error code, so both failures take the same warning
        // path.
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
        // The surface pool that videoLoop takes one surface from per frame.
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
            // For VAAPI the crf value is passed as a quality level, which the log reports as qp.
            venc->global_quality = es.crf;
            if (oc->oformat->flags & AVFMT_GLOBALHEADER)
                venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            r = avcodec_open2(venc, codec, nullptr);
        }
        if (r >= 0)
            hwFrame = av_frame_alloc();
        // The encoder keeps its own reference from av_buffer_ref, so dropping this one leaves the
        // frames context alive while the encoder is.
        av_buffer_unref(&frames);
        // Undoes everything, so hardware stays false and the software path starts from null
        // pointers.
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
        // Planar float: data[0] and data[1] hold the two channels separately, as encodeAudioUpTo
        // fills them.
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
        // Each click is a 2500 Hz sine at 0.6 amplitude, decaying with exp(-180 t); after the 30
        // ms it has fallen to about 0.0045 of its start.
        for (int i = 0; i < kClickSamples; ++i) {
            double t = double(i) / AudioHub::kRate;
            clickWave[i] = float(0.6 * std::exp(-t * 180) * std::sin(2 * M_PI * 2500 * t));
        }
        return true;
    }

    bool open(std::string &error)
    {
        // The container is chosen by cfg.format, not guessed from the path's extension.
        int r = avformat_alloc_output_context2(&oc, nullptr, cfg.format.c_str(), cfg.path.c_str());
        if (r < 0 || !oc) {
            error = "cannot set up the " + cfg.format + " container: " + averr(r);
            return false;
        }
        if (!openVideo(error))
            return false;
        // Without a source or a click track there is no audio stream, aenc stays null and start
        // launches no audio thread.
        bool wantAudio = cfg.source[0] || cfg.source[1] || cfg.clickTrack;
        if (wantAudio && !openAudio(error))
            return false;
        // The file is opened only after all streams exist, and the header is written last.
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
        // The output is flushed after every packet, and the interleaver holds packets at most one
        // second while waiting for the other stream.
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

    void writePacket(AVPacket *pkt, AVRational timeBase, AVStream *st)
    {
        // The muxer can set its own stream time base when writing the header, so packets are
        // rescaled from the encoder's base.
        av_packet_rescale_ts(pkt, timeBase, st->time_base);
        pkt->stream_index = st->index;
        // The video and audio threads both write into the same context.
        std::lock_guard<std::mutex> l(muxMutex);
        int r = av_interleaved_write_frame(oc, pkt);
        if (r < 0 && !failed.exchange(true))
            logError("writing the recording failed: %s", averr(r).c_str());
    }

    void drainEncoder(AVCodecContext *enc, AVStream *st, AVPacket *pkt)
    {
        int r;
        while ((r = avcodec_receive_packet(enc, pkt)) >= 0)
            writePacket(pkt, enc->time_base, st);
        // EAGAIN means the encoder wants more input, and EOF ends a flush; any other code is a
        // failure.
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && !failed.exchange(true))
            logError("encoding failed: %s", averr(r).c_str());
    }

    // ---- capture thread ---------------------------------------------------

    // A picture neither queued nor being encoded, other than the last one
    // (which a late frame may still repeat).
    Slot *freeSlot(Slot *last)
    {
        // Woken by release and by the queue pop; it blocks the capture thread while every other
        // picture is in use.
        std::unique_lock<std::mutex> l(queueMutex);
        for (;;) {
            for (auto &s : pool)
                if (s.get() != last && s->users == 0)
                    return s.get();
            queueCv.wait(l);
        }
    }

    void push(Slot *slot, int64_t pts)
    {
        std::unique_lock<std::mutex> l(queueMutex);
        // Back-pressure: at most kQueueFrames wait, so a slow encoder holds capture back, and the
        // frames it falls behind become repeats.
        queueCv.wait(l, [&] { return queue.size() < size_t(kQueueFrames); });
        // A repeated picture can sit in the queue several times; users counts each entry.
        slot->users++;
        queue.push_back({slot, pts});
        queueCv.notify_all();
    }

    void convert(Slot *slot)
    {
        // libyuv's ARGB is B, G, R, A in memory order, which matches the captured BGRX.
        libyuv::ARGBToNV12(screen->pixels(), screen->stride(), slot->y, slot->stride, slot->uv, slot->stride,
                           cfg.area.w, cfg.area.h);
    }

    void captureLoop()
    {
        const double fps = cfg.fps;
        // Index of the next frame to queue, and so its pts.
        int64_t n = 0;
        Slot *last = nullptr;
        std::string error;
        bool grabFailed = false, afterPause = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> l(clockMutex);
                if (stopping)
                    break;
                if (isPaused) {
                    clockCv.wait(l, [&] { return stopping || !isPaused; });
                    afterPause = true;
                    continue;
                }
                int64_t el = elapsedUsLocked(Clock::now());
                // The frame slot the clock is in. Example at 30 fps: 1,000,000 us gives slot 30;
                // with n = 31 the thread sleeps until ceil(31e6 / 30) = 1,033,334 us past t0 +
                // pausedTotal.
                int64_t slotNow = int64_t(double(el) * fps / 1e6);
                if (slotNow < n) {
                    // Sleep until frame n is due (the clock moves on by pauses).
                    auto due = t0 + pausedTotal +
                               std::chrono::microseconds(int64_t(std::ceil(double(n) * 1e6 / fps)));
                    // Wakes early on stop or pause; the continue checks everything again.
                    clockCv.wait_until(l, due, [&] { return stopping || isPaused; });
                    continue;
                }
                // Late: the frames missed repeat the last picture, so the
                // frame count and the duration stay right.
                l.unlock();
                // Example: n = 30 and slotNow = 33 queue the last picture as frames 30, 31 and 32,
                // and the grab that follows becomes frame 33.
                while (last && n < slotNow) {
                    push(last, n++);
                    ++framesRepeated;
                }
                // Before the first picture there is nothing to repeat, so numbering jumps to the
                // current slot.
                if (!last)
                    n = slotNow;
            }
            if (afterPause) {
                // Clicks made while paused get no ring and no sound.
                screen->discardButtonEvents();
                afterPause = false;
            }
            // Read for every frame, so changed pointer options apply during the recording.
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
                // Once a picture exists, a failed grab repeats it, so the frame timeline keeps
                // going.
                push(last, n++);
                ++framesRepeated;
                continue;
            }
            if (wantPointer) {
                // Only differences between these times matter to the overlay, so the steady
                // clock's epoch is fine.
                int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    Clock::now().time_since_epoch()).count();
                int presses = overlay.update(pointer, nowMs, po);
                clicks += presses;
                if (presses && po.clickSound)
                    pendingClicks += presses;
                overlay.draw(screen->pixels(), screen->stride(), cfg.area, pointer, nowMs, po);
            }
            // The overlay is drawn into the captured pixels first, so the converted picture
            // includes it.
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
        // Under queueMutex, so videoLoop sees either the flag or the last queued items before it
        // exits.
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
                // Leaves only once capture is done and every queued frame has been taken.
                if (queue.empty())
                    break;
                item = queue.front();
                queue.pop_front();
                // Wakes push, which waits for room in the queue.
                queueCv.notify_all();
            }
            Slot *slot = item.slot;
            bool ok;
            if (hardware) {
                // A surface of the encoder's pool per frame: the encoder may
                // still hold the previous ones.
                av_frame_unref(hwFrame);
                int r = av_hwframe_get_buffer(venc->hw_frames_ctx, hwFrame, 0);
                if (r >= 0)
                    r = av_hwframe_transfer_data(hwFrame, slot->frame, 0);
                hwFrame->pts = item.pts;
                if (r >= 0)
                    r = avcodec_send_frame(venc, hwFrame);
                ok = r >= 0;
                // The transfer has already copied the picture to the surface, so the slot can be
                // reused.
                release(slot);
                drainEncoder(venc, vst, pkt);
            } else {
                bool got = false;
                ok = x264->encode(slot->y, slot->stride, slot->uv, slot->stride, item.pts, pkt, &got);
                release(slot);
                if (got)
                    writePacket(pkt, videoTimeBase, vst);
            }
            if (!ok && !failed.exchange(true))
                logError("video encoding failed");
            ++framesSent;
        }
        // A null frame switches the encoder to draining, which ends at EOF.
        if (hardware) {
            avcodec_send_frame(venc, nullptr);
            drainEncoder(venc, vst, pkt);
        } else {
            // x264 gives back its delayed frames one packet per call until it has none left.
            bool got = true;
            while (got) {
                if (!x264->flush(pkt, &got)) {
                    if (!failed.exchange(true))
                        logError("video encoding failed at the end");
                    break;
                }
                if (got)
                    writePacket(pkt, videoTimeBase, vst);
            }
        }
        av_packet_free(&pkt);
    }

    // Wakes freeSlot, which waits for a picture with no users.
    void release(Slot *slot)
    {
        std::lock_guard<std::mutex> l(queueMutex);
        slot->users--;
        queueCv.notify_all();
    }

    // ---- audio thread -------------------------------------------------------

    void mixFrame(int64_t frames)
    {
        std::fill(mixBuf.begin(), mixBuf.end(), 0.f);
        const std::shared_ptr<AudioHub> &hub = cfg.audio;
        for (int s = 0; s < 2; ++s) {
            // Each source is optional, and without a hub both are skipped.
            if (!cfg.source[s] || !hub)
                continue;
            // If a source has run more than 400 ms ahead, it is trimmed back to 150 ms.
            if (hub->available(s) > kAudioMaxBacklog)
                hub->trim(s, kAudioKeepBacklog);
            // take may return fewer pairs than asked for; the rest of mixBuf stays silent from the
            // fill above.
            size_t got = hub->take(s, takeBuf.data(), size_t(frames));
            // Volume is a percentage: 100 gives gain 1.0.
            float vol = float(cfg.volume[s]) / 100.f;
            for (size_t i = 0; i < got * 2; ++i)
                mixBuf[i] += takeBuf[i] * vol;
        }
        // Each new press starts the wave at position 0; presses that overlap add up.
        for (int c = pendingClicks.exchange(0); c > 0; --c)
            activeClicks.push_back({0, 0});
        for (auto &ck : activeClicks) {
            // A click that runs past this frame carries on in the next call from its saved
            // position.
            for (int64_t i = 0; i < frames && ck.first < kClickSamples; ++i, ++ck.first) {
                mixBuf[i * 2] += clickWave[ck.first];
                mixBuf[i * 2 + 1] += clickWave[ck.first];
            }
        }
        activeClicks.erase(std::remove_if(activeClicks.begin(), activeClicks.end(),
                                          [](const std::pair<int, int> &c) { return c.first >= kClickSamples; }),
                           activeClicks.end());
    }

    // Encodes frames of at most kAudioFrame until target is reached. Example: from 2048 to 4096
    // gives two full frames; a remainder at the end becomes one short final frame.
    void encodeAudioUpTo(int64_t targetSamples, AVPacket *pkt)
    {
        while (audioSamples < targetSamples) {
            int64_t frames = std::min<int64_t>(kAudioFrame, targetSamples - audioSamples);
            // The encoder may still hold the frame's buffers; this copies on write, and on failure
            // the audio simply stops advancing.
            if (av_frame_make_writable(aframe) < 0)
                return;
            mixFrame(frames);
            auto *left = reinterpret_cast<float *>(aframe->data[0]);
            auto *right = reinterpret_cast<float *>(aframe->data[1]);
            for (int64_t i = 0; i < frames; ++i) {
                // The sources and clicks can add up beyond the float range of [-1, 1].
                left[i] = std::clamp(mixBuf[i * 2], -1.f, 1.f);
                right[i] = std::clamp(mixBuf[i * 2 + 1], -1.f, 1.f);
            }
            aframe->nb_samples = int(frames);
            aframe->pts = audioSamples;
            audioSamples += frames;
            int r = avcodec_send_frame(aenc, aframe);
            // Restored so any reallocation by av_frame_make_writable is sized for a full frame.
            aframe->nb_samples = kAudioFrame;
            if (r < 0) {
                if (!failed.exchange(true))
                    logError("audio encoding failed: %s", averr(r).c_str());
                return;
            }
            drainEncoder(aenc, ast, pkt);
            // The encoder accepts a shorter frame only as the last one of the stream.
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
                // Wakes every 20 ms, or at once on stop.
                clockCv.wait_for(l, std::chrono::milliseconds(20), [&] { return stopping; });
                done = stopping;
                // While recording, the mix targets 150 ms behind the clock so the sources have
                // delivered that time; at stop it targets exactly stopMs.
                int64_t ms = done ? stopMs : elapsedUsLocked(Clock::now()) / 1000 - kAudioLagMs;
                target = std::max<int64_t>(0, ms) * AudioHub::kRate / 1000;
            }
            // Rounded down to whole frames while running; only the stop target may end in a short
            // frame.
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
    // A Recording dropped without finish still stops its threads and writes the file's trailer.
    if (d && d->captureThread.joinable())
        finish();
}

std::unique_ptr<Recording> Recording::start(const RecordingConfig &config, std::unique_ptr<X11Screen> screen,
                                            std::string &error)
{
    installFfmpegLog();
    auto impl = std::make_unique<Impl>();
    // x264 asks for transparent huge pages on its frame buffers but leaves
    // megabytes of those 2 MB pages untouched; small pages while recording.
    impl->thpWasDisabled = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (impl->thpWasDisabled == 0)
        prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    impl->cfg = config;
    impl->screen = std::move(screen);
    // On any failure below, the Impl destructor frees what was opened and restores the huge-page
    // setting.
    if (!impl->screen->startCapture(config.area, error))
        return nullptr;
    if (!impl->open(error))
        return nullptr;
    Impl *p = impl.get();
    if (p->cfg.audio) {
        // Sound buffered before the start is dropped, so the mix begins at t0.
        p->cfg.audio->clearFifos();
        p->cfg.audio->setTaking(true);
    }
    // Set after the slow opening, so frame 0 is due at once, and before the threads that read it
    // start.
    p->t0 = Clock::now();
    // The threads hold a raw pointer; finish joins them before the Impl can be destroyed.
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
    // Does nothing if already paused or stopping. The notify wakes the capture and audio threads
    // from their timed waits.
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
    // The pause adds to pausedTotal, so the clock resumes where it stopped; sound queued during
    // the pause is cleared.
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
    // After finish, the fixed stop time.
    if (d->stopMs >= 0)
        return d->stopMs;
    return d->elapsedUsLocked(Clock::now()) / 1000;
}

bool Recording::usingHardware() const { return d->hardware; }

bool Recording::finish()
{
    {
        std::lock_guard<std::mutex> l(d->clockMutex);
        // A second call finds the threads joined and only returns the stored result.
        if (d->stopping && !d->captureThread.joinable())
            return !d->failed;
        // Fixed before stopping is set, so the capture and audio threads size their ending by it;
        // a stop while paused leaves out the paused time.
        d->stopMs = d->elapsedUsLocked(Clock::now()) / 1000;
        d->stopping = true;
        d->clockCv.notify_all();
    }
    if (d->cfg.audio)
        d->cfg.audio->setTaking(false);
    // Capture is joined first; it sets captureDone, which lets the video thread drain the queue,
    // flush and end.
    d->captureThread.join();
    d->videoThread.join();
    if (d->audioThread.joinable())
        d->audioThread.join();
    // All writer threads have been joined, so the trailer is written without muxMutex.
    int r = av_write_trailer(d->oc);
    if (r < 0 && !d->failed.exchange(true))
        logError("cannot finish %s: %s", d->cfg.path.c_str(), averr(r).c_str());
    // avio_closep also nulls pb, so release later skips it.
    r = avio_closep(&d->oc->pb);
    if (r < 0 && !d->failed.exchange(true))
        logError("cannot close %s: %s", d->cfg.path.c_str(), averr(r).c_str());
    logInfo("recording finished: %s, %lld ms, %lld frames (%lld repeated), %lld pointer clicks", d->cfg.path.c_str(),
            (long long)d->stopMs, (long long)d->framesSent, (long long)d->framesRepeated.load(),
            (long long)d->clicks);
    // True only if no thread and no step above recorded a failure.
    return !d->failed;
}

} // namespace scnlib
