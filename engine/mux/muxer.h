// The engine's own container writers (fragmented MP4, AVI with the OpenDML
// extensions, FLV): plain C++ and POSIX, so a recording process need not map
// the FFmpeg libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scnlib {

struct MuxVideoTrack {
    int width = 0, height = 0;
    int rateNum = 30, rateDen = 1; // frame rate; video time stamps count frames (time base rateDen/rateNum)
    std::vector<uint8_t> sps, pps; // H.264 parameter sets, without start codes
    int reorderDelay = 0;          // frames of B-frame delay (0 when no B-frames)
};

struct MuxAudioTrack {
    int sampleRate = 48000, channels = 2; // audio time stamps count samples
    std::vector<uint8_t> config;          // AAC AudioSpecificConfig (2 bytes for AAC-LC)
    int bitRate = 160000;
    int frameSamples = 1024;
    int primingSamples = 0; // the encoder's delay: the first packet's pts is -primingSamples
};

struct MuxPacket {
    const uint8_t *data = nullptr;
    size_t size = 0;
    int64_t pts = 0, dts = 0; // in the track's units (frames or samples); dts <= pts
    bool key = false;
};

// Writes one file with one H.264 video track and optionally one AAC track.
// Video packets are Annex B access units (start codes of 3 or 4 bytes; may
// contain SPS/PPS/SEI NAL units); audio packets are raw AAC frames.
// Per track, dts must rise and pts must not be below dts; presentation time 0
// of both tracks is the same instant. Audio before 0 is the encoder's priming:
// MP4 leaves it out of the presentation with an edit list; AVI and FLV have no
// such means, so their writers leave out the packets that are nothing but
// priming (sound would otherwise lag by that much, 21 ms).
// Calls come from several threads but never at once (the caller serialises
// them). After the first failure (a write error, or a file or packet larger
// than the format can hold) every call fails with the same error; nothing is
// retried, and finish() ends the file at the last unit written whole, so it
// plays up to there.
class Muxer {
public:
    virtual ~Muxer() = default;
    // "mp4", "avi" or "flv"; null for anything else.
    static std::unique_ptr<Muxer> create(const std::string &format);
    // Creates/truncates path and writes the header. audio may be null.
    virtual bool open(const std::string &path, const MuxVideoTrack &video, const MuxAudioTrack *audio,
                      std::string &error) = 0;
    // The same into fd, an empty file opened for writing at path; the writer
    // owns fd from then on, also when this fails.
    virtual bool open(int fd, const std::string &path, const MuxVideoTrack &video, const MuxAudioTrack *audio,
                      std::string &error) = 0;
    virtual bool writeVideo(const MuxPacket &p, std::string &error) = 0;
    virtual bool writeAudio(const MuxPacket &p, std::string &error) = 0;
    // Flushes what is held, writes indexes/trailer, fixes up durations,
    // closes. The file is complete afterwards. After a failure it is ended at
    // its last whole unit and the first failure is returned.
    virtual bool finish(std::string &error) = 0;
    // Whether the first failure was the file's (a write the system refused:
    // full disk, file-size limit, I/O error) rather than the format's limit.
    virtual bool writeFailed() const = 0;
};

} // namespace scnlib
