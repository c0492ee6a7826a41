// The core library's log: lines of "[yyyy-mm-dd hh:mm:ss] - text" appended
// to ll.log in LogDir, always in code page 936 (GBK) whatever the locale,
// and "[...] text" on the standard output in the locale's character set. No lock: each line is one open, one write and one close of the file
// (appends of one write do not interleave), so any thread may log.
#pragma once

#include <string>

namespace tq {

// LogDir followed by "/ll.log"; LogDir is created when it is not a folder.
std::wstring LogFilePath();

// Writes one line; every failure is ignored.
void WriteLog(const std::wstring &text);

// Formats like the C library's wide printf (on Linux "%ls" takes a wide text,
// "%s" an 8-bit one), writes the result with WriteLog and returns its length;
// -1, with nothing written, when the format cannot be applied.
int LogFormat(const wchar_t *format, ...);

} // namespace tq
