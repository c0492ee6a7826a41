// The engine's options set by the main window's menus and capture modes.
// GUI thread.

#include "recording/engineoptions.h"

#include "ScnLib.h"

namespace engineoptions {

void applyAudioType(int type)
{
    // Each case sets both sources' volumes to 100 or 0 and turns each source's recording on or off
    // to match.
    switch (type) {
    case 0:
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 1);
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_SYSTEM, 100);
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 100);
        break;
    case 1:
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_SYSTEM, 100);
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 0);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 1);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 0);
        break;
    case 2:
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_SYSTEM, 0);
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 100);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 0);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 1);
        break;
    case 3:
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_SYSTEM, 0);
        ScnLib_SetAudioSourceVolume(SCNLIB_SOURCE_MIC, 0);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, 0);
        ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, 0);
        break;
    default: break;
    }
}

int soundLevel(int type)
{
    // Type 0 records system sound too, yet only the microphone is metered. Types 3 and unknown
    // values fall through to 0.
    if (type == 0 || type == 2) {
        if (ScnLib_IsRecordAudioSource(SCNLIB_SOURCE_MIC) != 0)
            return ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_MIC);
    } else if (type == 1) {
        if (ScnLib_IsRecordAudioSource(SCNLIB_SOURCE_SYSTEM) != 0)
            return ScnLib_GetAudioSourceVolumeLevel(SCNLIB_SOURCE_SYSTEM);
    }
    return 0;
}

void applyVideoQuality(int quality)
{
    // The value is passed on with no range check here.
    ScnLib_SetVideoQuality(quality);
}

void applyVideoFrameRate(double framesPerSecond)
{
    ScnLib_SetVideoFrameRate(framesPerSecond);
}

void applyRegionCapture()
{
    // Only game mode changes; the capture window and the capture region are left as they are.
    ScnLib_EnableGameCaptureMode(0);
}

void applyScreenCapture(bool game)
{
    // Clears any window or region left by an earlier capture before game mode is set.
    ScnLib_SetCaptureWnd(0);
    ScnLib_SetCaptureRegion(0, 0, 0, 0);
    ScnLib_EnableGameCaptureMode(game ? 1 : 0);
}

} // namespace engineoptions
