/*
 * Stands in for the recording engine, keeping all of its state in one process-wide State behind a
 * single mutex. The test-facing functions in ScnLibDouble script and inspect that state. Each
 * extern "C" ScnLib_ entry point takes the lock through GUARD, logs its own name and its arguments
 * as text, updates the model of a quiet engine, and gets any return value from answer(). answer()
 * takes a queued one-shot value first, then a fixed scripted value, then the model's own value.
 * reset() swaps in a fresh State, so every later call starts again from the defaults.
 */
#include "scnlibdouble.h"

#include "ScnLib.h"
#include "ScnLibStatus.h"
#include "core/widetext.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>

namespace ScnLibDouble {
namespace {

struct State
{
    // Every entry point appends here in call order, so the tests can compare whole sequences of
    // calls.
    std::vector<Call> calls;
    // setReturn values by function name, returned by every call until cleared.
    std::map<std::string, long long> fixed;
    // Per-name FIFO of one-shot values, each used once before the fixed value is consulted.
    std::map<std::string, std::deque<long long>> queued;
    // The flag, not the text, decides whether the script is set, so an explicitly set empty text
    // still replaces the default.
    bool hasRecTime = false;
    std::wstring recTime;
    // When set, GetVideoPathW and the file made on start use videoPath; otherwise they use
    // lastPathSet.
    bool hasVideoPath = false;
    std::wstring videoPath;
    bool createFile = false;
    // Zero while no failure is scripted; returned by ScnLib_GetRecordingFailureW unless a return
    // is scripted for it.
    int failureCode = 0;
    std::wstring failureReason;
    int failureErrno = 0;
    // quiet-engine model
    bool recording = false, paused = false, gameMode = false, gpu = false;
    bool cursor = true; // the engine records the pointer until told otherwise
    // Whatever ScnLib_SetVideoPathW last received, with a null path kept as empty.
    std::wstring lastPathSet;
    int quality = 23;
    double fps = 30;
    // Index 0 or 1 as chosen by src(); both volumes start at 100.
    int recordSource[2] = {0, 0}, volume[2] = {100, 100};
    int region[4] = {0, 0, 0, 0};
    int effects[4] = {0, 0, 0, 0};
    int webcam[2] = {0, 0};
    // Written out by ScnLib_GetCursorEffectsColors in its own argument order;
    // ScnLib_SetCursorEffectsColors does not change these.
    uint32_t colorsOut[4] = {0xFFFFFF00u, 0xFF1E90FFu, 0xFFFF3B30u, 0xFF007AFFu};
};

// One lock for the whole State; the helpers below (record, answer) take none and rely on the
// caller already holding it.
std::mutex mutex;
// A function-local static, built on first use, so every entry point and test function shares the
// same instance.
State &state()
{
    static State s;
    return s;
}

std::string num(long long v)
{
    return std::to_string(v);
}
// Formats with %g, so 30 becomes "30" and 29.97 becomes "29.97".
std::string dbl(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
// Null becomes the bare word null; any other text is quoted UTF-8, so L"a" becomes "\"a\"".
std::string wide(const wchar_t *t)
{
    return t ? "\"" + scnlib::toUtf8(t) + "\"" : "null";
}
// Logs only whether a pointer was given, so the logs never depend on addresses.
std::string ptr(const void *p)
{
    return p ? "ptr" : "null";
}
// Zero-padded uppercase hexadecimal, e.g. 255 becomes "0x000000FF".
std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

void record(const char *name, std::vector<std::string> args)
{
    state().calls.push_back({name, std::move(args)});
}

// With the queue [0] and a fixed value of 1, the first call returns 0 and every later call returns
// 1. A drained queue stays in the map as an empty deque, which falls through to the fixed value.
long long answer(const char *name, long long fallback)
{
    State &s = state();
    auto q = s.queued.find(name);
    if (q != s.queued.end() && !q->second.empty()) {
        long long v = q->second.front();
        q->second.pop_front();
        return v;
    }
    auto f = s.fixed.find(name);
    return f != s.fixed.end() ? f->second : fallback;
}

// Only 1 selects slot 1; any other value, e.g. 2 or -1, selects 0, which keeps the array indexes
// in range.
int src(int source)
{
    return source == 1 ? 1 : 0;
}

// Turns each backslash into a forward slash, so L"C:\\v\\a.mp4" becomes L"C:/v/a.mp4".
std::wstring slashes(std::wstring p)
{
    for (wchar_t &c : p)
        if (c == L'\\')
            c = L'/';
    return p;
}

} // namespace

std::string Call::text() const
{
    std::string t = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        t += (i ? ", " : "") + args[i];
    return t + ")";
}

// Drops the log, the scripts and the model in one assignment.
void reset()
{
    std::lock_guard<std::mutex> l(mutex);
    state() = State();
}

// Returns a copy taken under the lock, so the caller can read it while the recorder keeps calling.
std::vector<Call> calls()
{
    std::lock_guard<std::mutex> l(mutex);
    return state().calls;
}

std::vector<std::string> callTexts()
{
    std::lock_guard<std::mutex> l(mutex);
    std::vector<std::string> out;
    for (const Call &c : state().calls)
        out.push_back(c.text());
    return out;
}

std::vector<std::string> callTexts(const std::string &name)
{
    std::lock_guard<std::mutex> l(mutex);
    std::vector<std::string> out;
    for (const Call &c : state().calls)
        if (c.name == name)
            out.push_back(c.text());
    return out;
}

int callCount(const std::string &name)
{
    std::lock_guard<std::mutex> l(mutex);
    int n = 0;
    for (const Call &c : state().calls)
        n += c.name == name;
    return n;
}

// Empties only the log; scripts and model state stay as they are.
void clearCalls()
{
    std::lock_guard<std::mutex> l(mutex);
    state().calls.clear();
}

void setReturn(const std::string &name, long long value)
{
    std::lock_guard<std::mutex> l(mutex);
    state().fixed[name] = value;
}

void queueReturn(const std::string &name, long long value)
{
    std::lock_guard<std::mutex> l(mutex);
    state().queued[name].push_back(value);
}

// Removes both the fixed value and any queued ones, so the model's value answers again.
void clearReturn(const std::string &name)
{
    std::lock_guard<std::mutex> l(mutex);
    state().fixed.erase(name);
    state().queued.erase(name);
}

void setRecTime(const std::wstring &text)
{
    std::lock_guard<std::mutex> l(mutex);
    state().hasRecTime = true;
    state().recTime = text;
}

void setVideoPath(const std::wstring &path)
{
    std::lock_guard<std::mutex> l(mutex);
    state().hasVideoPath = true;
    state().videoPath = path;
}

void setCursorColorsOut(uint32_t highlight, uint32_t moveTrail, uint32_t leftClick, uint32_t rightClick)
{
    std::lock_guard<std::mutex> l(mutex);
    uint32_t *c = state().colorsOut;
    c[0] = highlight, c[1] = moveTrail, c[2] = leftClick, c[3] = rightClick;
}

// Replaces all three values together; they stay until the next call or reset().
void setFailure(int code, const std::wstring &reason, int systemError)
{
    std::lock_guard<std::mutex> l(mutex);
    state().failureCode = code;
    state().failureReason = reason;
    state().failureErrno = systemError;
}

void setCreateFileOnStart(bool on)
{
    std::lock_guard<std::mutex> l(mutex);
    state().createFile = on;
}

} // namespace ScnLibDouble

using namespace ScnLibDouble;
// Holds the lock for the whole entry point; (void)s silences the unused warning in entry points
// that only log.
#define GUARD                                                                                                          \
    std::lock_guard<std::mutex> guard(ScnLibDouble::mutex);                                                            \
    State &s = state();                                                                                                \
    (void)s

extern "C" {

// Like most entry points here, this one answers 1 (success) unless a value is scripted.
int ScnLib_LoadSettingsW(HKEY root, const wchar_t *key)
{
    GUARD;
    record(__func__, {ptr(root), wide(key)});
    return int(answer(__func__, 1));
}
int ScnLib_SaveSettingsW(HKEY root, const wchar_t *key)
{
    GUARD;
    record(__func__, {ptr(root), wide(key)});
    return int(answer(__func__, 1));
}
int ScnLib_SetLogPathW(const wchar_t *path, int append)
{
    GUARD;
    record(__func__, {wide(path), num(append)});
    return int(answer(__func__, 1));
}
int ScnLib_InitializeW(const wchar_t *reserved)
{
    GUARD;
    record(__func__, {wide(reserved)});
    return int(answer(__func__, 1));
}
// Ends a recording and a pause, but leaves every setting in the model as it was.
void ScnLib_Uninitialize(void)
{
    GUARD;
    record(__func__, {});
    s.recording = s.paused = false;
}
void ScnLib_EnableGPUAcceleration(int enable)
{
    GUARD;
    record(__func__, {num(enable)});
    s.gpu = enable != 0;
}
int ScnLib_IsGPUAccelerationEnabled(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.gpu));
}
void ScnLib_SetVideoQuality(int quality)
{
    GUARD;
    record(__func__, {num(quality)});
    s.quality = quality;
}
int ScnLib_GetVideoQuality(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.quality));
}
void ScnLib_SetVideoFrameRate(double fps)
{
    GUARD;
    record(__func__, {dbl(fps)});
    s.fps = fps;
}
double ScnLib_GetVideoFrameRate(void)
{
    GUARD;
    record(__func__, {});
    return double(answer(__func__, static_cast<long long>(s.fps)));
}
void ScnLib_MonitorVolumeLevel(int on)
{
    GUARD;
    record(__func__, {num(on)});
}
void ScnLib_SelectAudioSourceDevice(int source, int device)
{
    GUARD;
    record(__func__, {num(source), num(device)});
}
void ScnLib_RecordAudioSource(int source, int on)
{
    GUARD;
    record(__func__, {num(source), num(on)});
    // Stores on as 0 or 1, so IsRecordAudioSource reports 1 even after being passed 5.
    s.recordSource[src(source)] = on != 0;
}
int ScnLib_IsRecordAudioSource(int source)
{
    GUARD;
    record(__func__, {num(source)});
    return int(answer(__func__, s.recordSource[src(source)]));
}
void ScnLib_SetAudioSourceVolume(int source, int volume)
{
    GUARD;
    record(__func__, {num(source), num(volume)});
    s.volume[src(source)] = volume;
}
int ScnLib_GetAudioSourceVolume(int source)
{
    GUARD;
    record(__func__, {num(source)});
    return int(answer(__func__, s.volume[src(source)]));
}
int ScnLib_GetAudioSourceVolumeLevel(int source)
{
    GUARD;
    record(__func__, {num(source)});
    return int(answer(__func__, 0));
}
void ScnLib_SetCaptureWnd(ScnLibWnd wnd)
{
    GUARD;
    record(__func__, {num(static_cast<long long>(wnd))});
}
void ScnLib_SetCaptureRegion(int left, int top, int right, int bottom)
{
    GUARD;
    record(__func__, {num(left), num(top), num(right), num(bottom)});
    s.region[0] = left, s.region[1] = top, s.region[2] = right, s.region[3] = bottom;
}
// Writes only to outputs that were given; null ones are skipped but still logged as "null".
void ScnLib_GetCaptureRegion(int *left, int *top, int *right, int *bottom)
{
    GUARD;
    record(__func__, {ptr(left), ptr(top), ptr(right), ptr(bottom)});
    int *out[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = s.region[i];
}
void ScnLib_ShowCaptureRegionFrame(int show)
{
    GUARD;
    record(__func__, {num(show)});
}
void ScnLib_EnableGameCaptureMode(int on)
{
    GUARD;
    record(__func__, {num(on)});
    s.gameMode = on != 0;
}
int ScnLib_IsGameCaptureModeEnabled(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.gameMode));
}
ScnLibWnd ScnLib_GetGameWnd(void)
{
    GUARD;
    record(__func__, {});
    return static_cast<ScnLibWnd>(answer(__func__, 0));
}
void ScnLib_SetLogoImageW(const wchar_t *path)
{
    GUARD;
    record(__func__, {wide(path)});
}
void ScnLib_SetWebcamDirection(int flipHorizontal, int flipVertical)
{
    GUARD;
    record(__func__, {num(flipHorizontal), num(flipVertical)});
    s.webcam[0] = flipHorizontal, s.webcam[1] = flipVertical;
}
void ScnLib_GetWebcamDirection(int *flipHorizontal, int *flipVertical)
{
    GUARD;
    record(__func__, {ptr(flipHorizontal), ptr(flipVertical)});
    if (flipHorizontal)
        *flipHorizontal = s.webcam[0];
    if (flipVertical)
        *flipVertical = s.webcam[1];
}
// The model stores a null path as an empty one.
void ScnLib_SetVideoPathW(const wchar_t *path)
{
    GUARD;
    record(__func__, {wide(path)});
    s.lastPathSet = path ? path : L"";
}
// A scripted 0 leaves recording and paused unchanged. On success with createFile set, the path
// comes from the scripted video path if set, otherwise from the last one set. The file is opened
// in append mode, so an existing file is not truncated, and the temporary stream closes at the end
// of the statement.
int ScnLib_StartRecording(void)
{
    GUARD;
    record(__func__, {});
    int ok = int(answer(__func__, 1));
    if (ok) {
        s.recording = true;
        s.paused = false;
        if (s.createFile) {
            std::wstring p = s.hasVideoPath ? s.videoPath : s.lastPathSet;
            std::ofstream(scnlib::toNativePath(p.c_str()), std::ios::app);
        }
    }
    return ok;
}
// Pauses only while recording; the answer is still 1 when no recording is running.
int ScnLib_PauseRecording(void)
{
    GUARD;
    record(__func__, {});
    if (s.recording)
        s.paused = true;
    return int(answer(__func__, 1));
}
// Clears the pause whether or not one was set.
int ScnLib_ResumeRecording(void)
{
    GUARD;
    record(__func__, {});
    s.paused = false;
    return int(answer(__func__, 1));
}
// Clears both flags before answering, so even a scripted failure leaves the model stopped.
int ScnLib_StopRecording(void)
{
    GUARD;
    record(__func__, {});
    s.recording = s.paused = false;
    return int(answer(__func__, 1));
}
int ScnLib_IsRecording(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.recording));
}
int ScnLib_IsPaused(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.paused));
}
void ScnLib_GetRecTimeW(wchar_t *buffer)
{
    GUARD;
    record(__func__, {ptr(buffer)});
    // With no script this reports "00:00:00".
    scnlib::copyOut(s.hasRecTime ? s.recTime : L"00:00:00", buffer, SCNLIB_REC_TIME_CHARS);
}
void ScnLib_GetVideoPathW(wchar_t *buffer, int fullPath)
{
    GUARD;
    record(__func__, {ptr(buffer), num(fullPath)});
    // A scripted path is used as given, while the last set path gets forward slashes. In name-only
    // form the text after the last slash of either kind is kept: "C:/v/a.mp4" gives "a.mp4", and a
    // path with no separator stays whole.
    std::wstring p = s.hasVideoPath ? s.videoPath : slashes(s.lastPathSet);
    if (!fullPath) {
        size_t cut = p.find_last_of(L"/\\");
        if (cut != std::wstring::npos)
            p = p.substr(cut + 1);
    }
    scnlib::copyOut(p, buffer, SCNLIB_VIDEO_PATH_CHARS);
}
// The reason is copied only when a buffer and a positive length are given. The code still comes
// from the script or from the failure set by setFailure.
int ScnLib_GetRecordingFailureW(wchar_t *reason, int chars)
{
    GUARD;
    record(__func__, {ptr(reason), num(chars)});
    if (reason && chars > 0)
        scnlib::copyOut(s.failureReason, reason, size_t(chars));
    return int(answer(__func__, s.failureCode));
}
int ScnLib_GetRecordingFailureErrno(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.failureErrno));
}
void ScnLib_RecordCursor(int on)
{
    GUARD;
    record(__func__, {num(on)});
    s.cursor = on != 0;
}
int ScnLib_IsRecordCursor(void)
{
    GUARD;
    record(__func__, {});
    return int(answer(__func__, s.cursor));
}
void ScnLib_AddCursorEffects(int highlight, int clickRings, int moveTrail, int clickSound)
{
    GUARD;
    record(__func__, {num(highlight), num(clickRings), num(moveTrail), num(clickSound)});
    s.effects[0] = highlight, s.effects[1] = clickRings, s.effects[2] = moveTrail, s.effects[3] = clickSound;
}
void ScnLib_GetCursorEffects(int *highlight, int *clickRings, int *moveTrail, int *clickSound)
{
    GUARD;
    record(__func__, {ptr(highlight), ptr(clickRings), ptr(moveTrail), ptr(clickSound)});
    int *out[4] = {highlight, clickRings, moveTrail, clickSound};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = s.effects[i];
}
// Only logs its arguments; its parameter order differs from the getter's, which writes colorsOut.
void ScnLib_SetCursorEffectsColors(uint32_t highlight, uint32_t leftClick, uint32_t rightClick, uint32_t moveTrail)
{
    GUARD;
    record(__func__, {hex(highlight), hex(leftClick), hex(rightClick), hex(moveTrail)});
}
void ScnLib_GetCursorEffectsColors(uint32_t *highlight, uint32_t *moveTrail, uint32_t *leftClick, uint32_t *rightClick)
{
    GUARD;
    record(__func__, {ptr(highlight), ptr(moveTrail), ptr(leftClick), ptr(rightClick)});
    uint32_t *out[4] = {highlight, moveTrail, leftClick, rightClick};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = s.colorsOut[i];
}

} // extern "C"
