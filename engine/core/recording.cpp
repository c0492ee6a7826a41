// One recording (see recording.h): the container, the failure record and the
// threads of the stages. The container is shared by the video and audio
// threads under muxMutex; the first failure is kept under failureMutex.
#include "core/recording.h"

#include "ScnLibStatus.h"
#include "audio/soundmixer.h"
#include "capture/capturestage.h"
#include "capture/framequeue.h"
#include "capture/xcapture.h"
#include "core/frameclock.h"
#include "core/log.h"
#include "encode/codecmodule.h"
#include "encode/videoencoder.h"
#include "encode/videostage.h"
#include "mux/muxer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace scnlib {

namespace {

constexpr int kAudioBitRate = 160000;
// How long the start waits for the encoder's warm-up. On an idle machine it
// ends well within this (160-190 ms at 1080p) and the recording begins warm;
// on one core shared with busy programs it took 1-3 s, which the caller (the
// window's thread) would otherwise wait and the recording would not get:
// past this the clock starts, and the queue keeps the first picture and the
// latest until the encoder is ready.
constexpr auto kWarmUpWait = std::chrono::milliseconds(500);

} // namespace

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
    std::unique_ptr<VideoEncoder> video;
    std::unique_ptr<AacEncoder> aac; // from the codec module
    std::mutex muxMutex;
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    RecordingFailure firstFailure; // failureMutex
    dev_t fileDev = 0;             // the file as it was made
    ino_t fileIno = 0;

    FrameClock clock;
    FrameQueue queue;
    std::atomic<int> pendingClicks{0}; // capture thread to audio thread
    std::unique_ptr<CaptureStage> capture;
    std::unique_ptr<VideoStage> videoStage;
    std::unique_ptr<SoundMixer> mixer;
    std::thread captureThread, videoThread, audioThread;
    std::thread warmUp; // the encoder's warm-up, joined by the video thread
    std::mutex warmUpMutex;
    std::condition_variable warmUpCv;
    bool warmUpDone = false; // warmUpMutex
    bool warmedUp = false;   // set before warmUpDone

    ~Impl()
    {
        if (warmUp.joinable())
            warmUp.join();
        if (cfg.fd >= 0)
            ::close(cfg.fd);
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

    bool openVideo(MuxVideoTrack &track, std::string &error)
    {
        const Rect &a = cfg.area;
        frameRateFraction(cfg.fps, track.rateNum, track.rateDen);
        track.width = a.w;
        track.height = a.h;
        VideoEncoderRequest r;
        r.width = a.w;
        r.height = a.h;
        r.rateNum = track.rateNum;
        r.rateDen = track.rateDen;
        r.fps = cfg.fps;
        r.settings = videoEncoderSettings(cfg.quality, a.w, a.h, cfg.fps);
        if (cfg.gpu)
            video = openVaapiVideoEncoder(r);
        if (!video)
            video = openX264VideoEncoder(r, error);
        if (!video)
            return false;
        track.sps = video->sps();
        track.pps = video->pps();
        track.reorderDelay = video->reorderDelay();
        if (!queue.allocate(a.w, a.h, cfg.fps, error))
            return false;
        // The warm-up (see X264Encoder::warmUp) runs beside the rest of the
        // start (the sound encoder, the container, the capture), and on past
        // it when it takes longer than kWarmUpWait; the video thread codes
        // once it is done. It codes one of the queue's pictures, held from
        // the capture until then, whose pages the capture then fills (a
        // picture of its own cost 760 more page faults at each 1080p start).
        Picture *blank = queue.hold();
        warmUp = std::thread([this, blank] {
            const size_t luma = size_t(blank->stride) * size_t(cfg.area.h);
            std::memset(blank->y, 16, luma);
            std::memset(blank->uv, 128, luma / 2);
            const bool ok = video->warmUp(blank->y, blank->uv, blank->stride);
            queue.release(blank);
            std::lock_guard<std::mutex> l(warmUpMutex);
            warmedUp = ok;
            warmUpDone = true;
            warmUpCv.notify_all();
        });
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
        if (aac->frameSamples() != SoundMixer::kFrame) {
            error = "the AAC encoder wants frames of another size";
            return false;
        }
        track.sampleRate = AudioHub::kRate;
        track.channels = AudioHub::kChannels;
        track.config = aac->config();
        track.bitRate = kAudioBitRate;
        track.frameSamples = SoundMixer::kFrame;
        track.primingSamples = aac->delaySamples();
        return true;
    }

    bool open(std::string &error)
    {
        mux = Muxer::create(cfg.format);
        if (!mux) {
            error = "no writer for the " + cfg.format + " container";
            return false;
        }
        MuxVideoTrack videoTrack;
        MuxAudioTrack audioTrack;
        if (!openVideo(videoTrack, error))
            return false;
        bool wantAudio = cfg.source[0] || cfg.source[1] || cfg.clickTrack;
        std::string audioError;
        if (wantAudio && !openAudio(audioTrack, audioError)) {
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
        return mux->open(fd, cfg.path, videoTrack, aac ? &audioTrack : nullptr, error);
    }

    // The start's wait for the warm-up: false when it failed within it.
    bool warmUpFailed(std::string &error)
    {
        std::unique_lock<std::mutex> l(warmUpMutex);
        if (warmUpCv.wait_for(l, kWarmUpWait, [this] { return warmUpDone; }) && !warmedUp) {
            error = "the video encoder failed on its first picture";
            return true;
        }
        if (!warmUpDone)
            logInfo("video: the encoder's warm-up goes on past the start");
        return false;
    }

    // The video thread's body: the encoder's warm-up first.
    void runVideo()
    {
        warmUp.join();
        if (!warmedUp)
            fail(SCNLIB_FAILURE_ENCODER, "the video encoder failed on its first picture");
        videoStage->run();
    }

    void writeVideo(const VideoPacketView &v)
    {
        MuxPacket p;
        p.data = v.data;
        p.size = v.size;
        p.pts = v.pts;
        p.dts = v.dts;
        p.key = v.key;
        std::string error;
        std::lock_guard<std::mutex> l(muxMutex);
        if (!mux->writeVideo(p, error))
            muxFailed(error);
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

    // Read after the threads have ended (or as a snapshot while they run).
    RecordingStatistics statistics() const
    {
        RecordingStatistics st;
        st.framesCoded = videoStage ? videoStage->framesSent() : 0;
        st.framesDropped = queue.dropped();
        st.queueDepth = queue.depth();
        st.queueDeepest = queue.deepest();
        if (capture && !captureThread.joinable()) {
            st.framesLate = capture->framesLate();
            st.framesRepeated = capture->framesRepeated();
            st.framesUnchanged = capture->framesUnchanged();
            st.framesLeftAtStop = capture->framesLeftAtStop();
        }
        return st;
    }

    // The stages, once the encoders and the container are open.
    void makeStages()
    {
        CaptureStage::Options co;
        co.area = cfg.area;
        co.fps = cfg.fps;
        co.everySlot = video->wantsEverySlot();
        co.pointerOptions = cfg.pointerOptions;
        capture = std::make_unique<CaptureStage>(co, *screen, clock, queue, pendingClicks,
                                                 [this](const auto &r) { fail(SCNLIB_FAILURE_CAPTURE, r); });
        auto encoderFailed = [this](const std::string &r) { fail(SCNLIB_FAILURE_ENCODER, r); };
        videoStage = std::make_unique<VideoStage>(
            queue, *video, cfg.fps, [this](const VideoPacketView &p) { writeVideo(p); }, encoderFailed);
        if (aac) {
            SoundMixer::Options mo;
            mo.hub = cfg.audio;
            for (int s = 0; s < 2; ++s) {
                mo.source[s] = cfg.source[s];
                mo.volume[s] = cfg.volume[s];
            }
            mixer = std::make_unique<SoundMixer>(
                mo, *aac, clock, pendingClicks,
                [this](std::vector<EncodedPacket> &p) { writeAudioPackets(p); }, encoderFailed);
        }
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
    impl->cfg = config; // the descriptor is closed with impl unless the writer takes it
    impl->screen = std::move(screen);
    if (!impl->open(error) || !impl->screen->startCapture(config.area, error) || impl->warmUpFailed(error))
        return nullptr;
    Impl *p = impl.get();
    p->makeStages();
    if (p->cfg.audio) {
        p->cfg.audio->clearFifos();
        p->cfg.audio->setTaking(true);
    }
    p->clock.start();
    p->captureThread = std::thread([p] { p->capture->run(); });
    p->videoThread = std::thread([p] { p->runVideo(); });
    if (p->mixer)
        p->audioThread = std::thread([p] { p->mixer->run(); });
    logInfo("recording %s (%dx%d at %d,%d)%s", config.path.c_str(), config.area.w, config.area.h,
            config.area.x, config.area.y, p->aac ? " with sound" : " without sound");
    return std::unique_ptr<Recording>(new Recording(std::move(impl)));
}

void Recording::pause()
{
    d->clock.pause([this] {
        if (d->cfg.audio)
            d->cfg.audio->setTaking(false);
    });
}

void Recording::resume()
{
    // The sound before the pause still waits in the FIFOs; what comes now is
    // placed after it by its time.
    d->clock.resume([this] {
        if (d->cfg.audio)
            d->cfg.audio->setTaking(true);
    });
}

bool Recording::paused() const { return d->clock.paused(); }

int64_t Recording::recordedMs() const { return d->clock.recordedMs(); }

void Recording::pointerOptionsChanged() { d->clock.wake(); }

RecordingStatistics Recording::statistics() const { return d->statistics(); }

bool Recording::usingHardware() const { return d->video && d->video->isHardware(); }
bool Recording::hasSoundTrack() const { return d->aac != nullptr; }

RecordingFailure Recording::failure()
{
    if (!d->clock.stopping())
        d->checkFile();
    std::lock_guard<std::mutex> l(d->failureMutex);
    return d->firstFailure;
}

bool Recording::finish()
{
    if (d->clock.stopping() && !d->captureThread.joinable())
        return !d->failed;
    // Before the threads end: a file deleted under the recording is lost
    // however well it is finished.
    d->checkFile();
    const int64_t stopMs = d->clock.stop();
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
    const RecordingStatistics st = d->statistics();
    logInfo(
        "recording finished: %s, %lld ms, %lld frames coded (%lld slots left out as the capture came late, "
        "%lld pictures dropped as the encoder was behind, %lld repeated, %lld of an unchanged screen, %lld "
        "left waiting at the stop), %lld pointer clicks, encoder effort %lld steps down and %lld up, lowest "
        "step %d of %d (opened at %d), at most %d of %d pictures waiting, encode calls up to %.0f ms (key "
        "frames %.0f ms)",
        d->cfg.path.c_str(), (long long)stopMs, (long long)st.framesCoded, (long long)st.framesLate,
        (long long)st.framesDropped, (long long)st.framesRepeated, (long long)st.framesUnchanged,
        (long long)st.framesLeftAtStop, (long long)d->capture->clicks(),
        (long long)d->videoStage->effortDown(), (long long)d->videoStage->effortUp(),
        d->videoStage->effortLowest(), d->videoStage->effortSteps() - 1, d->videoStage->effortOpened(),
        st.queueDeepest, st.queueDepth, d->videoStage->longestCallMs(), d->videoStage->longestKeyCallMs());
    return !d->failed;
}

} // namespace scnlib
