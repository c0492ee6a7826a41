#include "mux/flvmuxer.h"

#include "mux/h264util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace scnlib {

namespace {

enum TagType { AudioTag = 8, VideoTag = 9, ScriptTag = 18 };
constexpr uint8_t kAacSoundFlags = 0xAF; // AAC; rate, size and channel flags as AAC requires them
constexpr int kAvcCodec = 7, kAacCodec = 10;
constexpr size_t kLargestTagData = 0xFFFFFF; // a tag's data size has 24 bits

void amfString(ByteWriter &w, const char *s)
{
    size_t n = std::strlen(s);
    w.be16(uint32_t(n));
    w.append(s, n);
}

// An ECMA-array entry holding a number; returns where its 8 bytes are.
size_t amfNumber(ByteWriter &w, const char *name, double v)
{
    amfString(w, name);
    w.u8(0); // number
    size_t at = w.size();
    w.beDouble(v);
    return at;
}

void amfBool(ByteWriter &w, const char *name, bool v)
{
    amfString(w, name);
    w.u8(1);
    w.u8(v);
}

} // namespace

int64_t FlvMuxer::toMs(Track track, int64_t units) const
{
    double ms = track == Video ? units * 1000.0 * video_.rateDen / video_.rateNum
                               : units * 1000.0 / audio_.sampleRate;
    return int64_t(std::llround(ms));
}

bool FlvMuxer::writeTag(int type, int64_t timeMs, const ByteWriter &head, const uint8_t *body,
                        size_t bodySize, std::string &error)
{
    if (head.size() + bodySize > kLargestTagData) {
        error = "a packet of " + std::to_string(head.size() + bodySize)
            + " bytes is larger than an FLV tag can hold";
        return false;
    }
    uint32_t dataSize = uint32_t(head.size() + bodySize);
    uint32_t t = uint32_t(timeMs);
    ByteWriter h;
    h.u8(uint32_t(type));
    h.be24(dataSize);
    h.be24(t & 0xFFFFFF);
    h.u8(t >> 24); // extended time stamp: the upper byte
    h.be24(0);     // stream id
    ByteWriter tail;
    tail.be32(11 + dataSize);
    return file_.write({{h.data(), h.size()}, {head.data(), head.size()}, {body, bodySize}, {tail.data(), 4}},
                       error);
}

bool FlvMuxer::writeHeader(std::string &error)
{
    ByteWriter w;
    w.append("FLV", 3);
    w.u8(1);
    w.u8(hasAudio_ ? 0x05 : 0x01); // audio and video present
    w.be32(9);
    w.be32(0); // PreviousTagSize0
    if (!file_.write(w.data(), w.size(), error))
        return false;

    ByteWriter meta;
    meta.u8(2); // string
    amfString(meta, "onMetaData");
    meta.u8(8); // ECMA array
    meta.be32(hasAudio_ ? 13 : 7);
    size_t duration = amfNumber(meta, "duration", 0);
    amfNumber(meta, "width", video_.width);
    amfNumber(meta, "height", video_.height);
    amfNumber(meta, "videodatarate", 0);
    amfNumber(meta, "framerate", double(video_.rateNum) / video_.rateDen);
    amfNumber(meta, "videocodecid", kAvcCodec);
    if (hasAudio_) {
        amfNumber(meta, "audiodatarate", audio_.bitRate / 1000.0);
        amfNumber(meta, "audiosamplerate", audio_.sampleRate);
        amfNumber(meta, "audiosamplesize", 16);
        amfBool(meta, "stereo", audio_.channels > 1);
        amfNumber(meta, "audiocodecid", kAacCodec);
        amfString(meta, "encoder");
        meta.u8(2);
        amfString(meta, "Corrabec");
    }
    size_t fileSize = amfNumber(meta, "filesize", 0);
    meta.be24(9); // end of object
    uint64_t metaAt = file_.position() + 11;
    durationAt_ = size_t(metaAt + duration);
    fileSizeAt_ = size_t(metaAt + fileSize);
    if (!writeTag(ScriptTag, 0, meta, nullptr, 0, error))
        return false;

    ByteWriter avc;
    avc.u8(0x10 | kAvcCodec); // key frame, AVC
    avc.u8(0);                // sequence header
    avc.be24(0);
    avc.append(avcDecoderConfig(video_.sps, video_.pps));
    if (!writeTag(VideoTag, 0, avc, nullptr, 0, error))
        return false;
    if (!hasAudio_)
        return true;
    ByteWriter aac;
    aac.u8(kAacSoundFlags);
    aac.u8(0); // sequence header
    aac.append(audio_.config);
    return writeTag(AudioTag, 0, aac, nullptr, 0, error);
}

bool FlvMuxer::putPacket(Track track, const MuxPacket &p, std::string &error)
{
    // Decode times before 0 (an encoder's B-frame delay) are held at 0 and
    // the composition offset grows by as much, so presentation starts at 0.
    int64_t dts = std::max<int64_t>(0, toMs(track, p.dts));
    ByteWriter head;
    // The durations count written tags only: after a failure they are
    // what the file holds.
    if (track == Audio) {
        head.u8(kAacSoundFlags);
        head.u8(1); // raw
        if (!writeTag(AudioTag, dts, head, p.data, p.size, error))
            return false;
        endMs_ = std::max(endMs_, toMs(Audio, p.dts + audio_.frameSamples));
        return true;
    }
    int64_t pts = toMs(Video, p.pts);
    head.u8((p.key ? 0x10 : 0x20) | kAvcCodec);
    head.u8(1); // NAL units
    head.be24(uint32_t(std::clamp<int64_t>(pts - dts, -0x800000, 0x7FFFFF)) & 0xFFFFFF);
    nals_.clear();
    appendLengthPrefixed(p.data, p.size, nals_);
    if (!writeTag(VideoTag, dts, head, nals_.data(), nals_.size(), error))
        return false;
    lastVideoMs_ = dts;
    endMs_ = std::max(endMs_, toMs(Video, p.pts + 1));
    return true;
}

bool FlvMuxer::writeEndOfSequence(std::string &error)
{
    if (endWritten_)
        return true;
    ByteWriter end;
    end.u8(0x10 | kAvcCodec);
    end.u8(2); // end of sequence
    end.be24(0);
    endWritten_ = writeTag(VideoTag, lastVideoMs_, end, nullptr, 0, error);
    return endWritten_;
}

bool FlvMuxer::writeTrailer(std::string &error) { return writeEndOfSequence(error) && patchMetadata(error); }

bool FlvMuxer::endAfterFailure(std::string &error)
{
    // Every tag went out whole or not at all; the end-of-sequence tag is a
    // nicety a full disk may not have room for.
    std::string ignored;
    writeEndOfSequence(ignored);
    return patchMetadata(error);
}

bool FlvMuxer::patchMetadata(std::string &error)
{
    ByteWriter v;
    v.beDouble(endMs_ / 1000.0);
    v.beDouble(double(file_.position()));
    return file_.patch(durationAt_, v.data(), 8, error) && file_.patch(fileSizeAt_, v.data() + 8, 8, error);
}

} // namespace scnlib
