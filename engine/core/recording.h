// One recording: the capture thread (frame clock, X11 grab, pointer overlay,
// colour conversion), the video encoding thread and the audio mixing/encoding
// thread, all writing into one container.
#pragma once

#include "audio/audiohub.h"
#include "capture/overlay.h"
#include "core/engineutil.h"
#include "encode/x264encoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace scnlib {

class X11Screen;

struct RecordingConfig {
    std::string path;   // the file, already created (empty) by the caller
    int fd = -1;        // that file, open for writing; the recording owns it
    std::string format; // "mp4", "avi" or "flv"
    Rect area;
    double fps = 30;
    int quality = 23;
    bool gpu = false;
    bool source[2] = {false, false}; // sources mixed in (microphone, system sound)
    int volume[2] = {100, 100};
    bool clickTrack = false;         // an audio track for the click sound alone
    std::shared_ptr<AudioHub> audio; // null: no sound server
    std::function<PointerOptions()> pointerOptions;
};

// Encoder settings for a quality number at a pixel rate: chosen so that the
// software encoder keeps real time on two cores and writes files no larger
// than x264's defaults for its preset at the same SSIM.
struct VideoEncoderSettings {
    const char *preset;
    const char *tuning; // x264 options over the preset
    double crf;
    int keyint;
    int threads;
    int hardwareQp; // the VAAPI encoder's constant QP
};
VideoEncoderSettings videoEncoderSettings(int quality, int width, int height, double fps);
// The x264 encoder's configuration for those settings at a size and rate.
X264Config x264Config(const VideoEncoderSettings &es, int width, int height, int rateNum, int rateDen);
// The container for a file extension (".mp4" -> "mp4"); null when unknown.
const char *containerForExtension(const std::string &ext);

// What went wrong with a recording: a ScnLibStatus.h code and the reason.
struct RecordingFailure {
    int code = 0; // SCNLIB_FAILURE_NONE
    std::string reason;
};

class Recording {
public:
    static std::unique_ptr<Recording> start(const RecordingConfig &config, std::unique_ptr<X11Screen> screen,
                                            std::string &error);
    ~Recording();

    void pause();
    void resume();
    bool paused() const;
    int64_t recordedMs() const;
    // Ends capture, drains the encoders and closes the file. Returns false when
    // something failed on the way (logged); the file is playable up to there.
    bool finish();
    bool usingHardware() const;
    // The first failure so far (none while all is well); also looks whether
    // the file is still where it was made.
    RecordingFailure failure();

    struct Impl;

private:
    explicit Recording(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace scnlib
