// A growing byte buffer with the big- and little-endian writers the container
// formats need, and size fields that are filled in when a box or chunk ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace scnlib {

class ByteWriter {
public:
    std::vector<uint8_t> &bytes() { return buf_; }
    const std::vector<uint8_t> &bytes() const { return buf_; }
    const uint8_t *data() const { return buf_.data(); }
    size_t size() const { return buf_.size(); }
    void clear() { buf_.clear(); }

    void u8(uint32_t v) { buf_.push_back(uint8_t(v)); }
    // The byte orders read best one per line.
    // clang-format off
    void be16(uint32_t v) { u8(v >> 8); u8(v); }
    void be24(uint32_t v) { u8(v >> 16); be16(v); }
    void be32(uint32_t v) { be16(v >> 16); be16(v); }
    void be64(uint64_t v) { be32(uint32_t(v >> 32)); be32(uint32_t(v)); }
    void beDouble(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        be64(bits);
    }
    void le16(uint32_t v) { u8(v); u8(v >> 8); }
    void le32(uint32_t v) { le16(v); le16(v >> 16); }
    void le64(uint64_t v) { le32(uint32_t(v)); le32(uint32_t(v >> 32)); }
    // clang-format on
    void fourcc(const char *c) { append(c, 4); }
    void append(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void append(const std::vector<uint8_t> &v) { buf_.insert(buf_.end(), v.begin(), v.end()); }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    void putBe32(size_t at, uint32_t v);
    void putBe64(size_t at, uint64_t v);
    void putLe32(size_t at, uint32_t v);

    // ISO base media box: 32-bit big-endian size, then the type; a full box
    // adds version and flags.
    size_t beginBox(const char *type);
    size_t beginFullBox(const char *type, int version, uint32_t flags);
    void endBox(size_t start) { putBe32(start, uint32_t(buf_.size() - start)); }

    // RIFF chunk: the id, then a 32-bit little-endian size of the data; the
    // data is padded to an even length. A list is a chunk with a type.
    size_t beginChunk(const char *id);
    size_t beginList(const char *listId, const char *type);
    void endChunk(size_t start);

private:
    std::vector<uint8_t> buf_;
};

} // namespace scnlib
