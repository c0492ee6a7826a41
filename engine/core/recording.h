// One recording: opens the encoders and the container, starts the capture
// thread (capture/capturestage.h), the video thread (encode/videostage.h) and
// the audio thread (audio/soundmixer.h), and ends them at the stop. Its methods
// are called from one thread (the engine's caller); the stages write into the
// container under its mutex and report failures here.
#pragma once

#include "audio/audiohub.h"
#include "capture/overlay.h"
#include "core/engineutil.h"
#include "encode/encoderpolicy.h"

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

// The container for a file extension (".mp4" -> "mp4"); null when unknown.
const char *containerForExtension(const std::string &ext);

// What went wrong with a recording: a ScnLibStatus.h code and the reason.
struct RecordingFailure {
    int code = 0; // SCNLIB_FAILURE_NONE
    std::string reason;
    int systemError = 0; // errno of the video file's creation that failed the start; 0 otherwise
};

// What happened to the frame slots of a recording. The capture's counts are
// known once it has ended (zero before).
struct RecordingStatistics {
    int64_t framesCoded = 0;              // pictures handed to the encoder
    int64_t framesLate = 0;               // slots left out because the capture came late
    int64_t framesDropped = 0;            // pictures dropped because the encoder was behind
    int64_t framesRepeated = 0;           // the previous picture given again
    int64_t framesUnchanged = 0;          // slots of an unchanged screen
    int64_t framesLeftAtStop = 0;         // pictures waiting at the stop, which does not wait for them
    int queueDepth = 0, queueDeepest = 0; // pictures the queue may hold, and held at most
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
    // The capture reads the pointer options anew now.
    void pointerOptionsChanged();
    // Ends capture, drains the encoders and closes the file. Returns false when
    // something failed on the way (logged); the file is playable up to there.
    bool finish();
    bool usingHardware() const;
    // Whether the file has a sound track (none without the codec module).
    bool hasSoundTrack() const;
    RecordingStatistics statistics() const;
    // The first failure so far (none while all is well); also looks whether
    // the file is still where it was made.
    RecordingFailure failure();

    struct Impl;

private:
    explicit Recording(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace scnlib
