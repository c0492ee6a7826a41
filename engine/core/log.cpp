/*
 * Writes timestamped lines to the file chosen by setLogFile, or to stderr when no file is open and
 * SCNLIB_LOG_STDERR is set. logMutex guards the file pointer and each line's write. The
 * printf-style helpers format into a fixed buffer and pass the text to logLine.
 */
#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>

namespace scnlib {

namespace {
std::mutex logMutex;
FILE *logFile = nullptr;
// A file larger than this is not appended to but started afresh.
constexpr long kMaxAppendSize = 4 * 1024 * 1024;

void vlog(LogLevel level, const char *fmt, va_list ap)
{
    char buf[2048];
    // vsnprintf cuts longer messages to 2047 characters.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    logLine(level, buf);
}
} // namespace

bool setLogFile(const std::string &path, bool append, std::string &error)
{
    std::lock_guard<std::mutex> l(logMutex);
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
    if (path.empty())
        return true;
    struct stat st;
    bool keep = append && !(::stat(path.c_str(), &st) == 0 && st.st_size > kMaxAppendSize);
    // The glibc "e" mode flag opens the file close-on-exec.
    logFile = std::fopen(path.c_str(), keep ? "ae" : "we");
    if (!logFile) {
        error = "cannot open log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void logLine(LogLevel level, const std::string &text)
{
    std::lock_guard<std::mutex> l(logMutex);
    FILE *out = logFile ? logFile : (std::getenv("SCNLIB_LOG_STDERR") ? stderr : nullptr);
    if (!out)
        return;
    // Indexed by LogLevel, so this order must follow the enum's.
    static const char *names[] = {"info", "warning", "error"};
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm t;
    localtime_r(&tv.tv_sec, &t);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    std::fprintf(out, "%s.%03d [%s] %s\n", stamp, int(tv.tv_usec / 1000), names[int(level)], text.c_str());
    // Flushed after each line so the log keeps everything written before a crash.
    std::fflush(out);
}

void logLibraryMessage(LogLevel level, const char *source, const char *fmt, va_list ap)
{
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    size_t n = std::strlen(buf);
    // Trailing newlines are dropped because logLine adds its own.
    while (n && buf[n - 1] == '\n')
        buf[--n] = 0;
    logLine(level, std::string(source) + ": " + buf);
}

void logInfo(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(LogLevel::Info, fmt, ap);
    va_end(ap);
}

void logWarning(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(LogLevel::Warning, fmt, ap);
    va_end(ap);
}

void logError(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(LogLevel::Error, fmt, ap);
    va_end(ap);
}

} // namespace scnlib
