// AVI with the OpenDML extensions, so files pass 4 GB: the first RIFF 'AVI '
// holds the headers (with a super index per stream reserved for 256 RIFFs),
// later ones are 'AVIX'. Each RIFF ends before its size limit with a standard
// index per stream ('ix00', 'ix01'); the first also gets the legacy idx1.
// A file that reaches the last RIFF the super index can name fails with a
// limit error and is ended there like one whose write failed.
#pragma once

#include "mux/bytewriter.h"
#include "mux/interleavedmuxer.h"

namespace scnlib {

class AviMuxer : public InterleavedMuxer {
public:
    // Bytes a RIFF may take (1 GiB unless set); tests set it small.
    void setRiffLimit(uint64_t bytes) { riffLimit_ = bytes; }
    // RIFFs a file may have (as many as the super index holds unless set
    // lower); tests set it small.
    void setMaxRiffs(int riffs) { maxRiffs_ = riffs; }

protected:
    bool writeHeader(std::string &error) override;
    bool putPacket(Track track, const MuxPacket &p, std::string &error) override;
    bool writeTrailer(std::string &error) override;
    bool endAfterFailure(std::string &error) override;

private:
    struct Entry {
        int stream;
        uint64_t at; // the chunk header's offset in the file
        uint32_t size;
        bool key;
    };
    struct SuperEntry {
        uint64_t at;
        uint32_t size, duration;
    };
    struct Stream {
        size_t strhLength = 0, strhBuffer = 0, indx = 0; // offsets of the fields in the file
        std::vector<SuperEntry> super;
        uint32_t chunks = 0; // in the whole file (video: frame slots)
        uint32_t inRiff = 0; // in the current RIFF
        uint32_t largest = 0;
    };

    bool writeChunk(int stream, const std::vector<uint8_t> &front, const uint8_t *data, size_t size, bool key,
                    std::string &error);
    bool closeRiff(std::string &error);
    bool startRiff(std::string &error);
    uint64_t indexBytes() const;
    bool patchHeaders(std::string &error);
    // Gives up chunks at the end of the current RIFF until at least bytes
    // are freed (or none is left).
    bool dropChunks(uint64_t bytes, std::string &error);

    uint64_t riffLimit_ = uint64_t(1) << 30;
    int streams_ = 1;
    Stream stream_[2];
    bool videoStarted_ = false;
    int64_t videoOrigin_ = 0;            // the dts of frame slot 0
    std::vector<uint8_t> parameterSets_; // SPS and PPS in Annex B, put before key frames without them
    uint64_t riffStart_ = 0, moviStart_ = 0;
    int riffs_ = 0;
    int maxRiffs_ = 0; // 0: as many as the super index holds
    bool lastRiffClosed_ = false;
    uint32_t firstRiffFrames_ = 0;
    std::vector<Entry> entries_; // of the current RIFF
    size_t avihFrames_ = 0, avihBuffer_ = 0, dmlhFrames_ = 0;
};

} // namespace scnlib
