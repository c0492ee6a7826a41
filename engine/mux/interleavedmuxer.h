// What the three container writers share: argument checks, the output file,
// the sticky first error, and the interleaving of the two tracks. Packets are
// held and handed to the format in decode-time order across the tracks, once
// the other track has reached that time or after a second of holding (unless
// the format needs no interleaving).
#pragma once

#include "mux/muxer.h"
#include "mux/muxfile.h"

#include <deque>

namespace scnlib {

class InterleavedMuxer : public Muxer {
public:
    bool open(const std::string &path, const MuxVideoTrack &video, const MuxAudioTrack *audio,
              std::string &error) final;
    bool open(int fd, const std::string &path, const MuxVideoTrack &video, const MuxAudioTrack *audio,
              std::string &error) final;
    bool writeVideo(const MuxPacket &p, std::string &error) final;
    bool writeAudio(const MuxPacket &p, std::string &error) final;
    bool finish(std::string &error) final;
    bool writeFailed() const final { return file_.writeFailed(); }

protected:
    enum Track { Video = 0, Audio = 1 };

    // The format's parts; each is called at most once per packet, in order.
    virtual bool writeHeader(std::string &error) = 0;
    virtual bool putPacket(Track track, const MuxPacket &p, std::string &error) = 0;
    virtual bool writeTrailer(std::string &error) = 0;
    // After a failure: ends the file at its last whole unit, appending as
    // little as the format needs (room for it is made by giving up units at
    // the end when the disk is full). Nothing held is written any more.
    virtual bool endAfterFailure(std::string &error) = 0;
    // Whether the format keeps the audio priming out of the presentation
    // itself; otherwise the packets wholly in the priming are dropped and
    // the rest reach it moved up by what is left of the priming.
    virtual bool trimsAudioPriming() const { return false; }
    // Whether packets are held and handed on in time order across the
    // tracks. A format that keeps each track's samples apart in its units
    // (MP4's fragments) does without: nothing then waits for a track that
    // starts late or lags, and what is written reaches the file sooner.
    virtual bool interleaves() const { return true; }

    MuxFile file_;
    MuxVideoTrack video_;
    MuxAudioTrack audio_;
    bool hasAudio_ = false;

private:
    struct Held {
        std::vector<uint8_t> data;
        int64_t pts, dts;
        bool key;
    };
    bool write(Track track, const MuxPacket &p, std::string &error);
    bool release(bool all, std::string &error);
    bool failed(std::string &error);
    bool start(const MuxVideoTrack &video, const MuxAudioTrack *audio, std::string &error);
    bool opened(bool fileOpen, std::string &error);
    // dts on a clock both tracks share: units of 1/(rateNum * sampleRate) s.
    int64_t commonTime(Track track, int64_t dts) const;

    enum class State { Idle, Open, Done } state_ = State::Idle;
    bool headerWritten_ = false;
    std::string failure_;
    std::deque<Held> held_[2];
    bool seen_[2] = {false, false};
    int64_t lastDts_[2] = {0, 0};
    int64_t audioShift_ = 0;
};

} // namespace scnlib
