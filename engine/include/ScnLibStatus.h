/*
 * ScnLibStatus: whether the running recording has failed, and why.
 *
 * A companion to ScnLib.h for callers that want to learn of a failure while
 * recording (a write error such as a full disk, the container's size limit, a
 * capture that keeps failing, the file or its folder deleted or moved) instead
 * of only at the stop. May be called from the application's GUI thread at any
 * time; it returns at once.
 *
 * The engine keeps the first failure of the current recording. A start that
 * fails records its reason too, and a recording that failed keeps its reason
 * after the stop, until the next ScnLib_StartRecording. A recording that
 * failed goes on running until it is stopped; what was written up to the
 * failure stays in the file, which ScnLib_StopRecording ends so that it plays
 * up to its last whole frame (and returns 0).
 *
 * Some conditions are not failures of the recording: it goes on and its file
 * stays whole, but the user should be told (SCNLIB_FAILURE_RECOVERABLE). Such
 * a condition is reported while no failure is, and kept like one until the
 * next start; ScnLib_StopRecording still returns 1 for it.
 */
#pragma once

#include "ScnLib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What failed. */
#define SCNLIB_FAILURE_NONE 0
#define SCNLIB_FAILURE_START 1     /* the recording could not start */
#define SCNLIB_FAILURE_WRITE 2     /* writing the file failed (disk full, file-size limit, I/O error) */
#define SCNLIB_FAILURE_LIMIT 3     /* the file reached the largest size or packet its format can hold */
#define SCNLIB_FAILURE_CAPTURE 4   /* capturing the screen kept failing (the region left the screen) */
#define SCNLIB_FAILURE_FILE_GONE 5 /* the file or its folder was deleted or moved while recording */
#define SCNLIB_FAILURE_ENCODER 6   /* the video or sound encoder failed */
/* Recoverable: the sound server was gone for 5 s; the recording goes on
 * without sound, which comes back by itself when the server does. */
#define SCNLIB_FAILURE_SOUND_LOST 7
/* Recoverable: the system sound could not follow a new default output; the
 * recording goes on without it until the default output changes again. */
#define SCNLIB_FAILURE_SYSTEM_SOUND_LOST 8
/* Recoverable: a sound source was chosen, but the recording started without
 * sound (no sound server, or no sound encoder); its file has no sound. */
#define SCNLIB_FAILURE_NO_SOUND 9
/* Recoverable: the sound server had no device for a chosen source at the
 * start (no input for the microphone, no output for the system sound); the
 * other source is recorded, and that one once its device appears. */
#define SCNLIB_FAILURE_SOUND_DEVICE_MISSING 10

/* Whether a code names a condition the recording goes on through. */
#define SCNLIB_FAILURE_RECOVERABLE(code)                                                                     \
    ((code) >= SCNLIB_FAILURE_SOUND_LOST && (code) <= SCNLIB_FAILURE_SOUND_DEVICE_MISSING)

/* Size of a buffer that holds every reason, NUL included. */
#define SCNLIB_FAILURE_CHARS 512

/* One of the SCNLIB_FAILURE_ codes for the current (or last) recording; the
 * reason, a NUL-ended English text for the log or for details, goes into
 * reason (chars wide characters, cut to fit) unless reason is NULL. */
SCNLIB_API int ScnLib_GetRecordingFailureW(wchar_t *reason, int chars);

/* The system's error number (errno) behind the failure that
 * ScnLib_GetRecordingFailureW reports, when it is a start that could not
 * create the video file (a read-only or full disk, no permission); 0 for
 * every other failure. The reason's text is the system's English, so a
 * caller that tells the user words this number itself. */
SCNLIB_API int ScnLib_GetRecordingFailureErrno(void);

#ifdef __cplusplus
}
#endif
