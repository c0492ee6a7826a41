// The sound mixer: the audio thread's loop. Every 20 ms it mixes the two
// sources' FIFOs (150 ms behind the clock, volumes applied) and the click
// sounds into whole AAC frames and writes the packets; at the stop it mixes up
// to the stop's moment and drains the encoder. The thread owns the mixer's
// buffers and the AAC encoder while it runs; clicks arrive through an atomic.
#pragma once

#include "audio/audiohub.h"
#include "core/frameclock.h"
#include "encode/codecmodule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scnlib {

class SoundMixer {
public:
    static constexpr int kFrame = 1024; // AAC frame
    struct Options {
        std::shared_ptr<AudioHub> hub; // null: silence (and clicks)
        bool source[2] = {false, false};
        int volume[2] = {100, 100};
    };
    using WritePackets = std::function<void(std::vector<EncodedPacket> &)>;
    using Fail = std::function<void(const std::string &reason)>;

    // pendingClicks: pointer presses whose click sound is still to be mixed
    // in (added by the capture thread).
    SoundMixer(const Options &options, AacEncoder &aac, FrameClock &clock, std::atomic<int> &pendingClicks,
               WritePackets write, Fail fail);
    // The audio thread's body; returns after the stop, the encoder drained.
    void run();

private:
    void mixFrame(int64_t frames);
    void encodeUpTo(int64_t targetSamples, std::vector<EncodedPacket> &packets);

    Options opt_;
    AacEncoder &aac_;
    FrameClock &clock_;
    WritePackets write_;
    Fail fail_;
    int64_t samples_ = 0; // mixed so far
    std::atomic<int> &pendingClicks_;
    std::vector<float> clickWave_;
    std::vector<std::pair<int, int>> activeClicks_; // position in clickWave_
    std::vector<float> mixBuf_, takeBuf_, left_, right_;
};

} // namespace scnlib
