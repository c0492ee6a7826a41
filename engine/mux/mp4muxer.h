// Fragmented MP4: ftyp and a moov without samples up front, then a moof+mdat
// pair about every quarter second (of media time or of real time, whichever
// comes first; the first one at the first picture), each written as soon as
// it is cut, so a file cut off by a kill plays up to its last whole fragment. The durations in the
// header are written in place after each fragment (readers that trust the
// header show a cut-off file's real length); finish() writes the last
// fragment and its durations.
#pragma once

#include "mux/bytewriter.h"
#include "mux/interleavedmuxer.h"

namespace scnlib {

class Mp4Muxer : public InterleavedMuxer {
protected:
    bool writeHeader(std::string &error) override;
    bool putPacket(Track track, const MuxPacket &p, std::string &error) override;
    bool writeTrailer(std::string &error) override;
    bool endAfterFailure(std::string &error) override;
    bool trimsAudioPriming() const override { return true; } // by an edit list
    bool interleaves() const override { return false; }      // each fragment holds a run per track

private:
    struct Sample {
        uint32_t size;
        int64_t pts, dts; // track units
        bool key;
    };
    struct TrackState {
        uint32_t id = 0;
        uint32_t timescale = 0;
        int64_t ticksPerUnit = 1;    // media ticks per frame or per sample
        int64_t defaultDuration = 1; // track units of a sample whose successor is unknown
        bool started = false;
        int64_t presentShift =
            0; // track units added to pts: the B-frame delay or the audio priming, taken out by an edit list
        int64_t decodeShift = 0; // track units added to dts so decode times start at or above 0
        std::vector<Sample> samples;
        std::vector<uint8_t> data;
        int64_t maxEnd = 0;                                          // media ticks where presentation ends
        size_t tkhdDuration = 0, mdhdDuration = 0, elstDuration = 0; // offsets of the fields in the file
    };

    void writeTrack(ByteWriter &w, TrackState &t, bool video);
    void writeSampleEntry(ByteWriter &w, bool video);
    bool patchDurations(std::string &error);
    double seconds(Track track, int64_t units) const;
    // Writes the held samples as one fragment. nextVideoDts: the dts of the
    // video packet that cut it, when it is one.
    bool writeFragment(const int64_t *nextVideoDts, std::string &error);
    void writeTraf(ByteWriter &w, TrackState &t, const int64_t *nextDts, size_t &trunOffsetField);

    TrackState tracks_[2];
    double fragmentStart_ = 0;     // seconds of media time
    double fragmentWallStart_ = 0; // steady-clock seconds
    uint32_t sequence_ = 0;
    size_t mvhdDuration_ = 0, mehdDuration_ = 0;
};

} // namespace scnlib
