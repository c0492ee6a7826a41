// Folder-tree removal, the progress-file tail and the in-use test.

#include "tqfiles.h"

#include "tqpaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

// Empties the folder open as dirFd; every step works relative to an open
// folder, so a link swapped in during the walk is still never followed.
bool removeContents(int dirFd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it. Working on a
    // duplicate keeps dirFd open for fstatat, openat and unlinkat, and for the caller's own close.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    while (ok) {
        // errno is cleared so that a null from readdir can be told apart: the end of the listing
        // (errno still 0) or a read error.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        // A link, even one to a folder, is seen here as a link. It falls through to the plain
        // unlinkat, which removes the link itself, never its target.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry was swapped for a link after fstatat. ok
            // then turns false and the walk stops.
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = sub >= 0 && removeContents(sub);
            if (sub >= 0)
                ::close(sub);
            // A subfolder is removed only after all of its contents went. The first failure ends
            // the loop and leaves the remaining entries in place.
            ok = ok && ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
        } else {
            ok = ::unlinkat(dirFd, name, 0) == 0;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool DeleteDirectoryTree(const std::wstring &path)
{
    // Paths shorter than two characters, such as an empty path or "/", are refused.
    if (path.size() < 2)
        return false;
    std::string native = NativePath(path);
    // Trailing slashes are stripped, but a lone "/" is kept.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back(); // a trailing "/" would make open follow a link
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool emptied = removeContents(fd);
    ::close(fd);
    return emptied && ::rmdir(native.c_str()) == 0;
}

TqProgress ReadProgressFile(const std::wstring &path)
{
    TqProgress progress;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return progress;
    struct stat st;
    std::string tail;
    if (::fstat(fd, &st) == 0) {
        // Only the last 230 bytes are read. A 1000-byte file is read from offset 770, and a
        // shorter file is read whole. The first line of the tail may be cut partway through.
        const off_t from = st.st_size > 230 ? st.st_size - 230 : 0;
        char buffer[230];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, from);
        if (n > 0)
            tail.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    static const char kOutTime[] = "out_time_ms=";
    static const char kTotalSize[] = "total_size=";
    std::size_t start = 0;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        if (end == std::string::npos)
            end = tail.size();
        const std::string line = tail.substr(start, end - start);
        start = end + 1;
        if (line.find("progress=end") != std::string::npos) {
            // The scan stops at the end marker. finished is set only if a positive total_size was
            // seen on an earlier line of the tail.
            progress.finished = progress.totalSize > 0;
            break;
        }
        std::size_t at = line.find(kOutTime);
        if (at != std::string::npos)
            progress.outTimeMs = std::strtoll(line.c_str() + at + sizeof kOutTime - 1, nullptr, 10) / 1000;
        at = line.find(kTotalSize);
        if (at != std::string::npos)
            progress.totalSize = std::strtoll(line.c_str() + at + sizeof kTotalSize - 1, nullptr, 10);
    }
    return progress;
}

bool IsFileInUse(const std::wstring &path)
{
    // A file that cannot be opened for reading and writing, whether missing or without permission,
    // counts as in use. O_NONBLOCK keeps the open from waiting, for example on a FIFO.
    const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return true;
    // LOCK_NB makes the call fail at once, rather than wait, when a lock is already held through
    // another open of the file.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // also drops our own lock
    return locked;
}

} // namespace tq
