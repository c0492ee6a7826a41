/*
 * Runs the steps the container writers share. start checks the track descriptions, and opened
 * writes the header. write checks time stamp order, then passes each packet straight to putPacket
 * or, with two tracks and an interleaving format, holds packets and releases them in decode time
 * order. finish flushes what is held, writes the trailer and closes. The first error is kept in
 * failure_ and returned from later calls, and after it finish ends the file through
 * endAfterFailure.
 */
#include "mux/interleavedmuxer.h"

#include <algorithm>

namespace scnlib {

// The first error sticks: later errors are replaced by it so the caller sees the cause; it always
// returns false so callers can return it directly.
bool InterleavedMuxer::failed(std::string &error)
{
    if (failure_.empty())
        failure_ = error;
    else
        error = failure_;
    return false;
}

int64_t InterleavedMuxer::commonTime(Track track, int64_t dts) const
{
    // Puts both tracks on one scale by multiplying seconds by rateNum × sampleRate. At 30000/1001
    // fps and 48000 Hz, video frame 1 gives 1 × 1001 × 48000 = 48048000 and audio dts 1601 gives
    // 1601 × 30000 = 48030000, so the audio goes first.
    if (track == Video)
        return dts * video_.rateDen * (hasAudio_ ? audio_.sampleRate : 1);
    return dts * video_.rateNum;
}

bool InterleavedMuxer::start(const MuxVideoTrack &video, const MuxAudioTrack *audio, std::string &error)
{
    if (state_ != State::Idle) {
        error = "the container is already open";
        return false;
    }
    // The state leaves Idle before the checks, so a rejected start cannot be retried on this muxer
    // and its error stays in failure_.
    state_ = State::Open;
    video_ = video;
    hasAudio_ = audio != nullptr;
    if (audio)
        audio_ = *audio;
    if (video.width <= 0 || video.height <= 0 || video.rateNum <= 0 || video.rateDen <= 0) {
        error = "the video track needs a size and a frame rate";
        return failed(error);
    }
    if (video.sps.size() < 4 || video.pps.empty()) {
        error = "the video track needs its SPS and PPS";
        return failed(error);
    }
    if (audio
        && (audio->sampleRate <= 0 || audio->channels <= 0 || audio->channels > 8 || audio->config.empty()
            || audio->frameSamples <= 0 || audio->primingSamples < 0)) {
        error =
            "the audio track needs a sample rate, 1 to 8 channels, a frame size, its AAC configuration and "
            "priming of 0 or more samples";
        return failed(error);
    }
    return true;
}

bool InterleavedMuxer::opened(bool fileOpen, std::string &error)
{
    // On failure headerWritten_ stays false, so finish will not call endAfterFailure on a file
    // without a header.
    if (!fileOpen || !writeHeader(error)) {
        std::string ignored;
        file_.close(ignored);
        return failed(error);
    }
    headerWritten_ = true;
    return true;
}

bool InterleavedMuxer::open(const std::string &path, const MuxVideoTrack &video, const MuxAudioTrack *audio,
                            std::string &error)
{
    return start(video, audio, error) && opened(file_.open(path, error), error);
}

bool InterleavedMuxer::open(int fd, const std::string &path, const MuxVideoTrack &video,
                            const MuxAudioTrack *audio, std::string &error)
{
    // The descriptor is adopted before the track checks run.
    file_.adopt(fd, path);
    return start(video, audio, error) && opened(true, error);
}

bool InterleavedMuxer::writeVideo(const MuxPacket &p, std::string &error) { return write(Video, p, error); }

bool InterleavedMuxer::writeAudio(const MuxPacket &p, std::string &error)
{
    if (!hasAudio_ && failure_.empty()) {
        error = "the container was opened without an audio track";
        return false;
    }
    return write(Audio, p, error);
}

bool InterleavedMuxer::write(Track track, const MuxPacket &packet, std::string &error)
{
    MuxPacket p = packet;
    // The shift is applied before the order checks below, so they see the shifted times.
    if (track == Audio && !trimsAudioPriming() && failure_.empty()) {
        // Without a way to leave the priming out of the presentation, the
        // packets that are nothing but priming are left out of the file: a
        // decoder then starts at the sound of time 0 (fading in over its
        // first frame) instead of playing it one frame late.
        if (!seen_[Audio] && p.pts + audio_.frameSamples <= 0)
            return true;
        // The first kept packet fixes the shift: with 1024-sample frames a packet at -1600 ends at
        // -576 and is dropped, the one at -576 is kept, and the shift of 576 moves it and every
        // later packet.
        if (!seen_[Audio])
            audioShift_ = std::max<int64_t>(0, -p.pts);
        p.pts += audioShift_;
        p.dts += audioShift_;
    }
    if (!failure_.empty())
        return failed(error);
    if (state_ != State::Open) {
        error = "the container is not open";
        return false;
    }
    // Null data with a nonzero size is rejected along with out-of-order times.
    if (p.pts < p.dts || (seen_[track] && p.dts <= lastDts_[track]) || (!p.data && p.size)) {
        error = std::string("a ") + (track == Video ? "video" : "audio")
            + " packet's time stamps are out of order (dts must rise, pts must not be below it)";
        return failed(error);
    }
    seen_[track] = true;
    lastDts_[track] = p.dts;
    if (!hasAudio_ || !interleaves())
        return putPacket(track, p, error) || failed(error);
    // The data is copied because the packet may go out in a later call.
    held_[track].push_back({std::vector<uint8_t>(p.data, p.data + p.size), p.pts, p.dts, p.key});
    return release(false, error);
}

bool InterleavedMuxer::release(bool all, std::string &error)
{
    // On the common scale rateNum × sampleRate units make one second.
    const int64_t holdLimit = int64_t(video_.rateNum) * audio_.sampleRate; // one second
    for (;;) {
        int t = -1;
        // Picks the track whose oldest held packet is earliest; a tie keeps Video, which is tested
        // first.
        for (int i : {Video, Audio})
            if (!held_[i].empty()
                && (t < 0
                    || commonTime(Track(i), held_[i].front().dts)
                        < commonTime(Track(t), held_[t].front().dts)))
                t = i;
        if (t < 0)
            return true;
        Track track = Track(t), other = Track(1 - t);
        int64_t head = commonTime(track, held_[t].front().dts);
        // The head goes out when flushing, when the other track has a held packet (never earlier,
        // by the choice above), when the other track has already passed this time, or when this
        // track has run a second past it, so a track that stops does not hold the other forever.
        bool ready = all || !held_[other].empty()
            || (seen_[other] && commonTime(other, lastDts_[other]) >= head)
            || commonTime(track, lastDts_[t]) - head >= holdLimit;
        if (!ready)
            return true;
        // The packet is removed before putPacket, so one that fails is not offered again.
        Held h = std::move(held_[t].front());
        held_[t].pop_front();
        MuxPacket p;
        p.data = h.data.data();
        p.size = h.data.size();
        p.pts = h.pts;
        p.dts = h.dts;
        p.key = h.key;
        if (!putPacket(track, p, error))
            return failed(error);
    }
}

bool InterleavedMuxer::finish(std::string &error)
{
    if (state_ != State::Open) {
        error = failure_.empty() ? "the container is not open" : failure_;
        return false;
    }
    state_ = State::Done;
    if (failure_.empty() && release(true, error) && writeTrailer(error))
        return file_.close(error) || failed(error);
    // Records this error or, when an earlier one exists, loads that one into error.
    failed(error);
    std::string ending, ignored;
    // The trailer-less ending is tried only on a file that has its header, and its own error is
    // appended.
    if (headerWritten_ && !endAfterFailure(ending))
        error += "; the file could not be ended properly: " + ending;
    // The close error is ignored because the call already returns false.
    file_.close(ignored);
    return false;
}

} // namespace scnlib
