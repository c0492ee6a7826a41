/*
 * Connects to PulseAudio through a threaded main loop and one context, and records from two
 * streams: the default source (microphone) and the default monitor (system sound). connect starts
 * the loop and waits for the context. After that, context, stream, timer and subscription
 * callbacks run on the loop thread and keep per-source flags under the main-loop lock. A lost
 * server arms a 100 ms retry timer that replaces the context and a timer that counts long outages.
 * On reconnection the streams are reopened if wanted. streamRead measures peaks and pushes
 * timestamped chunks into each source's SoundFifo under that source's mutex, and take reads them
 * from another thread. setStreamsOpen and beginRecording take the main-loop lock themselves.
 */
#include "audio/audiohub.h"

#include "core/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace scnlib {

namespace {
// Index 0 is the microphone and 1 the system sound, as in kMicrophone, kSystem and sources_; both
// names are PulseAudio's aliases for whatever the server's default is at connect time.
const char *kDeviceNames[2] = {"@DEFAULT_SOURCE@", "@DEFAULT_MONITOR@"};
// Passed to pa_stream_new as the stream name and used in log messages.
const char *kSourceNames[2] = {"microphone", "system sound"};
constexpr int kMicrophone = 0;
constexpr int kSystem = 1;
// How often a lost server is tried again: the sound comes back within this
// of the server's return.
constexpr int kRetryMs = 100;

// lostSince_ stores this value, and 0 there means "not lost", so a loss is tested by a non-zero
// value.
int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Only starts an asynchronous connect: the outcome arrives later in contextState. Returns false
// only when creating the context or issuing the connect fails at once. If the connect fails, ctx_
// stays set, for dropContext or the destructor to free.
bool AudioHub::newContext(std::string &error)
{
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Corrabec");
    ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Corrabec", props);
    pa_proplist_free(props);
    if (!ctx_) {
        error = "cannot create a PulseAudio context";
        return false;
    }
    // Registered before connecting so no state change is missed; the callback gets this, so the
    // callback is cleared before the context is released.
    pa_context_set_state_callback(ctx_, &AudioHub::contextState, this);
    // With PA_CONTEXT_NOAUTOSPAWN no server is started when none runs; a null server name means
    // the default server.
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = std::string("no sound server: ") + pa_strerror(pa_context_errno(ctx_));
        return false;
    }
    return true;
}

// Streams belong to the context, so they are closed first. The state callback is removed before
// disconnecting, so contextState does not see the termination and arm another retry.
void AudioHub::dropContext()
{
    for (Source &s : sources_)
        closeStream(s);
    if (!ctx_)
        return;
    pa_context_set_state_callback(ctx_, nullptr, nullptr);
    pa_context_disconnect(ctx_);
    pa_context_unref(ctx_);
    ctx_ = nullptr;
}

std::shared_ptr<AudioHub> AudioHub::connect(std::string &error)
{
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<AudioHub> hub(new AudioHub);
    hub->loop_ = pa_threaded_mainloop_new();
    if (!hub->loop_) {
        error = "cannot create the PulseAudio main loop";
        return nullptr;
    }
    if (!hub->newContext(error))
        return nullptr;
    // The loop thread must run for the connection to progress. This thread polls under the lock
    // every 10 ms and releases the lock while sleeping. It stops at READY, at a failed or
    // terminated state, or after 3 s.
    pa_threaded_mainloop_start(hub->loop_);
    pa_threaded_mainloop_lock(hub->loop_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    pa_context_state_t st;
    while ((st = pa_context_get_state(hub->ctx_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(st)
           && std::chrono::steady_clock::now() < deadline) {
        pa_threaded_mainloop_unlock(hub->loop_);
        struct timespec ts {
            0, 10 * 1000 * 1000
        };
        nanosleep(&ts, nullptr);
        pa_threaded_mainloop_lock(hub->loop_);
    }
    // A timeout while still connecting also counts as failure; error then carries whatever errno
    // the context holds.
    bool ready = st == PA_CONTEXT_READY;
    if (!ready) {
        error = std::string("no sound server: ") + pa_strerror(pa_context_errno(hub->ctx_));
        // No retries for a hub nobody keeps.
        hub->disarm(hub->retryEvent_);
        hub->disarm(hub->outageEvent_);
    }
    pa_threaded_mainloop_unlock(hub->loop_);
    if (!ready)
        return nullptr;
    return hub;
}

// Timers and context are torn down under the lock so no callback runs meanwhile; the loop is
// stopped only after unlocking, as PulseAudio requires.
AudioHub::~AudioHub()
{
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        disarm(retryEvent_);
        disarm(outageEvent_);
        dropContext();
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
}

// One-shot timer ms from now that calls cb with this. An armed event is rescheduled rather than
// duplicated. For example, 100 ms is added as 100000 µs.
void AudioHub::arm(pa_time_event *&event, int ms,
                   void (*cb)(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *))
{
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop_);
    struct timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, pa_usec_t(ms) * PA_USEC_PER_MSEC);
    if (event)
        api->time_restart(event, &tv);
    else
        event = api->time_new(api, &tv, cb, this);
}

// Does nothing on null. It nulls the reference, so the next arm creates a fresh event.
void AudioHub::disarm(pa_time_event *&event)
{
    if (!event)
        return;
    pa_threaded_mainloop_get_api(loop_)->time_free(event);
    event = nullptr;
}

// Main-loop thread.
void AudioHub::contextState(pa_context *c, void *self)
{
    auto *hub = static_cast<AudioHub *>(self);
    pa_context_state_t st = pa_context_get_state(c);
    // Each new context needs its own subscription, so watchDevices runs on every READY. The outage
    // timer is cancelled because the server is back.
    if (st == PA_CONTEXT_READY) {
        hub->watchDevices();
        hub->disarm(hub->outageEvent_);
        // Reads and clears lostSince_ in one step, so one loss is reported once.
        const int64_t lost = hub->lostSince_.exchange(0);
        hub->alive_ = true;
        // lost is 0 on the first connection: the streams are then opened only by setStreamsOpen.
        // After an outage, openStreams restores them if wantOpen_ is set.
        if (lost) {
            logInfo("the sound server is back after %lld ms", (long long)((steadyNs() - lost) / 1000000));
            hub->openStreams();
        }
        return;
    }
    // Still connecting, authorizing or naming itself: wait for the next state.
    if (PA_CONTEXT_IS_GOOD(st))
        return;
    // Only the first failure after being connected logs, stamps lostSince_ and starts the
    // kSoundLossLimitMs (5 s) countdown. Failures of the retried contexts find alive_ already
    // false and only rearm the retry.
    if (hub->alive_.exchange(false)) {
        logError("lost the connection to the sound server: %s; trying again",
                 pa_strerror(pa_context_errno(c)));
        hub->lostSince_ = steadyNs();
        hub->arm(hub->outageEvent_, kSoundLossLimitMs, &AudioHub::outageTimer);
    }
    // The context cannot be freed inside its own callback: the timer does it.
    if (hub->lostSince_.load())
        hub->arm(hub->retryEvent_, kRetryMs, &AudioHub::retryTimer);
}

// Frees its own expired event, then replaces the failed context. A synchronous failure retries in
// 100 ms. A later one reaches contextState, which arms this timer again.
void AudioHub::retryTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *hub = static_cast<AudioHub *>(self);
    hub->disarm(hub->retryEvent_);
    hub->dropContext();
    std::string error;
    if (!hub->newContext(error))
        hub->arm(hub->retryEvent_, kRetryMs, &AudioHub::retryTimer);
}

// Armed only on a transition from connected to lost, so it counts at most once per outage. The
// lostSince_ check skips the count when the server came back first.
void AudioHub::outageTimer(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *hub = static_cast<AudioHub *>(self);
    hub->disarm(hub->outageEvent_);
    if (!hub->lostSince_.load())
        return;
    ++hub->longOutages_;
    logError("the sound server has been gone for %d s; recording goes on without sound until it is back",
             kSoundLossLimitMs / 1000);
}

// The flags are reset even without a stream, so callers can use it to clear a source. The
// callbacks are removed before disconnecting, so streamState and streamRead never see the
// discarded stream.
void AudioHub::closeStream(Source &src)
{
    src.following = false;
    src.reopened = false;
    src.missing = false;
    if (!src.stream)
        return;
    pa_stream_set_state_callback(src.stream, nullptr, nullptr);
    pa_stream_set_read_callback(src.stream, nullptr, nullptr);
    pa_stream_disconnect(src.stream);
    pa_stream_unref(src.stream);
    src.stream = nullptr;
    src.peak = 0;
}

// wantOpen_ is remembered so that reconnection and device events reopen streams only while they
// are wanted. While the server is gone, the streams come back through contextState.
void AudioHub::setStreamsOpen(bool open)
{
    pa_threaded_mainloop_lock(loop_);
    wantOpen_ = open;
    if (!open) {
        for (Source &s : sources_)
            closeStream(s);
    } else if (alive_) {
        openStreams();
    }
    pa_threaded_mainloop_unlock(loop_);
}

// Streams still creating or ready are left alone. Failed or ended ones are released and opened
// anew.
void AudioHub::openStreams()
{
    if (!wantOpen_ || !ctx_ || pa_context_get_state(ctx_) != PA_CONTEXT_READY)
        return;
    for (int i = 0; i < 2; ++i) {
        Source &src = sources_[i];
        if (src.stream && PA_STREAM_IS_GOOD(pa_stream_get_state(src.stream)))
            continue;
        closeStream(src);
        openStream(i);
    }
}

void AudioHub::openStream(int i)
{
    Source &src = sources_[i];
    // Releases a stream that never connected and reports the failure. During a reopen after a
    // change of the default output (following), the failure counts as a system-sound loss.
    // markMissing lets beginRecording see that the source has no device.
    auto failed = [&](const char *what) {
        const std::string why = std::string(what) + ": " + pa_strerror(pa_context_errno(ctx_));
        if (src.stream) {
            pa_stream_set_state_callback(src.stream, nullptr, nullptr);
            pa_stream_set_read_callback(src.stream, nullptr, nullptr);
            pa_stream_unref(src.stream);
            src.stream = nullptr;
        }
        if (src.following)
            systemSoundLost(why.c_str());
        else
            logError("cannot record the %s: %s", kSourceNames[i], why.c_str());
        src.following = false;
        markMissing(src);
    };
    // 48000 Hz, float32 little-endian, 2 channels.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), uint8_t(kChannels)};
    src.stream = pa_stream_new(ctx_, kSourceNames[i], &spec, nullptr);
    if (!src.stream)
        return failed("cannot create the stream");
    pa_buffer_attr attr;
    // All-ones bytes make every field (uint32_t)-1, PulseAudio's "server default"; only fragsize
    // is chosen.
    std::memset(&attr, 0xff, sizeof attr);
    // 48000 / 50 = 960 frames × 2 channels × 4 bytes = 7680 bytes per fragment, which
    // PA_STREAM_ADJUST_LATENCY asks the server to honour.
    attr.fragsize = uint32_t(kRate / 50 * kChannels * sizeof(float)); // 20 ms
    // The read callback gets its Source. The state callback gets the hub and finds the source by
    // comparing stream pointers.
    pa_stream_set_read_callback(src.stream, &AudioHub::streamRead, &src);
    pa_stream_set_state_callback(src.stream, &AudioHub::streamState, this);
    pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
    // A new default output is followed by reopening (followDefaultOutput).
    if (i == kSystem)
        flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(src.stream, kDeviceNames[i], &attr, flags) < 0)
        failed("cannot connect the stream");
}

// Main-loop thread. Changes of the server's defaults and new inputs are
// asked for.
void AudioHub::watchDevices()
{
    // Any server event may mean new defaults: the default sink is looked up, and the microphone is
    // checked in case it ended. A new source may be an input for an ended microphone.
    pa_context_set_subscribe_callback(
        ctx_,
        [](pa_context *, pa_subscription_event_type_t t, uint32_t, void *self) {
            auto *hub = static_cast<AudioHub *>(self);
            const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
                hub->lookUpDefaultOutput();
                hub->reopenMicrophone();
            } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE
                       && (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW) {
                hub->reopenMicrophone();
            }
        },
        this);
    // Only the reference to the subscribe operation is released; the subscription itself stays.
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
    if (pa_operation *op = pa_context_subscribe(ctx_, mask, nullptr, nullptr))
        pa_operation_unref(op);
    else
        logWarning("cannot watch the default devices: %s; the system sound stays where it opens and a "
                   "microphone whose input went away stays silent",
                   pa_strerror(pa_context_errno(ctx_)));
}

// A microphone stream that is alive is PulseAudio's to move; one that ended
// (or never opened) is opened again on whatever input is the default now.
void AudioHub::reopenMicrophone()
{
    // Nothing happens while the microphone stream is creating or ready.
    Source &src = sources_[kMicrophone];
    if (!wantOpen_ || !ctx_ || pa_context_get_state(ctx_) != PA_CONTEXT_READY)
        return;
    if (src.stream && PA_STREAM_IS_GOOD(pa_stream_get_state(src.stream)))
        return;
    logInfo("the microphone opens again on the default input");
    closeStream(src);
    // Set after closeStream, which clears it, so streamState logs the device once the stream is
    // ready.
    src.reopened = true;
    openStream(kMicrophone);
}

void AudioHub::lookUpDefaultOutput()
{
    if (!wantOpen_ || !ctx_ || pa_context_get_state(ctx_) != PA_CONTEXT_READY)
        return;
    // Answered in order after every request sent before it (a stream's
    // connection included) and cancelled with the context.
    pa_operation *op = pa_context_get_sink_info_by_name(
        ctx_, "@DEFAULT_SINK@",
        [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            if (eol == 0 && info)
                static_cast<AudioHub *>(self)->followDefaultOutput(info->monitor_source_name);
        },
        this);
    if (op)
        pa_operation_unref(op);
}

// Runs on the answer for the default sink and compares its monitor with the stream's device. A
// ready stream already on that monitor is kept. A stream that is ready elsewhere, has ended or is
// absent is reopened.
void AudioHub::followDefaultOutput(const char *monitor)
{
    Source &src = sources_[kSystem];
    if (!wantOpen_ || !monitor)
        return;
    if (src.stream) {
        switch (pa_stream_get_state(src.stream)) {
        case PA_STREAM_CREATING:
            // Connected after this answer was asked for, so to the default
            // of that time or later: a later change is reported again.
            return;
        case PA_STREAM_READY: {
            const char *device = pa_stream_get_device_name(src.stream);
            if (device && std::strcmp(device, monitor) == 0)
                return;
            break;
        }
        default: break; // ended, for example with the output it recorded
        }
    }
    logInfo("the default output's monitor is %s now: the system sound follows it", monitor);
    // A reopen, not a move: the stream is pinned. The time between stays a
    // hole in the FIFO, in time like any other; the new monitor delivers
    // what its output renders from then on (a null sink renders ahead, so
    // up to its block of 2 s; 10 ms where the output already runs).
    closeStream(src);
    // Set after closeStream clears it: a failure of this reopen counts as a system-sound loss, and
    // readiness logs the new device.
    src.following = true;
    openStream(kSystem);
}

void AudioHub::streamState(pa_stream *s, void *self)
{
    auto *hub = static_cast<AudioHub *>(self);
    // Any stream other than the system one is taken for the microphone; the src.stream != s test
    // then drops callbacks from streams that are no longer current.
    const int i = hub->sources_[kSystem].stream == s ? kSystem : kMicrophone;
    Source &src = hub->sources_[i];
    // A lost server ends every stream; that is an outage of its own.
    if (src.stream != s || pa_context_get_state(pa_stream_get_context(s)) != PA_CONTEXT_READY)
        return;
    switch (pa_stream_get_state(s)) {
    // Readiness clears every flag. Because unheard becomes false, a later end of this stream no
    // longer makes the source missedAtStart.
    case PA_STREAM_READY:
        if (src.following || src.reopened)
            logInfo("the %s records %s now", kSourceNames[i], pa_stream_get_device_name(s));
        src.following = false;
        src.reopened = false;
        src.missing = false;
        src.unheard = false;
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        if (src.following) {
            src.following = false;
            hub->systemSoundLost(pa_strerror(pa_context_errno(hub->ctx_)));
        } else if (i == kSystem) {
            // Its output went away; the server names a new default next.
            logWarning("the system sound stream ended: %s", pa_strerror(pa_context_errno(hub->ctx_)));
        } else {
            logWarning("the microphone stream ended: %s; it opens again when an input appears",
                       pa_strerror(pa_context_errno(hub->ctx_)));
        }
        // The stream pointer stays set until closeStream or a reopen replaces it.
        hub->markMissing(src);
        break;
    default: break;
    }
}

void AudioHub::systemSoundLost(const char *why)
{
    // Atomic, so the recording can read it from another thread.
    ++systemLosses_;
    logError(
        "the system sound could not follow the default output (%s); it is silent until the default output "
        "changes again or the next recording starts",
        why);
}

// missedAtStart is raised only while unheard, meaning the source has not reached READY since
// beginRecording. For example, a microphone whose stream was still creating at the start and then
// failed is missedAtStart.
void AudioHub::markMissing(Source &src)
{
    src.missing = true;
    src.reopened = false;
    src.peak = 0;
    if (src.unheard)
        src.missedAtStart = true;
}

// Waits up to 500 ms, in 1 ms sleeps with the lock released, for the server-info reply. Afterwards
// the stream states are sampled. A source not ready now is unheard, and if it is also already
// missing it is missedAtStart at once.
void AudioHub::beginRecording()
{
    pa_threaded_mainloop_lock(loop_);
    // A stream may still look ready while the server has already ended it
    // (its device gone just before the start): the server's answer to a
    // question asked now comes after every word on the streams before it.
    if (ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY) {
        pa_operation *op = pa_context_get_server_info(
            ctx_, [](pa_context *, const pa_server_info *, void *) {}, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING
               && std::chrono::steady_clock::now() < deadline) {
            pa_threaded_mainloop_unlock(loop_);
            struct timespec ts {
                0, 1000 * 1000
            };
            nanosleep(&ts, nullptr);
            pa_threaded_mainloop_lock(loop_);
        }
        if (op)
            pa_operation_unref(op);
    }
    for (Source &src : sources_) {
        src.unheard = !src.stream || pa_stream_get_state(src.stream) != PA_STREAM_READY;
        src.missedAtStart = src.unheard && src.missing;
    }
    pa_threaded_mainloop_unlock(loop_);
}

// False while the server is gone, even if a stream pointer is still held.
bool AudioHub::streamOpen(int source) const { return alive_ && sources_[source].stream != nullptr; }

int AudioHub::level(int source) const
{
    // The peak can exceed 1 and is clamped: 0.456 gives 46, and 1.3 gives 100.
    float p = sources_[source].peak.load();
    return int(std::lround(std::min(1.f, p) * 100));
}

void AudioHub::streamRead(pa_stream *s, size_t, void *userdata)
{
    auto *src = static_cast<Source *>(userdata);
    // What is readable now was captured up to about now: each chunk ends as
    // long before now as the chunks after it last. A late call of this
    // function thus still dates the sound right.
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Timestamps are worked back from now. after is the number of frames still queued behind the
    // current chunk. For example, with 1920 frames readable in two 960-frame chunks, the first
    // chunk starts at now − 1920/48000 s (40 ms) and the second at now − 20 ms.
    const size_t frameBytes = kChannels * sizeof(float);
    size_t after = pa_stream_readable_size(s);
    // (size_t)-1 is PulseAudio's error return.
    if (after == size_t(-1))
        return;
    after /= frameBytes;
    while (pa_stream_readable_size(s) > 0) {
        const void *data = nullptr;
        size_t nbytes = 0;
        if (pa_stream_peek(s, &data, &nbytes) < 0 || nbytes == 0)
            break;
        size_t frames = nbytes / frameBytes;
        after -= std::min(after, frames);
        // data is null for a hole in the stream: no peak is taken, but the hole is still pushed
        // (as silence) and dropped.
        if (data) {
            const float *f = static_cast<const float *>(data);
            float peak = 0;
            for (size_t i = 0; i < frames * kChannels; ++i)
                peak = std::max(peak, std::fabs(f[i]));
            // The meter decays by 0.8 per chunk unless the new chunk is louder: 0.5 followed by
            // silence gives 0.4, then 0.32.
            src->peak = std::max(peak, src->peak.load() * 0.8f);
        }
        if (src->taking) {
            int64_t start = now - int64_t(after + frames) * 1'000'000'000 / kRate;
            std::lock_guard<std::mutex> l(src->fifoMutex);
            // A hole in the stream (no data) is silence of its length.
            src->fifo.push(static_cast<const float *>(data), frames, start);
        }
        // Each successful peek, holes included, must be dropped before the next peek.
        pa_stream_drop(s);
    }
}

void AudioHub::setTaking(bool on)
{
    // taking is atomic because streamRead reads it on the loop thread without a lock.
    for (Source &s : sources_)
        s.taking = on;
}

void AudioHub::clearFifos()
{
    for (Source &s : sources_) {
        // Same per-source mutex as the push in streamRead.
        std::lock_guard<std::mutex> l(s.fifoMutex);
        s.fifo.clear();
    }
}

void AudioHub::take(int source, int64_t fromNs, float *dst, size_t frames)
{
    Source &s = sources_[source];
    std::lock_guard<std::mutex> l(s.fifoMutex);
    // Fills dst (silence in gaps) and consumes what it returns, so successive calls must ask for
    // later times.
    s.fifo.take(fromNs, dst, frames);
}

} // namespace scnlib
