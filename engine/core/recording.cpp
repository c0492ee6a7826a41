#include "core/recording.h"

#include "ScnLibStatus.h"
#include "capture/colorconvert.h"
#include "capture/xcapture.h"
#include "core/log.h"
#include "encode/codecmodule.h"
#include "encode/x264encoder.h"
#include "mux/h264util.h"
#include "mux/muxer.h"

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
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace scnlib {

using Clock = std::chrono::steady_clock;

namespace {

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
// queue ride out a late encode call.
constexpr int kQueueFrames = 2;
constexpr int kPoolFrames = 4;
// Pixels per second one encoding thread keeps up with, about half a core,
// with x264's superfast preset and with its ultrafast one (about 0.65 of the
// work per picture).
constexpr double kSuperfastPixelRate = 1920.0 * 1080 * 30 * 1.2;
constexpr double kUltrafastPixelRate = kSuperfastPixelRate * 1.5;
constexpr double kKeyFrameSeconds = 10;
constexpr int kAudioBitRate = 160000;
constexpr int kAudioFrame = 1024; // AAC frame
// The mix runs this far behind the clock: sound delivered later than that
// is dropped rather than placed out of its time.
constexpr int64_t kAudioLagMs = 150;
constexpr int kClickSamples = AudioHub::kRate * 3 / 100; // 30 ms
// A screen capture failing this long is a failed recording (the region left
// the screen); shorter gaps repeat the last picture.
constexpr auto kCaptureFailureLimit = std::chrono::seconds(2);

bool samePointerOptions(const PointerOptions &a, const PointerOptions &b)
{
    return a.cursor == b.cursor && a.highlight == b.highlight && a.clickRings == b.clickRings
        && a.moveTrail == b.moveTrail && a.highlightColor == b.highlightColor && a.leftColor == b.leftColor
        && a.rightColor == b.rightColor && a.trailColor == b.trailColor;
}

// A frame rate as a fraction: whole rates over 1, others (29.97) over 1001.
void frameRate(double fps, int &num, int &den)
{
    double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-6) {
        num = int(whole);
        den = 1;
    } else {
        num = int(std::lround(fps * 1001));
        den = 1001;
    }
}

} // namespace

VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps)
{
    VideoEncoderSettings s;
    const double pixelRate = double(width) * height * fps;
    const int step = quality <= 13 ? -5 : quality >= 33 ? 5 : 0;
    // A key frame every 10 s. On a still or slowly changing screen a key
    // frame costs as much as hundreds of the frames between (about 200 kB
    // against 0.2 to 2 kB at 1080p), so their number decides the file's size;
    // x264's own default is 250 frames (8.3 s at 30 fps). A seek decodes at
    // most 10 s of pictures from the key frame before it; a file cut off by
    // a kill still plays to its last half-second fragment, which need not
    // start with a key frame.
    // (One frame more than 10 s: a recording of exactly 10 s, whose last
    // frame shows the moment of the stop, ends without a second key frame.)
    s.keyint = std::max(1, int(std::lround(fps * kKeyFrameSeconds))) + 1;
    if (pixelRate <= kSuperfastPixelRate) {
        // Recording runs beside the programs being recorded: the superfast
        // preset without B-frames, scene-cut detection or weighted prediction.
        // Nothing then needs x264's lookahead, so no frames wait in it (less
        // memory, even encode calls), and one thread keeps up: no hand-overs
        // and no frames held for other threads. With the long key-frame
        // interval, CRF 1.5 lower than the quality level's and key frames
        // coded finer (ipratio 1.6 against 1.4: a still screen shows its key
        // frame for 10 s), files are smaller than x264's superfast defaults
        // at the same CRF, B-frames and scene cuts included, at no lower SSIM
        // on a still screen, scrolling text and moving blocks. B-frames with
        // a CRF to match gave the same sizes at the same SSIM. Deblocking
        // one step weaker (as x264's film tuning) keeps edges sharp: on
        // moving blocks 1.5-2.5% smaller at a higher SSIM, at no cost in time
        // (at the default strength the files were 0.99-1.0 of the defaults').
        s.preset = "superfast";
        s.tuning = "bframes=0:scenecut=0:weightp=0:ipratio=1.6:deblock=-1,-1";
        s.crf = 21.5 + step;
        s.threads = 1;
    } else {
        // Beyond that superfast would take most of a two-core machine
        // (1080p60: about 0.9 of a core). Ultrafast with CABAC back on costs
        // about 0.65 of it per picture; at CRF 2 below the quality level's
        // its files are about 0.88 of x264's ultrafast defaults at a higher
        // SSIM (0.5 below matched SSIM on the same pictures, but recorded
        // live at 60 fps fell 0.0005 short). Its deblocking stays off: on
        // screen pictures it lowered SSIM and cost 20% more.
        s.preset = "ultrafast";
        s.tuning = "cabac=1";
        s.crf = 21 + step;
        const int wanted = int(std::ceil(pixelRate / kUltrafastPixelRate));
        s.threads = std::clamp(wanted, 1, std::min(cpuCount(), 8));
    }
    // The hardware encoder's constant QP, as measured before.
    s.hardwareQp = (pixelRate <= kSuperfastPixelRate ? 23 : 26) + step;
    return s;
}

X264Config x264Config(const VideoEncoderSettings &es, int width, int height, int rateNum, int rateDen)
{
    X264Config c;
    c.width = width;
    c.height = height;
    c.rateNum = rateNum;
    c.rateDen = rateDen;
    c.preset = es.preset;
    c.tuning = es.tuning;
    c.crf = es.crf;
    c.keyint = es.keyint;
    c.threads = es.threads;
    return c;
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

    std::unique_ptr<Muxer> mux;
    std::unique_ptr<X264Encoder> x264;
    std::unique_ptr<HardwareVideoEncoder> hw; // VAAPI, from the codec module
    std::unique_ptr<AacEncoder> aac;          // from the codec module
    std::mutex muxMutex;
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    RecordingFailure firstFailure; // failureMutex
    dev_t fileDev = 0;             // the file as it was made
    ino_t fileIno = 0;

    // frame clock and pause
    mutable std::mutex clockMutex;
    std::condition_variable clockCv;
    Clock::time_point t0;
    Clock::duration pausedTotal{0};
    bool isPaused = false;
    Clock::time_point pauseStart;
    // Per pause: the recorded time at which it came and the paused total after it.
    std::vector<std::pair<int64_t, Clock::duration>> pauses;
    bool stopping = false;
    int64_t stopMs = -1;

    // video pipeline
    struct Slot {
        uint8_t *y = nullptr, *uv = nullptr; // NV12, one block
        int stride = 0;
        int users = 0; // queue entries and the encoder (queueMutex)
        ~Slot() { std::free(y); }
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
    int64_t framesUnchanged = 0;            // frames of an unchanged screen (capture thread)
    int64_t lastPushed = -1;                // the last frame slot handed to the encoder (capture thread)
    int64_t clicks = 0;                     // pointer button presses seen (capture thread)

    // audio
    int64_t audioSamples = 0;
    std::atomic<int> pendingClicks{0};
    std::vector<float> clickWave;
    std::vector<std::pair<int, int>> activeClicks; // position in clickWave
    std::vector<float> mixBuf, takeBuf, left, right;

    std::thread captureThread, videoThread, audioThread;
    PointerOverlay overlay;
    PointerState pointer;

    int thpWasDisabled = -1;

    ~Impl()
    {
        if (cfg.fd >= 0)
            ::close(cfg.fd);
        if (thpWasDisabled == 0)
            prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }

    // Keeps the first failure (logged); later ones are only logged once each
    // kind, by their callers.
    void fail(int code, const std::string &reason)
    {
        failed = true;
        std::lock_guard<std::mutex> l(failureMutex);
        if (firstFailure.code)
            return;
        firstFailure = {code, reason};
        logError("recording %s failed: %s", cfg.path.c_str(), reason.c_str());
    }

    void muxFailed(const std::string &error)
    {
        fail(mux->writeFailed() ? SCNLIB_FAILURE_WRITE : SCNLIB_FAILURE_LIMIT, error);
    }

    // The file or its folder deleted, or the file moved: what is written
    // goes nowhere the user will find it.
    void checkFile()
    {
        struct stat st;
        if (::stat(cfg.path.c_str(), &st) != 0 || st.st_dev != fileDev || st.st_ino != fileIno)
            fail(SCNLIB_FAILURE_FILE_GONE, "the file " + cfg.path + " was deleted or moved while recording");
    }

    int64_t elapsedUsLocked(Clock::time_point now) const
    {
        Clock::time_point end = isPaused ? pauseStart : now;
        return std::chrono::duration_cast<std::chrono::microseconds>(end - t0 - pausedTotal).count();
    }

    bool openVideo(MuxVideoTrack &track, std::string &error)
    {
        const Rect &a = cfg.area;
        frameRate(cfg.fps, track.rateNum, track.rateDen);
        track.width = a.w;
        track.height = a.h;
        VideoEncoderSettings es = videoEncoderSettings(cfg.quality, a.w, a.h, cfg.fps);
        if (!(cfg.gpu && openVaapi(track, es))) {
            x264 = std::make_unique<X264Encoder>();
            if (!x264->open(x264Config(es, a.w, a.h, track.rateNum, track.rateDen), error))
                return false;
            track.sps = x264->sps();
            track.pps = x264->pps();
            track.reorderDelay = x264->reorderDelay();
            logInfo("video: %dx%d at %g fps, libx264 preset %s tuning %s crf %g keyint %d threads %d", a.w,
                    a.h, cfg.fps, es.preset, es.tuning, es.crf, es.keyint, es.threads);
            logInfo("video: %s", x264->optionsText().c_str());
        }
        // The pictures the capture thread converts into; the encoder copies
        // each one in before its encode call returns.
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
            pool.push_back(std::move(s));
        }
        return true;
    }

    bool openVaapi(MuxVideoTrack &track, const VideoEncoderSettings &es)
    {
        std::string error;
        const CodecModuleApi *codecs = codecModule(error);
        HardwareVideoSettings hs;
        hs.width = cfg.area.w;
        hs.height = cfg.area.h;
        hs.rateNum = track.rateNum;
        hs.rateDen = track.rateDen;
        hs.keyint = es.keyint;
        hs.qp = es.hardwareQp;
        if (codecs)
            hw.reset(codecs->createVaapi(&hs, &error));
        if (!hw
            || !parameterSetsFromAnnexB(hw->headers().data(), hw->headers().size(), track.sps, track.pps)) {
            if (hw)
                error = "the hardware encoder gave no parameter sets";
            logWarning("hardware encoding unavailable (%s); using the software encoder", error.c_str());
            hw.reset();
            track.sps.clear();
            track.pps.clear();
            return false;
        }
        track.reorderDelay = hw->reorderDelay();
        logInfo("video: %dx%d at %g fps, VAAPI H.264 qp %d", cfg.area.w, cfg.area.h, cfg.fps, es.hardwareQp);
        return true;
    }

    bool openAudio(MuxAudioTrack &track, std::string &error)
    {
        const CodecModuleApi *codecs = codecModule(error);
        if (!codecs)
            return false;
        aac.reset(codecs->createAac(AudioHub::kRate, AudioHub::kChannels, kAudioBitRate, &error));
        if (!aac)
            return false;
        if (aac->frameSamples() != kAudioFrame) {
            error = "the AAC encoder wants frames of another size";
            return false;
        }
        track.sampleRate = AudioHub::kRate;
        track.channels = AudioHub::kChannels;
        track.config = aac->config();
        track.bitRate = kAudioBitRate;
        track.frameSamples = kAudioFrame;
        track.primingSamples = aac->delaySamples();
        mixBuf.assign(kAudioFrame * 2, 0.f);
        takeBuf.assign(kAudioFrame * 2, 0.f);
        left.assign(kAudioFrame, 0.f);
        right.assign(kAudioFrame, 0.f);
        clickWave.resize(kClickSamples);
        for (int i = 0; i < kClickSamples; ++i) {
            double t = double(i) / AudioHub::kRate;
            clickWave[i] = float(0.6 * std::exp(-t * 180) * std::sin(2 * M_PI * 2500 * t));
        }
        return true;
    }

    bool open(std::string &error)
    {
        mux = Muxer::create(cfg.format);
        if (!mux) {
            error = "no writer for the " + cfg.format + " container";
            return false;
        }
        MuxVideoTrack video;
        MuxAudioTrack audio;
        if (!openVideo(video, error))
            return false;
        bool wantAudio = cfg.source[0] || cfg.source[1] || cfg.clickTrack;
        std::string audioError;
        if (wantAudio && !openAudio(audio, audioError)) {
            // As without a sound server: the picture is what cannot be missed.
            logWarning("recording without sound: %s", audioError.c_str());
            aac.reset();
        }
        struct stat st;
        if (::fstat(cfg.fd, &st) == 0) {
            fileDev = st.st_dev;
            fileIno = st.st_ino;
        }
        // MP4 is written in fragments of half a second, each reaching the disk
        // as it is made, so a recording cut off by a crash or a kill plays up
        // to its last fragment. The file made at the start is written through
        // its descriptor, never opened again by name.
        int fd = std::exchange(cfg.fd, -1);
        return mux->open(fd, cfg.path, video, aac ? &audio : nullptr, error);
    }

    void writeVideo(const uint8_t *data, size_t size, int64_t pts, int64_t dts, bool key)
    {
        MuxPacket p;
        p.data = data;
        p.size = size;
        p.pts = pts;
        p.dts = dts;
        p.key = key;
        std::string error;
        std::lock_guard<std::mutex> l(muxMutex);
        if (!mux->writeVideo(p, error))
            muxFailed(error);
    }

    void writeVideo(const X264Packet &p) { writeVideo(p.data, p.size, p.pts, p.dts, p.key); }

    void writeHardwarePackets(std::vector<EncodedPacket> &packets)
    {
        for (const EncodedPacket &p : packets)
            writeVideo(p.data.data(), p.data.size(), p.pts, p.dts, p.key);
        packets.clear();
    }

    void writeAudioPackets(std::vector<EncodedPacket> &packets)
    {
        std::string error;
        std::lock_guard<std::mutex> l(muxMutex);
        for (const EncodedPacket &e : packets) {
            // The encoder's own time stamps: its priming comes before 0.
            MuxPacket p;
            p.data = e.data.data();
            p.size = e.data.size();
            p.pts = e.pts;
            p.dts = e.dts;
            p.key = true;
            if (!mux->writeAudio(p, error))
                muxFailed(error);
        }
        packets.clear();
    }

    // ---- capture thread ---------------------------------------------------

    // A picture neither queued nor being encoded, other than the last one
    // (which a late frame may still repeat).
    Slot *freeSlot(Slot *last)
    {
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
        lastPushed = pts;
        std::unique_lock<std::mutex> l(queueMutex);
        queueCv.wait(l, [&] { return queue.size() < size_t(kQueueFrames); });
        slot->users++;
        queue.push_back({slot, pts});
        queueCv.notify_all();
    }

    void convert(Slot *slot)
    {
        bgraToNv12(screen->pixels(), screen->stride(), slot->y, slot->stride, slot->uv, slot->stride,
                   cfg.area.w, cfg.area.h);
    }

    void captureLoop()
    {
        const double fps = cfg.fps;
        int64_t n = 0;
        Slot *last = nullptr;
        std::string error;
        bool grabFailed = false, afterPause = false;
        Clock::time_point failingSince;
        int64_t sinceFresh = 0; // frames since the screen was last taken
        PointerOptions lastOptions;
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
                int64_t slotNow = int64_t(double(el) * fps / 1e6);
                if (slotNow < n) {
                    // Sleep until frame n is due (the clock moves on by pauses).
                    auto due = t0 + pausedTotal
                        + std::chrono::microseconds(int64_t(std::ceil(double(n) * 1e6 / fps)));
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
            if (afterPause) {
                // Clicks made while paused get no ring and no sound.
                screen->discardButtonEvents();
                afterPause = false;
            }
            PointerOptions po = cfg.pointerOptions ? cfg.pointerOptions() : PointerOptions();
            bool wantPointer = po.cursor;
            // A screen with nothing drawn on it since the last picture is
            // neither taken, converted nor coded again. A fresh picture at
            // least every second, in case some drawing went unreported.
            const bool mayRepeat = last && sinceFresh < int64_t(fps) && samePointerOptions(po, lastOptions);
            const bool beforeValid = pointer.valid;
            const int beforeX = pointer.x, beforeY = pointer.y;
            const uint32_t beforeSerial = pointer.serial;
            bool fresh = true;
            if (!screen->grab(wantPointer, wantPointer, pointer, error, mayRepeat ? &fresh : nullptr)) {
                if (!grabFailed) {
                    logError("screen capture failed: %s", error.c_str());
                    failingSince = Clock::now();
                } else if (Clock::now() - failingSince >= kCaptureFailureLimit) {
                    fail(SCNLIB_FAILURE_CAPTURE, "the screen capture keeps failing: " + error);
                }
                grabFailed = true;
                if (!last) { // nothing to repeat yet: wait for the next slot
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                push(last, n++);
                ++framesRepeated;
                continue;
            }
            const int64_t nowMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                    .count();
            int presses = 0;
            if (wantPointer) {
                presses = overlay.update(pointer, nowMs, po);
                clicks += presses;
                if (presses && po.clickSound)
                    pendingClicks += presses;
            }
            grabFailed = false;
            if (!fresh) {
                // The pointer is drawn into the picture: when it or its
                // effects changed, the screen is taken after all.
                const bool pointerChanged = pointer.valid != beforeValid || pointer.x != beforeX
                    || pointer.y != beforeY || pointer.serial != beforeSerial || presses
                    || overlay.animating();
                if (!pointerChanged || !screen->grabPicture(error)) {
                    // x264 is given nothing: the picture before lasts
                    // longer (the file's time stamps say so). Coding the
                    // same picture again would still cost x264 most of a
                    // frame's work. The hardware encoder gets every slot.
                    if (hw)
                        push(last, n);
                    ++n;
                    ++sinceFresh;
                    ++framesUnchanged;
                    continue;
                }
            }
            if (wantPointer)
                overlay.draw(screen->pixels(), screen->stride(), cfg.area, pointer, nowMs, po);
            Slot *slot = freeSlot(last);
            convert(slot);
            push(slot, n++);
            last = slot;
            sinceFresh = 0;
            lastOptions = po;
        }
        // Frames up to the moment of the stop; the last picture once more in
        // the last slot, so an unchanged screen lasts to the end.
        int64_t total = int64_t(double(stopMs) * fps / 1000.0);
        while (last && n < total) {
            push(last, n++);
            ++framesRepeated;
        }
        if (last && lastPushed < n - 1)
            push(last, n - 1);
        std::lock_guard<std::mutex> l(queueMutex);
        captureDone = true;
        queueCv.notify_all();
    }

    // ---- video thread -------------------------------------------------------

    void videoLoop()
    {
        std::vector<EncodedPacket> hwPackets;
        std::string error;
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
            Slot *slot = item.slot;
            bool ok;
            if (hw) {
                ok = hw->encode(slot->y, slot->stride, slot->uv, slot->stride, item.pts, hwPackets, error);
                release(slot);
                writeHardwarePackets(hwPackets);
            } else {
                X264Packet pkt;
                bool got = false;
                ok = x264->encode(slot->y, slot->stride, slot->uv, slot->stride, item.pts, &pkt, &got);
                release(slot);
                if (got)
                    writeVideo(pkt);
            }
            if (!ok)
                fail(SCNLIB_FAILURE_ENCODER, "video encoding failed" + (error.empty() ? "" : ": " + error));
            ++framesSent;
        }
        bool ok = true;
        if (hw) {
            ok = hw->flush(hwPackets, error);
            writeHardwarePackets(hwPackets);
        } else {
            X264Packet pkt;
            bool got = true;
            while (got && (ok = x264->flush(&pkt, &got)))
                if (got)
                    writeVideo(pkt);
        }
        if (!ok)
            fail(SCNLIB_FAILURE_ENCODER,
                 "video encoding failed at the end" + (error.empty() ? "" : ": " + error));
    }

    void release(Slot *slot)
    {
        std::lock_guard<std::mutex> l(queueMutex);
        slot->users--;
        queueCv.notify_all();
    }

    // ---- audio thread -------------------------------------------------------

    // When the sample at a position of the recording's sound was captured
    // (steady-clock nanoseconds): its start plus the pauses before it.
    int64_t captureTimeNs(int64_t sample)
    {
        const int64_t us = sample * 1'000'000 / AudioHub::kRate;
        std::lock_guard<std::mutex> l(clockMutex);
        Clock::duration before{0};
        for (const auto &p : pauses)
            if (us >= p.first)
                before = p.second;
        Clock::time_point t = t0 + before + std::chrono::microseconds(us);
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    void mixFrame(int64_t frames)
    {
        std::fill(mixBuf.begin(), mixBuf.end(), 0.f);
        const std::shared_ptr<AudioHub> &hub = cfg.audio;
        const int64_t fromNs = captureTimeNs(audioSamples);
        for (int s = 0; s < 2; ++s) {
            if (!cfg.source[s] || !hub)
                continue;
            // Each source's sound where it was captured: a source that
            // starts late or stalls leaves silence in its place.
            hub->take(s, fromNs, takeBuf.data(), size_t(frames));
            float vol = float(cfg.volume[s]) / 100.f;
            for (int64_t i = 0; i < frames * 2; ++i)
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
        activeClicks.erase(
            std::remove_if(activeClicks.begin(), activeClicks.end(),
                           [](const std::pair<int, int> &c) { return c.first >= kClickSamples; }),
            activeClicks.end());
    }

    void encodeAudioUpTo(int64_t targetSamples, std::vector<EncodedPacket> &packets)
    {
        std::string error;
        while (audioSamples < targetSamples) {
            int64_t frames = std::min<int64_t>(kAudioFrame, targetSamples - audioSamples);
            mixFrame(frames);
            for (int64_t i = 0; i < frames; ++i) {
                left[i] = std::clamp(mixBuf[i * 2], -1.f, 1.f);
                right[i] = std::clamp(mixBuf[i * 2 + 1], -1.f, 1.f);
            }
            bool ok = aac->encode(left.data(), right.data(), int(frames), audioSamples, packets, error);
            audioSamples += frames;
            writeAudioPackets(packets);
            if (!ok) {
                fail(SCNLIB_FAILURE_ENCODER, "audio encoding failed: " + error);
                return;
            }
            if (frames < kAudioFrame)
                break; // a short frame ends the stream
        }
    }

    void audioLoop()
    {
        std::vector<EncodedPacket> packets;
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
            encodeAudioUpTo(target, packets);
            if (done)
                break;
        }
        std::string error;
        if (!aac->flush(packets, error))
            fail(SCNLIB_FAILURE_ENCODER, "audio encoding failed at the end: " + error);
        writeAudioPackets(packets);
    }
};

Recording::Recording(std::unique_ptr<Impl> impl) : d(std::move(impl)) { }

Recording::~Recording()
{
    if (d && d->captureThread.joinable())
        finish();
}

std::unique_ptr<Recording> Recording::start(const RecordingConfig &config, std::unique_ptr<X11Screen> screen,
                                            std::string &error)
{
    auto impl = std::make_unique<Impl>();
    // x264 asks for transparent huge pages on its frame buffers but leaves
    // megabytes of those 2 MB pages untouched; small pages while recording.
    impl->thpWasDisabled = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (impl->thpWasDisabled == 0)
        prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    impl->cfg = config; // the descriptor is closed with impl unless the writer takes it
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
    if (p->aac)
        p->audioThread = std::thread([p] { p->audioLoop(); });
    logInfo("recording %s (%dx%d at %d,%d)%s", config.path.c_str(), config.area.w, config.area.h,
            config.area.x, config.area.y, p->aac ? " with sound" : " without sound");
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
    int64_t pausedAt = d->elapsedUsLocked(d->pauseStart);
    d->pausedTotal += Clock::now() - d->pauseStart;
    d->pauses.emplace_back(pausedAt, d->pausedTotal);
    d->isPaused = false;
    // The sound before the pause still waits in the FIFOs; what comes now
    // is placed after it by its time.
    if (d->cfg.audio)
        d->cfg.audio->setTaking(true);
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

bool Recording::usingHardware() const { return d->hw != nullptr; }

RecordingFailure Recording::failure()
{
    bool running;
    {
        std::lock_guard<std::mutex> l(d->clockMutex);
        running = !d->stopping;
    }
    if (running)
        d->checkFile();
    std::lock_guard<std::mutex> l(d->failureMutex);
    return d->firstFailure;
}

bool Recording::finish()
{
    {
        std::lock_guard<std::mutex> l(d->clockMutex);
        if (d->stopping && !d->captureThread.joinable())
            return !d->failed;
    }
    // Before the threads end: a file deleted under the recording is lost
    // however well it is finished.
    d->checkFile();
    {
        std::lock_guard<std::mutex> l(d->clockMutex);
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
    std::string error;
    if (!d->mux->finish(error)) {
        if (!d->failed)
            d->muxFailed(error);
        else
            logError("%s ended at its last whole frame: %s", d->cfg.path.c_str(), error.c_str());
    }
    logInfo("recording finished: %s, %lld ms, %lld frames (%lld repeated, %lld of an unchanged screen), %lld "
            "pointer clicks",
            d->cfg.path.c_str(), (long long)d->stopMs, (long long)d->framesSent,
            (long long)d->framesRepeated.load(), (long long)d->framesUnchanged, (long long)d->clicks);
    return !d->failed;
}

} // namespace scnlib
