/*
 * Fills in fixed-width fields of the buffer in place, and opens boxes and chunks with a zero size
 * that endBox or endChunk later overwrites, using the offset each begin call returns.
 */
#include "mux/bytewriter.h"

namespace scnlib {

void ByteWriter::putBe32(size_t at, uint32_t v)
{
    buf_[at] = uint8_t(v >> 24);
    buf_[at + 1] = uint8_t(v >> 16);
    buf_[at + 2] = uint8_t(v >> 8);
    buf_[at + 3] = uint8_t(v);
}

void ByteWriter::putBe64(size_t at, uint64_t v)
{
    putBe32(at, uint32_t(v >> 32));
    putBe32(at + 4, uint32_t(v));
}

void ByteWriter::putLe32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        buf_[at + size_t(i)] = uint8_t(v >> (8 * i));
}

size_t ByteWriter::beginBox(const char *type)
{
    size_t start = buf_.size();
    be32(0);
    fourcc(type);
    return start;
}

size_t ByteWriter::beginFullBox(const char *type, int version, uint32_t flags)
{
    size_t start = beginBox(type);
    // The version goes in the top byte and the flags in the low 24 bits, so any flag bits above
    // those are dropped.
    be32((uint32_t(version) << 24) | (flags & 0xFFFFFF));
    return start;
}

size_t ByteWriter::beginChunk(const char *id)
{
    size_t start = buf_.size();
    fourcc(id);
    le32(0);
    return start;
}

size_t ByteWriter::beginList(const char *listId, const char *type)
{
    size_t start = beginChunk(listId);
    fourcc(type);
    return start;
}

void ByteWriter::endChunk(size_t start)
{
    // The size leaves out the 8-byte id and size: a chunk begun at 0 with 10 data bytes gets 10;
    // the pad byte comes after and is not counted.
    putLe32(start + 4, uint32_t(buf_.size() - start - 8));
    if (buf_.size() & 1)
        u8(0);
}

} // namespace scnlib
