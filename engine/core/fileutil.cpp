#include "core/fileutil.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scnlib {

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool makeDirs(const std::string &dir, std::string &error)
{
    if (dir.empty())
        return true;
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        cur = dir.substr(0, pos);
        if (cur.empty())
            continue;
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create folder " + cur + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error)
{
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += size_t(n);
    }
    // A write the file system could not complete (a full disk shows at
    // fsync or close on some) must not replace the good file.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

namespace {
// Where the extension of the file name starts: its last dot, unless that is
// the name's first character (a hidden file) or lies in a folder name. npos
// when there is none.
size_t extensionDot(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > nameStart ? dot : std::string::npos;
}
} // namespace

std::string fileExtension(const std::string &path)
{
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

namespace {
// stem + suffix + ext with the stem cut (at a character boundary) so that
// the file name stays within the file system's limit.
std::string fitName(const std::string &stem, const std::string &suffix, const std::string &ext)
{
    size_t slash = stem.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t room = NAME_MAX > suffix.size() + ext.size() ? NAME_MAX - suffix.size() - ext.size() : 0;
    size_t end = stem.size();
    if (end - nameStart > room) {
        end = nameStart + room;
        while (end > nameStart && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
            --end; // not inside a UTF-8 sequence
    }
    return stem.substr(0, end) + suffix + ext;
}
} // namespace

int createFreeFile(const std::string &path, std::string &actual, std::string &error)
{
    size_t dot = extensionDot(path);
    std::string stem = path.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    for (int n = 0; n < 10000; ++n) {
        std::string candidate = n == 0 ? path : fitName(stem, "_" + std::to_string(n), ext);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            actual = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            const int why = errno;
            error = "cannot create " + candidate + ": " + std::strerror(why);
            errno = why;
            return -1;
        }
    }
    error = "no free file name for " + path;
    errno = EEXIST;
    return -1;
}

} // namespace scnlib
