#include "mux/mp4muxer.h"

#include "mux/h264util.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace scnlib {

namespace {

constexpr uint32_t kMovieTimescale = 1000;
// What a kill loses is about the fragment being gathered: a fragment is cut
// at a video packet once it holds this much, or once it has been gathered
// for this long (an encoder that is behind delivers a fragment's worth of
// time stamps only after more than that), so a cut-off file plays to about
// this long before the end of what reached the writer. The first fragment is
// cut at the second video packet: a file plays as soon as it has a picture.
constexpr double kFragmentSeconds = 0.25;
// When video stalls (an unchanged screen gives the encoder nothing), audio
// cuts the fragment here.
constexpr double kFragmentMaxSeconds = 0.5;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sample flags: a sync sample depends on no other; the rest depend on others
// and are not sync samples.
constexpr uint32_t kSyncFlags = 0x02000000;
constexpr uint32_t kNonSyncFlags = 0x01010000;

void unityMatrix(ByteWriter &w)
{
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m)
        w.be32(v);
}

// An MPEG-4 descriptor: tag, length (one byte when it fits), payload.
void descriptor(ByteWriter &w, uint8_t tag, const ByteWriter &payload)
{
    w.u8(tag);
    size_t n = payload.size();
    if (n < 0x80) {
        w.u8(uint32_t(n));
    } else {
        w.u8(0x80 | ((n >> 21) & 0x7F));
        w.u8(0x80 | ((n >> 14) & 0x7F));
        w.u8(0x80 | ((n >> 7) & 0x7F));
        w.u8(n & 0x7F);
    }
    w.append(payload.bytes());
}

int64_t rescale(int64_t v, int64_t from, int64_t to) { return int64_t((__int128(v) * to + from / 2) / from); }

} // namespace

double Mp4Muxer::seconds(Track track, int64_t units) const
{
    return track == Video ? double(units) * video_.rateDen / video_.rateNum
                          : double(units) / audio_.sampleRate;
}

bool Mp4Muxer::writeHeader(std::string &error)
{
    TrackState &v = tracks_[Video];
    v.id = 1;
    // A time scale in which every frame is a whole number of ticks.
    int64_t m =
        90000 % video_.rateNum == 0 ? 90000 / video_.rateNum : (10000 + video_.rateNum - 1) / video_.rateNum;
    v.timescale = uint32_t(int64_t(video_.rateNum) * m);
    v.ticksPerUnit = int64_t(video_.rateDen) * m;
    v.defaultDuration = 1;
    v.presentShift = std::max(0, video_.reorderDelay);
    if (hasAudio_) {
        TrackState &a = tracks_[Audio];
        a.id = 2;
        a.timescale = uint32_t(audio_.sampleRate);
        a.ticksPerUnit = 1;
        a.defaultDuration = audio_.frameSamples;
        a.presentShift = audio_.primingSamples;
    }

    ByteWriter w;
    size_t ftyp = w.beginBox("ftyp");
    w.fourcc("isom");
    w.be32(0x200);
    for (const char *brand : {"isom", "iso6", "iso2", "avc1", "mp41"})
        w.fourcc(brand);
    w.endBox(ftyp);

    size_t moov = w.beginBox("moov");
    size_t mvhd = w.beginFullBox("mvhd", 1, 0);
    w.be64(0); // creation time
    w.be64(0); // modification time
    w.be32(kMovieTimescale);
    mvhdDuration_ = w.size();
    w.be64(0);
    w.be32(0x00010000); // rate 1.0
    w.be16(0x0100);     // volume 1.0
    w.zeros(10);
    unityMatrix(w);
    w.zeros(24);
    w.be32(hasAudio_ ? 3 : 2); // next track id
    w.endBox(mvhd);

    writeTrack(w, tracks_[Video], true);
    if (hasAudio_)
        writeTrack(w, tracks_[Audio], false);

    size_t mvex = w.beginBox("mvex");
    size_t mehd = w.beginFullBox("mehd", 1, 0);
    mehdDuration_ = w.size();
    w.be64(0);
    w.endBox(mehd);
    for (int i = 0; i < (hasAudio_ ? 2 : 1); ++i) {
        size_t trex = w.beginFullBox("trex", 0, 0);
        w.be32(tracks_[i].id);
        w.be32(1); // sample description index
        w.be32(0); // default duration, size and flags: every trun gives its own
        w.be32(0);
        w.be32(0);
        w.endBox(trex);
    }
    w.endBox(mvex);
    w.endBox(moov);
    return file_.write(w.data(), w.size(), error);
}

void Mp4Muxer::writeTrack(ByteWriter &w, TrackState &t, bool video)
{
    size_t trak = w.beginBox("trak");
    size_t tkhd = w.beginFullBox("tkhd", 1, 3); // enabled, in movie
    w.be64(0);
    w.be64(0);
    w.be32(t.id);
    w.be32(0);
    t.tkhdDuration = w.size();
    w.be64(0);
    w.zeros(8);
    w.be16(0);                  // layer
    w.be16(0);                  // alternate group
    w.be16(video ? 0 : 0x0100); // volume
    w.be16(0);
    unityMatrix(w);
    w.be32(video ? uint32_t(video_.width) << 16 : 0);
    w.be32(video ? uint32_t(video_.height) << 16 : 0);
    w.endBox(tkhd);

    if (t.presentShift) {
        // Decode times start at 0 and composition offsets stay positive; the
        // edit list starts the presentation at the first frame's time.
        size_t edts = w.beginBox("edts");
        size_t elst = w.beginFullBox("elst", 1, 0);
        w.be32(1);
        t.elstDuration = w.size();
        w.be64(0);
        w.be64(uint64_t(t.presentShift * t.ticksPerUnit));
        w.be16(1); // rate 1.0
        w.be16(0);
        w.endBox(elst);
        w.endBox(edts);
    }

    size_t mdia = w.beginBox("mdia");
    size_t mdhd = w.beginFullBox("mdhd", 1, 0);
    w.be64(0);
    w.be64(0);
    w.be32(t.timescale);
    t.mdhdDuration = w.size();
    w.be64(0);
    w.be16(0x55C4); // "und"
    w.be16(0);
    w.endBox(mdhd);

    size_t hdlr = w.beginFullBox("hdlr", 0, 0);
    w.be32(0);
    w.fourcc(video ? "vide" : "soun");
    w.zeros(12);
    const char *name = video ? "VideoHandler" : "SoundHandler";
    w.append(name, std::char_traits<char>::length(name) + 1);
    w.endBox(hdlr);

    size_t minf = w.beginBox("minf");
    if (video) {
        size_t vmhd = w.beginFullBox("vmhd", 0, 1);
        w.zeros(8); // graphics mode, opcolor
        w.endBox(vmhd);
    } else {
        size_t smhd = w.beginFullBox("smhd", 0, 0);
        w.zeros(4); // balance
        w.endBox(smhd);
    }
    size_t dinf = w.beginBox("dinf");
    size_t dref = w.beginFullBox("dref", 0, 0);
    w.be32(1);
    w.endBox(w.beginFullBox("url ", 0, 1)); // data in this file
    w.endBox(dref);
    w.endBox(dinf);

    size_t stbl = w.beginBox("stbl");
    size_t stsd = w.beginFullBox("stsd", 0, 0);
    w.be32(1);
    writeSampleEntry(w, video);
    w.endBox(stsd);
    for (const char *empty : {"stts", "stsc", "stco"}) {
        size_t b = w.beginFullBox(empty, 0, 0);
        w.be32(0);
        w.endBox(b);
    }
    size_t stsz = w.beginFullBox("stsz", 0, 0);
    w.be32(0);
    w.be32(0);
    w.endBox(stsz);
    w.endBox(stbl);
    w.endBox(minf);
    w.endBox(mdia);
    w.endBox(trak);
}

void Mp4Muxer::writeSampleEntry(ByteWriter &w, bool video)
{
    if (video) {
        size_t avc1 = w.beginBox("avc1");
        w.zeros(6);
        w.be16(1); // data reference index
        w.zeros(16);
        w.be16(uint32_t(video_.width));
        w.be16(uint32_t(video_.height));
        w.be32(0x00480000); // 72 dpi
        w.be32(0x00480000);
        w.be32(0);
        w.be16(1);   // frames per sample
        w.zeros(32); // compressor name
        w.be16(0x18);
        w.be16(0xFFFF);
        size_t avcC = w.beginBox("avcC");
        w.append(avcDecoderConfig(video_.sps, video_.pps));
        w.endBox(avcC);
        w.endBox(avc1);
        return;
    }
    size_t mp4a = w.beginBox("mp4a");
    w.zeros(6);
    w.be16(1);
    w.zeros(8);
    w.be16(uint32_t(audio_.channels));
    w.be16(16);
    w.zeros(4);
    w.be32(audio_.sampleRate < 65536 ? uint32_t(audio_.sampleRate) << 16 : 0);

    ByteWriter dsi;
    dsi.append(audio_.config);
    ByteWriter dcd;
    dcd.u8(0x40);                              // MPEG-4 audio
    dcd.u8(0x15);                              // audio stream
    dcd.be24(uint32_t(768 * audio_.channels)); // largest AAC frame
    dcd.be32(uint32_t(audio_.bitRate));
    dcd.be32(uint32_t(audio_.bitRate));
    descriptor(dcd, 0x05, dsi);
    ByteWriter sl;
    sl.u8(2);
    ByteWriter es;
    es.be16(0); // ES id
    es.u8(0);
    descriptor(es, 0x04, dcd);
    descriptor(es, 0x06, sl);
    size_t esds = w.beginFullBox("esds", 0, 0);
    descriptor(w, 0x03, es);
    w.endBox(esds);
    w.endBox(mp4a);
}

bool Mp4Muxer::putPacket(Track track, const MuxPacket &p, std::string &error)
{
    TrackState &t = tracks_[track];
    if (!t.started) {
        t.started = true;
        t.decodeShift = std::max(t.presentShift, -p.dts);
    }
    double now = seconds(track, p.dts);
    const double wallNow = steadySeconds();
    bool held = !tracks_[Video].samples.empty() || !tracks_[Audio].samples.empty();
    if (held) {
        const double age = std::max(now - fragmentStart_, wallNow - fragmentWallStart_);
        const double wanted = sequence_ == 0 && !tracks_[Video].samples.empty() ? 0 : kFragmentSeconds;
        if ((track == Video && age >= wanted) || age >= kFragmentMaxSeconds) {
            // The header's durations follow each fragment, in place, so a
            // file cut off by a kill says how long it is there too.
            if (!writeFragment(track == Video ? &p.dts : nullptr, error) || !patchDurations(error))
                return false;
            held = false;
        }
    }
    if (!held) {
        fragmentStart_ = now;
        fragmentWallStart_ = wallNow;
    }
    uint32_t size =
        track == Video ? uint32_t(appendLengthPrefixed(p.data, p.size, t.data)) : uint32_t(p.size);
    if (track == Audio)
        t.data.insert(t.data.end(), p.data, p.data + p.size);
    t.samples.push_back({size, p.pts, p.dts, p.key});
    return true;
}

void Mp4Muxer::writeTraf(ByteWriter &w, TrackState &t, const int64_t *nextDts, size_t &trunOffsetField)
{
    const std::vector<Sample> &s = t.samples;
    bool composition = false;
    for (const Sample &x : s)
        composition |= x.pts + t.presentShift - x.dts - t.decodeShift != 0;

    size_t traf = w.beginBox("traf");
    size_t tfhd = w.beginFullBox("tfhd", 0, 0x020000); // default-base-is-moof
    w.be32(t.id);
    w.endBox(tfhd);
    size_t tfdt = w.beginFullBox("tfdt", 1, 0);
    w.be64(uint64_t((s.front().dts + t.decodeShift) * t.ticksPerUnit));
    w.endBox(tfdt);

    uint32_t flags = 0x001 | 0x100 | 0x200 | 0x400 | (composition ? 0x800 : 0);
    size_t trun = w.beginFullBox("trun", composition ? 1 : 0, flags);
    w.be32(uint32_t(s.size()));
    trunOffsetField = w.size();
    w.be32(0); // data offset, filled in when the moof is complete
    for (size_t i = 0; i < s.size(); ++i) {
        int64_t duration;
        if (i + 1 < s.size())
            duration = s[i + 1].dts - s[i].dts;
        else if (nextDts)
            duration = *nextDts - s[i].dts;
        else // one frame: the gap before may be a still screen's
            duration = t.defaultDuration;
        int64_t ticks = duration * t.ticksPerUnit;
        int64_t offset = (s[i].pts + t.presentShift - s[i].dts - t.decodeShift) * t.ticksPerUnit;
        w.be32(uint32_t(ticks));
        w.be32(s[i].size);
        w.be32(s[i].key ? kSyncFlags : kNonSyncFlags);
        if (composition)
            w.be32(uint32_t(int32_t(offset)));
        t.maxEnd = std::max(t.maxEnd, s[i].pts * t.ticksPerUnit + ticks); // presentation, after the edit
    }
    w.endBox(trun);
    w.endBox(traf);
}

bool Mp4Muxer::writeFragment(const int64_t *nextVideoDts, std::string &error)
{
    // The durations grow only by fragments that reached the file.
    const int64_t endsBefore[2] = {tracks_[Video].maxEnd, tracks_[Audio].maxEnd};
    ByteWriter w;
    size_t moof = w.beginBox("moof");
    size_t mfhd = w.beginFullBox("mfhd", 0, 0);
    w.be32(++sequence_);
    w.endBox(mfhd);
    size_t offsetField[2] = {0, 0};
    for (int i : {Video, Audio})
        if (!tracks_[i].samples.empty())
            writeTraf(w, tracks_[i], i == Video ? nextVideoDts : nullptr, offsetField[i]);
    w.endBox(moof);

    uint64_t payload = tracks_[Video].data.size() + tracks_[Audio].data.size();
    uint32_t dataStart = uint32_t(w.size() + 8); // from the moof's first byte
    if (offsetField[Video])
        w.putBe32(offsetField[Video], dataStart);
    if (offsetField[Audio])
        w.putBe32(offsetField[Audio], dataStart + uint32_t(tracks_[Video].data.size()));
    w.be32(uint32_t(payload + 8));
    w.fourcc("mdat");
    // The moof goes out as a 'free' box and is named when its mdat is
    // complete: a file cut off inside a fragment (a kill in the middle of the
    // write) ends in a box readers skip, not in a moof they reject whole.
    std::memcpy(w.bytes().data() + moof + 4, "free", 4);
    uint64_t at = file_.position();
    bool ok = file_.write({{w.data(), w.size()},
                           {tracks_[Video].data.data(), tracks_[Video].data.size()},
                           {tracks_[Audio].data.data(), tracks_[Audio].data.size()}},
                          error)
        && file_.patch(at + moof + 4, "moof", 4, error);
    for (TrackState &t : tracks_) {
        t.samples.clear();
        t.data.clear();
    }
    if (!ok && file_.position() == at)
        for (int i : {Video, Audio})
            tracks_[i].maxEnd = endsBefore[i];
    return ok;
}

bool Mp4Muxer::writeTrailer(std::string &error)
{
    if ((!tracks_[Video].samples.empty() || !tracks_[Audio].samples.empty())
        && !writeFragment(nullptr, error))
        return false;
    return patchDurations(error);
}

bool Mp4Muxer::endAfterFailure(std::string &error)
{
    // Each fragment went out whole or not at all (and is named a moof only
    // when whole); what is held is given up, the durations cover the rest.
    for (TrackState &t : tracks_) {
        t.samples.clear();
        t.data.clear();
    }
    return patchDurations(error);
}

bool Mp4Muxer::patchDurations(std::string &error)
{
    int64_t movie = 0;
    for (int i = 0; i < (hasAudio_ ? 2 : 1); ++i) {
        TrackState &t = tracks_[i];
        int64_t inMovie = rescale(t.maxEnd, t.timescale, kMovieTimescale);
        movie = std::max(movie, inMovie);
        ByteWriter d;
        d.be64(uint64_t(inMovie));
        if (!file_.patch(t.tkhdDuration, d.data(), 8, error)
            || (t.elstDuration && !file_.patch(t.elstDuration, d.data(), 8, error)))
            return false;
        d.clear();
        d.be64(uint64_t(t.maxEnd + t.presentShift * t.ticksPerUnit)); // the media, before the edit
        if (!file_.patch(t.mdhdDuration, d.data(), 8, error))
            return false;
    }
    ByteWriter d;
    d.be64(uint64_t(movie));
    return file_.patch(mvhdDuration_, d.data(), 8, error) && file_.patch(mehdDuration_, d.data(), 8, error);
}

} // namespace scnlib
