// File and folder operations of the setup program's core library: removing a
// folder tree, the tail of an encoder's progress file, whether a file is in
// use. Free functions without state: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tq {

// Removes the folder path with everything below it. Symbolic links are
// removed as links and never followed, so nothing outside the tree is
// touched; a path that is itself a link is no folder to remove. Stops at the
// first entry that cannot be removed. False for a path shorter than 2
// characters, a folder that cannot be listed, or a removal that failed.
bool DeleteDirectoryTree(const std::wstring &path);

struct TqProgress
{
    bool finished = false;
    std::int64_t outTimeMs = 0;
    std::int64_t totalSize = 0;
};

// The state at the end of a progress file that ffmpeg writes with -progress:
// its last 230 bytes are read line by line; "out_time_ms=" (which ffmpeg
// writes in microseconds) gives the out time in milliseconds, "total_size="
// the bytes, and "progress=end" ends the reading, finished when a size above
// 0 was read before it. All zero when the file cannot be read.
TqProgress ReadProgressFile(const std::wstring &path);

// True when the file cannot be opened for reading and writing (a missing
// file too) or another holder keeps an exclusive lock (flock) on it. Linux
// has no exclusive sharing mode: a file open elsewhere without a lock counts
// as free.
bool IsFileInUse(const std::wstring &path);

} // namespace tq
