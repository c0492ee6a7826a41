// The GBK log file and its echo on the standard output.

#include "tqlog.h"

#include "tqpaths.h"
#include "tqtext.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tq {

namespace {

std::wstring timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    wchar_t buffer[64];
    const std::size_t n = std::wcsftime(buffer, sizeof buffer / sizeof buffer[0], L"[%Y-%m-%d %H:%M:%S]", &tm);
    return std::wstring(buffer, n);
}

} // namespace

std::wstring LogFilePath()
{
    const std::wstring dir = LogDir();
    struct stat st;
    if (::stat(NativePath(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        MakeDirectories(dir);
    return dir + L"/ll.log";
}

void WriteLog(const std::wstring &text)
{
    const std::wstring stamp = timeStamp();
    const std::string echo = WideToAnsi(stamp + L" " + text) + "\n";
    std::fwrite(echo.data(), 1, echo.size(), stdout);
    std::fflush(stdout);

    const std::string line = WideToCodePage(stamp + L" - " + text, kCodePageGbk) + "\n";
    const int fd = ::open(NativePath(LogFilePath()).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

int LogFormat(const wchar_t *format, ...)
{
    if (!format)
        return -1;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        va_start(args, format);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0) {
            WriteLog(std::wstring(buffer.data(), static_cast<std::size_t>(n)));
            return n;
        }
        // vswprintf says only "failed": a text too long for the buffer or a
        // format it cannot apply. Grow up to 1 Mi characters, then give up.
        if (buffer.size() >= (1u << 20))
            return -1;
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace tq
