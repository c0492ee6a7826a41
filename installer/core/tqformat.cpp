// Time and size formatting, GUID texts and local-time records.

#include "tqformat.h"

#include <QUuid>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>

namespace tq {

namespace {

// Formats into a fixed buffer of 128 wide characters; swprintf returns a negative count when the
// text would not fit or the format fails, and the result is then an empty string rather than a
// cut-off one.
template <typename... Args>
std::wstring format(const wchar_t *fmt, Args... args)
{
    wchar_t buffer[128];
    const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], fmt, args...);
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(n));
}

} // namespace

std::wstring FormatDurationMs(double seconds)
{
    // The negated test also catches NaN, since every comparison with NaN is false, so a
    // not-a-number duration formats as zero.
    if (!(seconds > 0)) // negative, zero or not a number
        seconds = 0;
    // Capping at INT_MAX keeps the hour count within int: 2147483647 seconds give 596523 hours,
    // and the text still fits the 128-character buffer of format.
    if (seconds > INT_MAX)
        seconds = INT_MAX;
    // Whole milliseconds, truncated once the value is rounded to microseconds:
    // 59.999 is stored as 59.99899..., which must still read .999.
    const long long totalMs = std::llround(seconds * 1e6) / 1000;
    // Example: 3723.5 seconds give totalMs 3723500 and whole 3723, so 1 hour, 2 minutes, 3 seconds
    // and 500 ms, which reads "01:02:03.500".
    const long long whole = totalMs / 1000;
    const int hours = static_cast<int>(whole / 3600);
    const int minutes = static_cast<int>(whole % 3600 / 60);
    const int secs = static_cast<int>(whole % 60);
    return format(L"%02d:%02d:%02d.%03d", hours, minutes, secs, static_cast<int>(totalMs % 1000));
}

std::wstring FormatDuration(int seconds)
{
    // Hours are not wrapped at 24: 90000 seconds read "25:00:00".
    return format(L"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

int TimeTextToSeconds(const std::wstring &text)
{
    // Only the first two colons split the text; with a single part the number counts as hours, so
    // "90" gives 324000 and "1:30" gives 5400.
    const std::size_t first = text.find(L':');
    const std::size_t second = first == std::wstring::npos ? first : text.find(L':', first + 1);
    auto part = [&text](std::size_t from, std::size_t to) -> long long {
        // A start past the end reads as 0, as does text wcstoll cannot parse; "1:02:03" gives
        // 1*3600 + 2*60 + 3 = 3723.
        if (from == std::wstring::npos || from > text.size())
            return 0;
        return std::wcstoll(text.substr(from, to == std::wstring::npos ? to : to - from).c_str(), nullptr, 10);
    };
    const long long h = part(0, first);
    const long long m = first == std::wstring::npos ? 0 : part(first + 1, second);
    const long long s = second == std::wstring::npos ? 0 : part(second + 1, std::wstring::npos);
    const long long total = h * 3600 + m * 60 + s;
    // The sum is clamped to the range of int instead of wrapping.
    return total > INT_MAX ? INT_MAX : total < INT_MIN ? INT_MIN : static_cast<int>(total);
}

std::int64_t TimeTextToMs(const std::wstring &text)
{
    int h = 0, m = 0, s = 0, ms = 0;
    // swscanf stops at the first field that does not match and leaves the later fields at 0:
    // "01:02" gives 3720000.
    std::swscanf(text.c_str(), L"%d:%d:%d.%d", &h, &m, &s, &ms);
    return std::int64_t(h) * 3600000 + std::int64_t(m) * 60000 + std::int64_t(s) * 1000 + ms;
}

std::wstring SizeText(double bytes)
{
    // The thresholds are strict: exactly 1048576 bytes still read "1024.0 KB".
    if (bytes > 1073741824.0)
        return format(L"%.1f GB", bytes / 1073741824.0);
    if (bytes > 1048576.0)
        return format(L"%.1f MB", bytes / 1048576.0);
    return format(L"%.1f KB", bytes / 1024.0);
}

std::wstring SizeText64(std::uint64_t bytes)
{
    // Here the thresholds are inclusive, and whole KiB or MiB are dropped before the last
    // division: 1610612736 bytes give 1536 MiB, which reads "1.5GB".
    if (bytes >= 1073741824u)
        return format(L"%.01fGB", static_cast<double>(bytes / 1048576u) / 1024.0);
    if (bytes >= 1048576u)
        return format(L"%.01fMB", static_cast<double>(bytes / 1024u) / 1024.0);
    return format(L"%.01fKB", static_cast<double>(bytes) / 1024.0);
}

std::wstring NewGuidText(bool braces)
{
    const QUuid u = QUuid::createUuid();
    // Each byte of data4 is promoted to int through the variadic call, so %02X prints it as two
    // digits.
    const wchar_t *fmt = braces ? L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                                : L"%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X";
    return format(fmt, u.data1, u.data2, u.data3, u.data4[0], u.data4[1], u.data4[2], u.data4[3], u.data4[4],
                  u.data4[5], u.data4[6], u.data4[7]);
}

std::int64_t CurrentTimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemTimeToTime64(const TqSystemTime &time)
{
    // mktime normalises out-of-range fields and ignores tm_wday, so dayOfWeek and milliseconds
    // have no effect on the result.
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_wday = time.dayOfWeek;
    // A value of -1 lets the C library decide from its time-zone rules whether daylight-saving
    // time applies.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

TqSystemTime Time64ToSystemTime(std::int64_t seconds)
{
    TqSystemTime out;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // When the conversion fails, the all-zero record is returned.
    if (!localtime_r(&t, &tm))
        return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.dayOfWeek = tm.tm_wday;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

} // namespace tq
