// Scripted stand-in for the recording engine, for the recorder's logic tests.
// Link `ScnLibDouble` instead of `ScnLib`: every ScnLib_ call is logged with its
// arguments, and the value-returning calls answer from a script.
//
// Without a script the double behaves like a quiet engine: StartRecording
// succeeds, IsRecording/IsPaused follow start/pause/resume/stop, the setters'
// values come back from the matching getters, GetVideoPathW returns the last
// path set (with "/" separators), GetRecTimeW "00:00:00", the level meter 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ScnLibDouble {

struct Call
{
    std::string name;              // e.g. "ScnLib_RecordAudioSource"
    std::vector<std::string> args; // each argument as text: ints in decimal,
                                   // doubles with %g, wide texts in UTF-8 within
                                   // double quotes (NULL as "null"), pointers as
                                   // "ptr" or "null", colours as 0xXXXXXXXX
    std::string text() const;      // "ScnLib_RecordAudioSource(1, 1)"
};

// Forgets the log, every script and the state; back to the defaults above.
void reset();

std::vector<Call> calls();
// Every call as text(), in order.
std::vector<std::string> callTexts();
// Only the calls with this name, as text().
std::vector<std::string> callTexts(const std::string &name);
int callCount(const std::string &name);
void clearCalls();

// Scripted result of an int-returning call ("ScnLib_StartRecording", "ScnLib_IsPaused",
// "ScnLib_GetAudioSourceVolumeLevel", "ScnLib_GetGameWnd", ...): returned by every
// later call until cleared.
void setReturn(const std::string &name, long long value);
// One-shot results, used in order before the setReturn value / the default.
void queueReturn(const std::string &name, long long value);
void clearReturn(const std::string &name);

// Text filled in by ScnLib_GetRecTimeW and ScnLib_GetVideoPathW (full path; the
// name-only form is derived). An unset script uses the defaults above.
void setRecTime(const std::wstring &text);
void setVideoPath(const std::wstring &path);

// The four values written by ScnLib_GetCursorEffectsColors, in its output
// order (highlight, move trail, left click, right click), 0xAARRGGBB.
void setCursorColorsOut(uint32_t highlight, uint32_t moveTrail, uint32_t leftClick, uint32_t rightClick);

// What ScnLib_GetRecordingFailureW reports (code and reason) and
// ScnLib_GetRecordingFailureErrno the system error, until changed; by default
// SCNLIB_FAILURE_NONE, an empty reason and 0.
void setFailure(int code, const std::wstring &reason, int systemError = 0);

// When on, a successful ScnLib_StartRecording creates an empty file at the
// video path (as the real engine does), so the recorder's stop finds it.
void setCreateFileOnStart(bool on);

} // namespace ScnLibDouble
