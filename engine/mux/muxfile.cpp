/*
 * Wraps one file descriptor for a container writer and keeps pos_ as the count of bytes appended,
 * which writers use as offsets to patch later. write appends with gathering writes, resuming after
 * partial writes and retrying on EINTR. When it fails, it marks writeFailed_ and cuts the file
 * back to where that append began. patch overwrites in place without moving pos_, and truncate
 * shrinks the file and reseeks.
 */
#include "mux/muxfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace scnlib {

namespace {

// What a write call's result means: 1 bytes went out, 0 interrupted before
// any did (try again), -1 failed with errno set.
int outcome(ssize_t n)
{
    if (n > 0)
        return 1;
    if (n < 0 && errno == EINTR)
        return 0;
    // Zero bytes written with no error counts as a failure, and EIO is set so fail() has a cause
    // to report.
    if (n == 0)
        errno = EIO;
    return -1;
}

} // namespace

MuxFile::~MuxFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool MuxFile::fail(const char *what, std::string &error)
{
    // Reads errno as it stands, so it must run before anything else can change errno; always false
    // so callers can return it.
    error = std::string("cannot ") + what + " " + path_ + ": " + std::strerror(errno);
    return false;
}

bool MuxFile::open(const std::string &path, std::string &error)
{
    path_ = path;
    pos_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return fail("create", error);
    return true;
}

void MuxFile::adopt(int fd, const std::string &path)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = path;
    pos_ = 0;
}

bool MuxFile::write(std::initializer_list<ByteSpan> pieces, std::string &error)
{
    const uint64_t start = pos_;
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (const ByteSpan &p : pieces)
        if (p.size)
            iov.push_back({const_cast<void *>(p.data), p.size});
    size_t first = 0;
    while (first < iov.size()) {
        // At most IOV_MAX entries go out per call; the loop sends the rest.
        ssize_t n = ::writev(fd_, iov.data() + first, int(std::min<size_t>(iov.size() - first, IOV_MAX)));
        int o = outcome(n);
        if (o < 0) {
            writeFailed_ = true;
            fail("write", error);
            // Nothing of a failed append stays: readers would take a torn
            // tail for a damaged unit.
            if (pos_ != start) {
                // The cut's own error is dropped so the reported message stays the write's.
                std::string ignored;
                truncate(start, ignored);
            }
            return false;
        }
        if (o == 0)
            continue;
        pos_ += uint64_t(n);
        size_t left = size_t(n);
        // Drops the pieces written whole, then advances into the partly written one: with pieces
        // of 10 and 20 bytes and n = 15, the first is dropped and the second resumes 5 bytes in
        // with 15 left.
        while (first < iov.size() && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (left) {
            iov[first].iov_base = static_cast<char *>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

bool MuxFile::patch(uint64_t offset, const void *data, size_t size, std::string &error)
{
    const char *p = static_cast<const char *>(data);
    while (size) {
        // pwrite leaves the descriptor's offset and pos_ alone, so a patch never moves where the
        // next append lands.
        ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        int o = outcome(n);
        if (o < 0) {
            writeFailed_ = true;
            return fail("write", error);
        }
        if (o == 0)
            continue;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool MuxFile::truncate(uint64_t size, std::string &error)
{
    // Never grows the file: a larger request cuts at pos_.
    if (size > pos_)
        size = pos_;
    while (::ftruncate(fd_, off_t(size)) != 0)
        if (errno != EINTR)
            return fail("shorten", error);
    // Appends go on from the new end, not from where the descriptor was.
    if (::lseek(fd_, off_t(size), SEEK_SET) < 0)
        return fail("shorten", error);
    pos_ = size;
    return true;
}

bool MuxFile::close(std::string &error)
{
    if (fd_ < 0)
        return true;
    int rc = ::close(fd_);
    fd_ = -1;
    // fd_ is already cleared, so close is never retried, and EINTR is not reported as a failure.
    if (rc < 0 && errno != EINTR)
        return fail("close", error);
    return true;
}

} // namespace scnlib
