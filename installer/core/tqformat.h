// Time and size formatting, GUID texts and local-time records of the setup
// program's core library. Free functions without state: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tq {

// A calendar record of local time, fields as the Windows system-time record
// names them (month 1-12, day of week 0 = Sunday).
struct TqSystemTime
{
    int year = 0;
    int month = 0;
    int dayOfWeek = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// "hh:mm:ss.mmm" of a duration in seconds; milliseconds truncated. A negative
// (or not-a-number) duration gives "00:00:00.000"; hours stop at INT_MAX / 3600.
std::wstring FormatDurationMs(double seconds);
// "hh:mm:ss" of whole seconds.
std::wstring FormatDuration(int seconds);
// "h:m:s" to seconds; each part read like atoi, missing parts count 0.
int TimeTextToSeconds(const std::wstring &text);
// "h:m:s.ms" to milliseconds; fields that are not there count 0.
std::int64_t TimeTextToMs(const std::wstring &text);

// "%.1f GB" above 2^30 bytes, "%.1f MB" above 2^20, else "%.1f KB".
std::wstring SizeText(double bytes);
// "%.01fGB" from 2^30 bytes, "%.01fMB" from 2^20, else "%.01fKB".
std::wstring SizeText64(std::uint64_t bytes);

// A new random GUID in upper-case hexadecimal, as
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} or 32 digits without braces and dashes.
std::wstring NewGuidText(bool braces);

// Milliseconds since 1970-01-01 UTC.
std::int64_t CurrentTimeMs();

// A local-time record as seconds since 1970 (the C library's local-time
// conversion, which also decides whether daylight-saving time applies), and
// back (milliseconds 0). -1 for a record the C library cannot convert.
std::int64_t SystemTimeToTime64(const TqSystemTime &time);
TqSystemTime Time64ToSystemTime(std::int64_t seconds);

} // namespace tq
