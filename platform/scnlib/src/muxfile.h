// The output file of a container writer: plain write(2)/pwrite(2) on a file
// descriptor, so whatever was written is in the kernel when the call returns
// and a killed process loses nothing of it. No fsync.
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
    // Appends the pieces in one gathering write (continued after a partial one).
    bool write(std::initializer_list<ByteSpan> pieces, std::string &error);
    bool write(const void *data, size_t size, std::string &error) { return write({{data, size}}, error); }
    // Overwrites bytes already written, at an absolute offset.
    bool patch(uint64_t offset, const void *data, size_t size, std::string &error);
    bool close(std::string &error);
    // Bytes appended so far: the offset of the next write.
    uint64_t position() const { return pos_; }

private:
    bool fail(const char *what, std::string &error);

    int fd_ = -1;
    uint64_t pos_ = 0;
    std::string path_;
};

} // namespace scnlib
