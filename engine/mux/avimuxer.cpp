#include "mux/avimuxer.h"

#include "mux/h264util.h"

#include <algorithm>
#include <string>

namespace scnlib {

namespace {

constexpr uint32_t kSuperIndexEntries = 256; // RIFFs of up to 1 GiB: 256 GiB
constexpr uint32_t kSuperIndexBytes = 24 + 16 * kSuperIndexEntries;
constexpr uint32_t kIdx1Key = 0x10;      // AVIIF_KEYFRAME
constexpr uint32_t kNotKey = 0x80000000; // standard index: not a key frame
constexpr uint32_t kHasIndex = 0x10, kInterleaved = 0x100;
constexpr uint64_t kLargestChunk = 0x7FFFFFFF; // a RIFF's 32-bit size must still hold it

const char *chunkId(int stream) { return stream == 0 ? "00dc" : "01wb"; }

} // namespace

bool AviMuxer::writeHeader(std::string &error)
{
    streams_ = hasAudio_ ? 2 : 1;
    for (const std::vector<uint8_t> *ps : {&video_.sps, &video_.pps}) {
        parameterSets_.insert(parameterSets_.end(), {0, 0, 0, 1});
        parameterSets_.insert(parameterSets_.end(), ps->begin(), ps->end());
    }

    ByteWriter w;
    size_t riff = w.beginList("RIFF", "AVI ");
    size_t hdrl = w.beginList("LIST", "hdrl");
    size_t avih = w.beginChunk("avih");
    w.le32(uint32_t((1000000LL * video_.rateDen + video_.rateNum / 2) / video_.rateNum));
    w.le32(0); // max bytes per second
    w.le32(0); // padding granularity
    w.le32(kHasIndex | kInterleaved);
    avihFrames_ = w.size();
    w.le32(0);
    w.le32(0); // initial frames
    w.le32(uint32_t(streams_));
    avihBuffer_ = w.size();
    w.le32(0);
    w.le32(uint32_t(video_.width));
    w.le32(uint32_t(video_.height));
    w.zeros(16);
    w.endChunk(avih);

    for (int s = 0; s < streams_; ++s) {
        bool video = s == 0;
        Stream &st = stream_[s];
        size_t strl = w.beginList("LIST", "strl");
        size_t strh = w.beginChunk("strh");
        w.fourcc(video ? "vids" : "auds");
        if (video)
            w.fourcc("H264");
        else
            w.le32(0);
        w.le32(0); // flags
        w.le32(0); // priority, language
        w.le32(0); // initial frames
        // Audio: every chunk is one AAC frame of frameSamples samples.
        w.le32(uint32_t(video ? video_.rateDen : audio_.frameSamples));
        w.le32(uint32_t(video ? video_.rateNum : audio_.sampleRate));
        w.le32(0); // start
        st.strhLength = w.size();
        w.le32(0);
        st.strhBuffer = w.size();
        w.le32(0);
        w.le32(0xFFFFFFFF); // quality: default
        w.le32(0);          // sample size: chunks vary
        w.le16(0);
        w.le16(0);
        w.le16(video ? uint32_t(video_.width) : 0);
        w.le16(video ? uint32_t(video_.height) : 0);
        w.endChunk(strh);

        size_t strf = w.beginChunk("strf");
        if (video) { // BITMAPINFOHEADER
            w.le32(40);
            w.le32(uint32_t(video_.width));
            w.le32(uint32_t(video_.height));
            w.le16(1);
            w.le16(24);
            w.fourcc("H264");
            w.le32(uint32_t(video_.width * video_.height * 3));
            w.zeros(16);
        } else { // WAVEFORMATEX with the AudioSpecificConfig behind it
            w.le16(0x00FF);
            w.le16(uint32_t(audio_.channels));
            w.le32(uint32_t(audio_.sampleRate));
            w.le32(uint32_t(audio_.bitRate / 8));
            w.le16(uint32_t(audio_.frameSamples));
            w.le16(16);
            w.le16(uint32_t(audio_.config.size()));
            w.append(audio_.config);
        }
        w.endChunk(strf);

        // The super index, filled in at the end.
        st.indx = w.size();
        size_t indx = w.beginChunk("indx");
        w.zeros(kSuperIndexBytes);
        w.endChunk(indx);
        w.endChunk(strl);
    }

    size_t odml = w.beginList("LIST", "odml");
    size_t dmlh = w.beginChunk("dmlh");
    dmlhFrames_ = w.size();
    w.zeros(248);
    w.endChunk(dmlh);
    w.endChunk(odml);
    w.endChunk(hdrl);

    moviStart_ = w.size();
    w.beginList("LIST", "movi");
    riffStart_ = riff;
    riffs_ = 1;
    return file_.write(w.data(), w.size(), error);
}

uint64_t AviMuxer::indexBytes() const
{
    // Standard indexes of all streams, and idx1 in the first RIFF.
    return 32 * 2 + 8 * entries_.size() + (riffs_ == 1 ? 8 + 16 * entries_.size() : 0);
}

bool AviMuxer::writeChunk(int stream, const std::vector<uint8_t> &front, const uint8_t *data, size_t size,
                          bool key, std::string &error)
{
    uint64_t bytes = 8 + front.size() + size + ((front.size() + size) & 1);
    if (front.size() + size > kLargestChunk) {
        error = "a packet of " + std::to_string(front.size() + size)
            + " bytes is larger than an AVI chunk may be";
        return false;
    }
    if (!entries_.empty() && file_.position() + bytes + indexBytes() + 16 - riffStart_ > riffLimit_) {
        // The RIFF is full. Past the last one the super index can name,
        // the file ends here (the room for this RIFF's index is kept).
        const int most =
            maxRiffs_ > 0 ? std::min<int>(maxRiffs_, kSuperIndexEntries) : int(kSuperIndexEntries);
        if (riffs_ >= most) {
            error = "the AVI file reached the largest size it can index (" + std::to_string(most)
                + " RIFFs of " + std::to_string(riffLimit_ >> 20) + " MiB)";
            return false;
        }
        if (!closeRiff(error) || !startRiff(error))
            return false;
    }
    Stream &st = stream_[stream];
    uint32_t total = uint32_t(front.size() + size);
    ByteWriter h;
    h.fourcc(chunkId(stream));
    h.le32(total);
    static const uint8_t pad = 0;
    const uint64_t at = file_.position();
    if (!file_.write({{h.data(), 8}, {front.data(), front.size()}, {data, size}, {&pad, total & 1}}, error))
        return false;
    entries_.push_back({stream, at, total, key});
    ++st.chunks;
    ++st.inRiff;
    st.largest = std::max(st.largest, total);
    return true;
}

bool AviMuxer::putPacket(Track track, const MuxPacket &p, std::string &error)
{
    static const std::vector<uint8_t> none;
    if (track == Audio)
        return writeChunk(1, none, p.data, p.size, true, error);
    if (!videoStarted_) {
        videoStarted_ = true;
        videoOrigin_ = std::min<int64_t>(p.dts, 0);
    }
    // AVI has no time stamps: each chunk is the next frame slot, so skipped
    // slots get empty chunks to keep the frames (and the sound) in time.
    while (int64_t(stream_[0].chunks) < p.dts - videoOrigin_)
        if (!writeChunk(0, none, nullptr, 0, false, error))
            return false;
    // Key frames carry their parameter sets, as a player starting there needs them.
    bool hasSps = false;
    if (p.key)
        for (const NalUnit &n : splitAnnexB(p.data, p.size))
            hasSps |= n.type() == NalSps;
    return writeChunk(0, p.key && !hasSps ? parameterSets_ : none, p.data, p.size, p.key, error);
}

bool AviMuxer::closeRiff(std::string &error)
{
    // Nothing changes unless the indexes were written: after a failed write
    // the RIFF can still be closed once room is made.
    ByteWriter w;
    uint64_t at = file_.position();
    SuperEntry added[2];
    for (int s = 0; s < streams_; ++s) {
        Stream &st = stream_[s];
        if (st.super.size() >= kSuperIndexEntries) {
            error = "the AVI file is longer than its index can hold";
            return false;
        }
        size_t ix = w.beginChunk(s == 0 ? "ix00" : "ix01");
        w.le16(2); // longs per entry
        w.u8(0);   // index sub-type
        w.u8(1);   // index of chunks
        w.le32(st.inRiff);
        w.fourcc(chunkId(s));
        w.le64(riffStart_); // base of the offsets below
        w.le32(0);
        for (const Entry &e : entries_)
            if (e.stream == s) {
                w.le32(uint32_t(e.at + 8 - riffStart_)); // the chunk's data
                w.le32(e.size | (e.key ? 0 : kNotKey));
            }
        w.endChunk(ix);
        added[s] = {at + ix, uint32_t(w.size() - ix), st.inRiff};
    }
    uint64_t moviEnd = at + w.size();
    if (riffs_ == 1) {
        size_t idx1 = w.beginChunk("idx1");
        for (const Entry &e : entries_) {
            w.fourcc(chunkId(e.stream));
            w.le32(e.key ? kIdx1Key : 0);
            w.le32(uint32_t(e.at - (moviStart_ + 8))); // from the list type 'movi'
            w.le32(e.size);
        }
        w.endChunk(idx1);
    }
    ByteWriter sizes;
    sizes.le32(uint32_t(moviEnd - moviStart_ - 8));
    sizes.le32(uint32_t(at + w.size() - riffStart_ - 8));
    if (!file_.write(w.data(), w.size(), error))
        return false;
    if (riffs_ == 1)
        firstRiffFrames_ = stream_[0].chunks;
    for (int s = 0; s < streams_; ++s) {
        stream_[s].super.push_back(added[s]);
        stream_[s].inRiff = 0;
    }
    entries_.clear();
    return file_.patch(moviStart_ + 4, sizes.data(), 4, error)
        && file_.patch(riffStart_ + 4, sizes.data() + 4, 4, error);
}

bool AviMuxer::startRiff(std::string &error)
{
    ByteWriter w;
    w.beginList("RIFF", "AVIX");
    w.beginList("LIST", "movi");
    riffStart_ = file_.position();
    moviStart_ = riffStart_ + 12;
    ++riffs_;
    return file_.write(w.data(), w.size(), error);
}

bool AviMuxer::writeTrailer(std::string &error)
{
    if (!lastRiffClosed_) {
        if (!closeRiff(error))
            return false;
        lastRiffClosed_ = true;
    }
    return patchHeaders(error);
}

bool AviMuxer::dropChunks(uint64_t bytes, std::string &error)
{
    uint64_t end = file_.position();
    while (!entries_.empty() && file_.position() - end < bytes) {
        Stream &st = stream_[entries_.back().stream];
        --st.chunks;
        --st.inRiff;
        end = entries_.back().at;
        entries_.pop_back();
    }
    return file_.truncate(end, error);
}

bool AviMuxer::endAfterFailure(std::string &error)
{
    // The indexes of the last RIFF and the counts in the headers are what a
    // player needs. Patching the headers takes no room; when the disk has none
    // for the indexes, chunks at the end are given up until they fit, a block
    // more each time.
    uint64_t slack = 4096;
    for (;;) {
        std::string e;
        if (writeTrailer(e))
            return true;
        if (!lastRiffClosed_ && entries_.empty() && riffs_ > 1) {
            // An 'AVIX' without chunks: gone, the one before it is complete.
            if (!file_.truncate(riffStart_, error))
                return false;
            --riffs_;
            lastRiffClosed_ = true;
            continue;
        }
        if (lastRiffClosed_ || entries_.empty()) {
            error = e;
            return false;
        }
        if (!dropChunks(indexBytes() + slack, error))
            return false;
        slack *= 2;
    }
}

bool AviMuxer::patchHeaders(std::string &error)
{
    uint32_t largest = 0;
    for (int s = 0; s < streams_; ++s) {
        Stream &st = stream_[s];
        largest = std::max(largest, st.largest);
        ByteWriter w;
        w.le32(st.chunks);
        w.le32(st.largest);
        ByteWriter indx;
        size_t chunk = indx.beginChunk("indx");
        indx.le16(4); // longs per entry
        indx.u8(0);
        indx.u8(0); // index of indexes
        indx.le32(uint32_t(st.super.size()));
        indx.fourcc(chunkId(s));
        indx.zeros(12);
        for (const SuperEntry &e : st.super) {
            indx.le64(e.at);
            indx.le32(e.size);
            indx.le32(e.duration);
        }
        indx.zeros(kSuperIndexBytes + 8 - indx.size());
        indx.endChunk(chunk);
        if (!file_.patch(st.strhLength, w.data(), 4, error)
            || !file_.patch(st.strhBuffer, w.data() + 4, 4, error)
            || !file_.patch(st.indx, indx.data(), indx.size(), error))
            return false;
    }
    ByteWriter v;
    v.le32(firstRiffFrames_);
    v.le32(largest + 8);
    v.le32(stream_[0].chunks);
    return file_.patch(avihFrames_, v.data(), 4, error) && file_.patch(avihBuffer_, v.data() + 4, 4, error)
        && file_.patch(dmlhFrames_, v.data() + 8, 4, error);
}

} // namespace scnlib
