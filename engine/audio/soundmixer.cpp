// The audio thread's mix (see soundmixer.h).
#include "audio/soundmixer.h"

#include <algorithm>
#include <cmath>

namespace scnlib {

namespace {

// The mix runs this far behind the clock: sound delivered later than that
// is dropped rather than placed out of its time.
constexpr int64_t kAudioLagMs = 150;
// The click waveform's length, 3/100 of a second in samples. Each active click steps through it
// and is removed once its position reaches this count.
constexpr int kClickSamples = AudioHub::kRate * 3 / 100; // 30 ms
constexpr auto kMixPeriod = std::chrono::milliseconds(20);

} // namespace

SoundMixer::SoundMixer(const Options &options, AacEncoder &aac, FrameClock &clock,
                       std::atomic<int> &pendingClicks, WritePackets write, Fail fail)
    : opt_(options), aac_(aac), clock_(clock), write_(std::move(write)), fail_(std::move(fail)),
      pendingClicks_(pendingClicks)
{
    // Interleaved buffers hold one whole AAC frame. mixFrame fills at most kFrame frames, so these
    // never need to grow.
    mixBuf_.assign(kFrame * 2, 0.f);
    takeBuf_.assign(kFrame * 2, 0.f);
    left_.assign(kFrame, 0.f);
    right_.assign(kFrame, 0.f);
    clickWave_.resize(kClickSamples);
    for (int i = 0; i < kClickSamples; ++i) {
        double t = double(i) / AudioHub::kRate;
        // A 2500 Hz tone that decays with exp(-180 t). At the 30 ms cut-off, 180 × 0.03 = 5.4, and
        // 0.6 × e^-5.4 ≈ 0.0027, so the click ends almost silent.
        clickWave_[i] = float(0.6 * std::exp(-t * 180) * std::sin(2 * M_PI * 2500 * t));
    }
}

void SoundMixer::mixFrame(int64_t frames)
{
    std::fill(mixBuf_.begin(), mixBuf_.end(), 0.f);
    const std::shared_ptr<AudioHub> &hub = opt_.hub;
    // samples_ is turned into microseconds of recording (one second of samples gives 1,000,000);
    // the clock maps that to the steady-clock time the FIFOs are stamped with.
    const int64_t fromNs = clock_.realTimeNs(samples_ * 1'000'000 / AudioHub::kRate);
    for (int s = 0; s < 2; ++s) {
        if (!opt_.source[s] || !hub)
            continue;
        // Each source's sound where it was captured: a source that starts
        // late or stalls leaves silence in its place.
        hub->take(s, fromNs, takeBuf_.data(), size_t(frames));
        float vol = float(opt_.volume[s]) / 100.f;
        for (int64_t i = 0; i < frames * 2; ++i)
            mixBuf_[i] += takeBuf_[i] * vol;
    }
    // exchange(0) takes every pending press at once, so each press is counted once, in this frame
    // or the next.
    for (int c = pendingClicks_.exchange(0); c > 0; --c)
        activeClicks_.push_back({0, 0});
    for (auto &ck : activeClicks_) {
        // ck.first persists across calls, so a click that runs past this frame continues at the
        // start of the next. Overlapping clicks add up.
        for (int64_t i = 0; i < frames && ck.first < kClickSamples; ++i, ++ck.first) {
            mixBuf_[i * 2] += clickWave_[ck.first];
            mixBuf_[i * 2 + 1] += clickWave_[ck.first];
        }
    }
    activeClicks_.erase(std::remove_if(activeClicks_.begin(), activeClicks_.end(),
                                       [](const std::pair<int, int> &c) { return c.first >= kClickSamples; }),
                        activeClicks_.end());
}

void SoundMixer::encodeUpTo(int64_t targetSamples, std::vector<EncodedPacket> &packets)
{
    std::string error;
    while (samples_ < targetSamples) {
        int64_t frames = std::min<int64_t>(kFrame, targetSamples - samples_);
        mixFrame(frames);
        for (int64_t i = 0; i < frames; ++i) {
            // Sources plus clicks can exceed full scale; the encoder gets values clamped to [-1,
            // 1].
            left_[i] = std::clamp(mixBuf_[i * 2], -1.f, 1.f);
            right_[i] = std::clamp(mixBuf_[i * 2 + 1], -1.f, 1.f);
        }
        bool ok = aac_.encode(left_.data(), right_.data(), int(frames), samples_, packets, error);
        samples_ += frames;
        // Packets from this frame are written before any failure is reported.
        write_(packets);
        if (!ok) {
            fail_("audio encoding failed: " + error);
            return;
        }
        if (frames < kFrame)
            break; // a short frame ends the stream
    }
}

void SoundMixer::run()
{
    std::vector<EncodedPacket> packets;
    for (;;) {
        int64_t ms;
        const bool done = clock_.waitForMix(kMixPeriod, ms);
        if (!done)
            ms -= kAudioLagMs;
        int64_t target = std::max<int64_t>(0, ms) * AudioHub::kRate / 1000;
        if (!done)
            target -= target % kFrame; // whole frames until the end
        encodeUpTo(target, packets);
        if (done)
            break;
    }
    std::string error;
    if (!aac_.flush(packets, error))
        fail_("audio encoding failed at the end: " + error);
    // Whatever packets the flush produced are written even when it failed.
    write_(packets);
}

} // namespace scnlib
