/*
 * ScnLib: the screen-recording engine of Corrabec (Linux/X11, PulseAudio, FFmpeg).
 *
 * A plain C interface; every function may be called from the application's GUI
 * thread and returns at once, except ScnLib_StopRecording and ScnLib_Uninitialize,
 * which finish the file before they return. Capture and encoding run on the
 * engine's own threads.
 *
 * Conventions
 *   - Texts are wide (wchar_t, UTF-32 on Linux). Paths may use "\" or "/" as
 *     separator; the engine turns every "\" into "/".
 *   - Flags are 0 (off) or non-zero (on); results are 0 for "no" or "failed".
 *   - Audio sources: SCNLIB_SOURCE_SYSTEM (1) is the monitor of the default
 *     PulseAudio output, SCNLIB_SOURCE_MIC (0) the default PulseAudio input.
 *   - Rectangles are physical pixels of the X screen, right and bottom inclusive.
 *   - Windows are X11 window ids (0 = none).
 *   - Every failure is written to the log file (ScnLib_SetLogPathW).
 */
#pragma once

#include <stdint.h>
#include <wchar.h>

#if defined(__GNUC__)
#define SCNLIB_API __attribute__((visibility("default")))
#else
#define SCNLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Root of a settings key. Only the current user's root is supported: the key
 * text names a settings file of the engine under the user's configuration
 * folder ($XDG_CONFIG_HOME or ~/.config). */
#ifndef SCNLIB_NO_HKEY
typedef struct ScnLibSettingsRoot *HKEY;
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#endif

/* An X11 window id. */
typedef unsigned long ScnLibWnd;

#define SCNLIB_SOURCE_MIC 0
#define SCNLIB_SOURCE_SYSTEM 1

/* Sizes of the caller's buffers for the two text queries, NUL included. */
#define SCNLIB_REC_TIME_CHARS 16
#define SCNLIB_VIDEO_PATH_CHARS 300

/* ---- life cycle ---------------------------------------------------------- */

/* Loads the engine's settings from the file named by key (see HKEY above).
 * A missing file keeps the defaults and counts as success. */
SCNLIB_API int ScnLib_LoadSettingsW(HKEY root, const wchar_t *key);
/* Saves the current settings to the file named by key (written atomically). */
SCNLIB_API int ScnLib_SaveSettingsW(HKEY root, const wchar_t *key);
/* Log file. append non-zero: keep what the file holds (a file above 4 MB is
 * started afresh); 0: start an empty log. NULL or empty path: no log. */
SCNLIB_API int ScnLib_SetLogPathW(const wchar_t *path, int append);
/* Starts the engine. reserved must be NULL. Returns non-zero on success; a
 * missing sound server is not a failure (recordings then have no sound). */
SCNLIB_API int ScnLib_InitializeW(const wchar_t *reserved);
/* Finishes a running recording into a playable file, then stops everything. */
SCNLIB_API void ScnLib_Uninitialize(void);

/* ---- encoder ------------------------------------------------------------- */

/* Hardware (VAAPI) encoding when on and a device works, software otherwise.
 * The switch is kept either way. */
SCNLIB_API void ScnLib_EnableGPUAcceleration(int enable);
SCNLIB_API int ScnLib_IsGPUAccelerationEnabled(void);
/* 13 (best), 23 (default) or 33 (smallest); other values take the nearest. */
SCNLIB_API void ScnLib_SetVideoQuality(int quality);
SCNLIB_API int ScnLib_GetVideoQuality(void);
/* 60, 30 (default) or 24; other values between 1 and 120 are taken as they are. */
SCNLIB_API void ScnLib_SetVideoFrameRate(double fps);
SCNLIB_API double ScnLib_GetVideoFrameRate(void);

/* ---- audio --------------------------------------------------------------- */

/* Level meters of both sources run while on, recording or not. */
SCNLIB_API void ScnLib_MonitorVolumeLevel(int on);
/* device -1: the default device (the only choice on this system). */
SCNLIB_API void ScnLib_SelectAudioSourceDevice(int source, int device);
SCNLIB_API void ScnLib_RecordAudioSource(int source, int on);
SCNLIB_API int ScnLib_IsRecordAudioSource(int source);
/* Volume 0..100 applied to the source in the mix. */
SCNLIB_API void ScnLib_SetAudioSourceVolume(int source, int volume);
SCNLIB_API int ScnLib_GetAudioSourceVolume(int source);
/* Current loudness of the source, 0..100 (0 while monitoring is off). */
SCNLIB_API int ScnLib_GetAudioSourceVolumeLevel(int source);

/* ---- capture target ------------------------------------------------------ */

/* A window whose area is captured (0 = use the capture region). */
SCNLIB_API void ScnLib_SetCaptureWnd(ScnLibWnd wnd);
/* Region, right and bottom inclusive. All zero (or an inverted rectangle) means
 * the whole screen. At the start it is clamped to the screen and its width and
 * height are rounded down to even numbers. */
SCNLIB_API void ScnLib_SetCaptureRegion(int left, int top, int right, int bottom);
SCNLIB_API void ScnLib_GetCaptureRegion(int *left, int *top, int *right, int *bottom);
/* Kept; the engine draws no frame of its own around the region. */
SCNLIB_API void ScnLib_ShowCaptureRegionFrame(int show);
/* Game mode records the full-screen window on the capture monitor. */
SCNLIB_API void ScnLib_EnableGameCaptureMode(int on);
SCNLIB_API int ScnLib_IsGameCaptureModeEnabled(void);
/* The window that covers the whole capture monitor (the monitor holding the
 * centre of the capture region), 0 when there is none. */
SCNLIB_API ScnLibWnd ScnLib_GetGameWnd(void);

/* ---- overlays kept for the recorder -------------------------------------- */

/* Picture over the video; an empty text or NULL means none. */
SCNLIB_API void ScnLib_SetLogoImageW(const wchar_t *path);
SCNLIB_API void ScnLib_SetWebcamDirection(int flipHorizontal, int flipVertical);
SCNLIB_API void ScnLib_GetWebcamDirection(int *flipHorizontal, int *flipVertical);

/* ---- recording ----------------------------------------------------------- */

/* File of the next recording; ".mp4", ".avi" or ".flv" chooses the container. */
SCNLIB_API void ScnLib_SetVideoPathW(const wchar_t *path);
/* Starts recording. Non-zero: recording, and the file exists. An existing file
 * is never overwritten: a free name "name_N.ext" is chosen instead and reported
 * by ScnLib_GetVideoPathW. 0: failed, nothing is left at the path. */
SCNLIB_API int ScnLib_StartRecording(void);
SCNLIB_API int ScnLib_PauseRecording(void);
SCNLIB_API int ScnLib_ResumeRecording(void);
/* Synchronous: the file is complete when this returns (also while paused). */
SCNLIB_API int ScnLib_StopRecording(void);
SCNLIB_API int ScnLib_IsRecording(void);
SCNLIB_API int ScnLib_IsPaused(void);
/* Recorded time without pauses as "HH:MM:SS" (at least two digits each) into a
 * buffer of SCNLIB_REC_TIME_CHARS wide characters; "00:00:00" when idle. */
SCNLIB_API void ScnLib_GetRecTimeW(wchar_t *buffer);
/* The current (or last) recording's path with "/" separators into a buffer of
 * SCNLIB_VIDEO_PATH_CHARS wide characters. fullPath 0: the file name only.
 * Empty before the first start. */
SCNLIB_API void ScnLib_GetVideoPathW(wchar_t *buffer, int fullPath);

/* ---- pointer ------------------------------------------------------------- */

SCNLIB_API void ScnLib_RecordCursor(int on);
SCNLIB_API int ScnLib_IsRecordCursor(void);
/* Effects drawn into the video (and the click sound mixed into the audio). */
SCNLIB_API void ScnLib_AddCursorEffects(int highlight, int clickRings, int moveTrail, int clickSound);
SCNLIB_API void ScnLib_GetCursorEffects(int *highlight, int *clickRings, int *moveTrail, int *clickSound);
/* Colours in, as 0x00BBGGRR (red in the lowest byte), in the order
 * highlight, left click, right click, move trail. */
SCNLIB_API void ScnLib_SetCursorEffectsColors(uint32_t highlight, uint32_t leftClick, uint32_t rightClick,
                                              uint32_t moveTrail);
/* Colours out, as 0xAARRGGBB (alpha 0xFF), in the order highlight, move trail,
 * left click, right click. Any pointer may be NULL. */
SCNLIB_API void ScnLib_GetCursorEffectsColors(uint32_t *highlight, uint32_t *moveTrail, uint32_t *leftClick,
                                              uint32_t *rightClick);

#ifdef __cplusplus
}
#endif
