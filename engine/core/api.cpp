// The C interface: argument checks and hand-over to the engine.
#include "ScnLib.h"
#include "ScnLibStatus.h"

#include "core/engine.h"
#include "core/engineutil.h"
#include "core/log.h"
#include "core/widetext.h"

using namespace scnlib;

namespace {

// Every entry point reaches the one process-wide Engine, which instance() creates on first use.
Engine &eng() { return Engine::instance(); }

// Returns the source constant itself, which the callers then use directly as an index into the
// two-entry per-source settings arrays. Any other value is logged and yields -1.
int sourceIndex(int source, const char *func)
{
    if (source == SCNLIB_SOURCE_MIC || source == SCNLIB_SOURCE_SYSTEM)
        return source;
    logError("%s: unknown audio source %d", func, source);
    return -1;
}

// Only HKEY_CURRENT_USER is accepted. The key is then turned into a settings file by the engine,
// so an empty key is rejected here first.
bool keyRootOk(HKEY root, const wchar_t *key, const char *func)
{
    if (root != HKEY_CURRENT_USER) {
        logError("%s: only the current user's settings are supported", func);
        return false;
    }
    if (!key || !*key) {
        logError("%s: empty settings key", func);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

int ScnLib_LoadSettingsW(HKEY root, const wchar_t *key)
{
    // The && short-circuits, so a rejected root or key returns 0 without reaching the engine.
    return keyRootOk(root, key, __func__) && eng().loadSettings(toUtf8(key));
}

int ScnLib_SaveSettingsW(HKEY root, const wchar_t *key)
{
    return keyRootOk(root, key, __func__) && eng().saveSettings(toUtf8(key));
}

int ScnLib_SetLogPathW(const wchar_t *path, int append)
{
    std::string error;
    // The error message is logged here, and the caller only sees the 0.
    if (!setLogFile(toNativePath(path), append != 0, error)) {
        logError("%s", error.c_str());
        return 0;
    }
    return 1;
}

int ScnLib_InitializeW(const wchar_t *reserved)
{
    // The argument carries nothing: a non-empty value is logged and ignored, and a null or empty
    // one is accepted silently.
    if (reserved && *reserved)
        logWarning("ScnLib_InitializeW: ignoring argument \"%s\"", toUtf8(reserved).c_str());
    return eng().initialize();
}

void ScnLib_Uninitialize(void) { eng().uninitialize(); }

void ScnLib_EnableGPUAcceleration(int enable)
{
    // Setters and getters hold the engine lock for the whole access, so recording threads reading
    // settings never see half-written values.
    auto l = eng().lock();
    eng().settings().gpu = enable != 0;
}

int ScnLib_IsGPUAccelerationEnabled(void)
{
    auto l = eng().lock();
    return eng().settings().gpu;
}

void ScnLib_SetVideoQuality(int quality)
{
    // Out-of-range values are replaced, and the caller learns of this only through the warning
    // log.
    int q = normaliseQuality(quality);
    if (q != quality)
        logWarning("ScnLib_SetVideoQuality: %d taken as %d", quality, q);
    auto l = eng().lock();
    eng().settings().quality = q;
}

int ScnLib_GetVideoQuality(void)
{
    auto l = eng().lock();
    return eng().settings().quality;
}

void ScnLib_SetVideoFrameRate(double fps)
{
    double f = normaliseFrameRate(fps);
    if (f != fps)
        logWarning("ScnLib_SetVideoFrameRate: %g taken as %g", fps, f);
    auto l = eng().lock();
    eng().settings().fps = f;
}

double ScnLib_GetVideoFrameRate(void)
{
    auto l = eng().lock();
    return eng().settings().fps;
}

void ScnLib_MonitorVolumeLevel(int on) { eng().setMonitorLevels(on != 0); }

void ScnLib_SelectAudioSourceDevice(int source, int device)
{
    int s = sourceIndex(source, __func__);
    if (s < 0)
        return;
    // Device selection always stores -1, the default device; any other index passed in is logged
    // and ignored.
    if (device != -1)
        logWarning("ScnLib_SelectAudioSourceDevice: device %d unknown, the default device is used", device);
    auto l = eng().lock();
    eng().settings().device[s] = -1;
}

void ScnLib_RecordAudioSource(int source, int on)
{
    int s = sourceIndex(source, __func__);
    if (s < 0)
        return;
    auto l = eng().lock();
    eng().settings().recordSource[s] = on != 0;
}

int ScnLib_IsRecordAudioSource(int source)
{
    int s = sourceIndex(source, __func__);
    if (s < 0)
        return 0;
    auto l = eng().lock();
    return eng().settings().recordSource[s];
}

void ScnLib_SetAudioSourceVolume(int source, int volume)
{
    int s = sourceIndex(source, __func__);
    if (s < 0)
        return;
    auto l = eng().lock();
    // Clamped to 0..100. For example, 150 is stored as 100 and -5 as 0.
    eng().settings().volume[s] = volume < 0 ? 0 : volume > 100 ? 100 : volume;
}

int ScnLib_GetAudioSourceVolume(int source)
{
    int s = sourceIndex(source, __func__);
    if (s < 0)
        return 0;
    auto l = eng().lock();
    return eng().settings().volume[s];
}

int ScnLib_GetAudioSourceVolumeLevel(int source)
{
    int s = sourceIndex(source, __func__);
    // No lock is taken here; Engine::level takes its own and returns 0 while levels are not
    // monitored.
    return s < 0 ? 0 : eng().level(s);
}

void ScnLib_SetCaptureWnd(ScnLibWnd wnd) { eng().setCaptureWindow(wnd); }

void ScnLib_SetCaptureRegion(int left, int top, int right, int bottom)
{
    eng().setCaptureRegion(left, top, right, bottom);
}

// Read into a local array under one engine lock. Each null out-pointer is then skipped on its own.
void ScnLib_GetCaptureRegion(int *left, int *top, int *right, int *bottom)
{
    int r[4];
    eng().captureRegion(r[0], r[1], r[2], r[3]);
    int *out[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = r[i];
}

void ScnLib_ShowCaptureRegionFrame(int show)
{
    auto l = eng().lock();
    eng().settings().showRegionFrame = show != 0;
}

void ScnLib_EnableGameCaptureMode(int on)
{
    auto l = eng().lock();
    eng().settings().gameMode = on != 0;
}

int ScnLib_IsGameCaptureModeEnabled(void)
{
    auto l = eng().lock();
    return eng().settings().gameMode;
}

ScnLibWnd ScnLib_GetGameWnd(void) { return eng().gameWindow(); }

void ScnLib_SetLogoImageW(const wchar_t *path)
{
    auto l = eng().lock();
    eng().settings().logo = toNativePath(path);
}

void ScnLib_SetWebcamDirection(int flipHorizontal, int flipVertical)
{
    auto l = eng().lock();
    eng().settings().webcamFlipH = flipHorizontal != 0;
    eng().settings().webcamFlipV = flipVertical != 0;
}

void ScnLib_GetWebcamDirection(int *flipHorizontal, int *flipVertical)
{
    auto l = eng().lock();
    if (flipHorizontal)
        *flipHorizontal = eng().settings().webcamFlipH;
    if (flipVertical)
        *flipVertical = eng().settings().webcamFlipV;
}

void ScnLib_SetVideoPathW(const wchar_t *path) { eng().setVideoPath(toNativePath(path)); }

int ScnLib_StartRecording(void) { return eng().start(); }
int ScnLib_PauseRecording(void) { return eng().pause(); }
int ScnLib_ResumeRecording(void) { return eng().resume(); }
int ScnLib_StopRecording(void) { return eng().stop(); }
int ScnLib_IsRecording(void) { return eng().isRecording(); }
int ScnLib_IsPaused(void) { return eng().isPaused(); }

void ScnLib_GetRecTimeW(wchar_t *buffer)
{
    // The caller's buffer must hold SCNLIB_REC_TIME_CHARS wide characters; copyOut is given that
    // size.
    copyOut(formatRecTime(eng().recordedMs()), buffer, SCNLIB_REC_TIME_CHARS);
}

void ScnLib_GetVideoPathW(wchar_t *buffer, int fullPath)
{
    std::string p = eng().currentPath();
    // Without fullPath, only the part after the last '/' is returned: "/home/v/a.mp4" gives
    // "a.mp4". A path with no slash is returned whole.
    if (!fullPath) {
        size_t cut = p.rfind('/');
        if (cut != std::string::npos)
            p = p.substr(cut + 1);
    }
    copyOut(fromUtf8(p), buffer, SCNLIB_VIDEO_PATH_CHARS);
}

int ScnLib_GetRecordingFailureW(wchar_t *reason, int chars)
{
    RecordingFailure f = eng().failure();
    // chars is the buffer size in wide characters. With a null buffer or a size of 0, only the
    // failure code is returned.
    if (reason && chars > 0)
        copyOut(fromUtf8(f.reason), reason, size_t(chars));
    return f.code;
}

// The system error stored with the failure; startFailed records errno when creating the output
// file fails.
int ScnLib_GetRecordingFailureErrno(void) { return eng().failure().systemError; }

void ScnLib_RecordCursor(int on)
{
    auto l = eng().lock();
    eng().settings().recordCursor = on != 0;
    // A running recording is told at once; it then rereads the options through the callback
    // installed by Engine::start.
    eng().pointerOptionsChanged();
}

int ScnLib_IsRecordCursor(void)
{
    auto l = eng().lock();
    return eng().settings().recordCursor;
}

void ScnLib_AddCursorEffects(int highlight, int clickRings, int moveTrail, int clickSound)
{
    auto l = eng().lock();
    Settings &s = eng().settings();
    s.highlight = highlight != 0;
    s.clickRings = clickRings != 0;
    s.moveTrail = moveTrail != 0;
    s.clickSound = clickSound != 0;
}

void ScnLib_GetCursorEffects(int *highlight, int *clickRings, int *moveTrail, int *clickSound)
{
    auto l = eng().lock();
    const Settings &s = eng().settings();
    if (highlight)
        *highlight = s.highlight;
    if (clickRings)
        *clickRings = s.clickRings;
    if (moveTrail)
        *moveTrail = s.moveTrail;
    if (clickSound)
        *clickSound = s.clickSound;
}

void ScnLib_SetCursorEffectsColors(uint32_t highlight, uint32_t leftClick, uint32_t rightClick,
                                   uint32_t moveTrail)
{
    auto l = eng().lock();
    Settings &s = eng().settings();
    // Colours arrive as COLORREF values and are stored as RGB; the getter hands them back through
    // rgbToArgb.
    s.highlightColor = colorrefToRgb(highlight);
    s.leftColor = colorrefToRgb(leftClick);
    s.rightColor = colorrefToRgb(rightClick);
    s.trailColor = colorrefToRgb(moveTrail);
}

void ScnLib_GetCursorEffectsColors(uint32_t *highlight, uint32_t *moveTrail, uint32_t *leftClick,
                                   uint32_t *rightClick)
{
    auto l = eng().lock();
    const Settings &s = eng().settings();
    if (highlight)
        *highlight = rgbToArgb(s.highlightColor);
    if (moveTrail)
        *moveTrail = rgbToArgb(s.trailColor);
    if (leftClick)
        *leftClick = rgbToArgb(s.leftColor);
    if (rightClick)
        *rightClick = rgbToArgb(s.rightColor);
}

} // extern "C"
