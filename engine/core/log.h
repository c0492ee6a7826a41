// The engine's log file: the recorder reads no result of most calls, so every
// failure is written here.
#pragma once

#include <cstdarg>
#include <string>

namespace scnlib {

enum class LogLevel { Info, Warning, Error };

// append: keep the file's content (a file above 4 MB is started afresh).
bool setLogFile(const std::string &path, bool append, std::string &error);
void logLine(LogLevel level, const std::string &text);

// A library's own message ("source: text", trailing newlines dropped).
void logLibraryMessage(LogLevel level, const char *source, const char *fmt, va_list ap);

// printf-style helpers
void logInfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace scnlib
