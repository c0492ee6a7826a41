// FLV: header, onMetaData (duration and file size filled in at the end), the
// AVC and AAC sequence headers, then one tag per packet in time order with
// millisecond time stamps; B-frames carry their composition offset. A packet
// too large for a tag (16 MiB) fails like a write error: the file then ends
// with its last whole tag.
#pragma once

#include "mux/bytewriter.h"
#include "mux/interleavedmuxer.h"

namespace scnlib {

class FlvMuxer : public InterleavedMuxer {
protected:
    bool writeHeader(std::string &error) override;
    bool putPacket(Track track, const MuxPacket &p, std::string &error) override;
    bool writeTrailer(std::string &error) override;
    bool endAfterFailure(std::string &error) override;

private:
    // One tag: the 11-byte tag header, head and body as its data, then the
    // PreviousTagSize.
    bool writeTag(int type, int64_t timeMs, const ByteWriter &head, const uint8_t *body, size_t bodySize,
                  std::string &error);
    int64_t toMs(Track track, int64_t units) const;
    bool writeEndOfSequence(std::string &error);
    bool patchMetadata(std::string &error);

    std::vector<uint8_t> nals_; // a video packet's length-prefixed NAL units
    int64_t lastVideoMs_ = 0;
    int64_t endMs_ = 0; // where the last frame or sound ends
    bool endWritten_ = false;
    size_t durationAt_ = 0, fileSizeAt_ = 0; // the metadata values in the file
};

} // namespace scnlib
