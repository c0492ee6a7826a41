// The output file of a container writer: plain write(2)/pwrite(2) on a file
// descriptor, so whatever was written is in the kernel when the call returns
// and a killed process loses nothing of it. No fsync. An append that fails
// (a full disk, the file-size limit) is cut off again, so the file always ends
// where a whole append ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace scnlib {

struct ByteSpan {
    const void *data;
    size_t size;
};

class MuxFile {
public:
    MuxFile() = default;
    ~MuxFile();
    MuxFile(const MuxFile &) = delete;
    MuxFile &operator=(const MuxFile &) = delete;

    // Creates or truncates path.
    bool open(const std::string &path, std::string &error);
    // Takes over fd, an empty file opened for writing at path (named in errors).
    void adopt(int fd, const std::string &path);
    // Appends the pieces in one gathering write (continued after a partial one).
    bool write(std::initializer_list<ByteSpan> pieces, std::string &error);
    bool write(const void *data, size_t size, std::string &error) { return write({{data, size}}, error); }
    // Overwrites bytes already written, at an absolute offset.
    bool patch(uint64_t offset, const void *data, size_t size, std::string &error);
    // Cuts the file back to size bytes (no more than written), e.g. to make
    // room for an index when the disk is full.
    bool truncate(uint64_t size, std::string &error);
    bool close(std::string &error);
    // Bytes appended so far: the offset of the next write.
    uint64_t position() const { return pos_; }
    // Whether a write or patch has failed.
    bool writeFailed() const { return writeFailed_; }

private:
    bool fail(const char *what, std::string &error);

    int fd_ = -1;
    uint64_t pos_ = 0;
    bool writeFailed_ = false;
    std::string path_;
};

} // namespace scnlib
