/*
 * Turns an encoder's Annex B H.264 output into what MP4 and FLV store. splitAnnexB finds the NAL
 * units by their start codes, and appendLengthPrefixed rewrites them as 4-byte-length samples
 * without parameter sets or delimiters. avcDecoderConfig builds the decoder configuration record
 * and, only for the High profiles, reads the SPS through unescape and BitReader to get its chroma
 * format and bit depths.
 */
#include "mux/h264util.h"

#include "mux/bytewriter.h"

namespace scnlib {

namespace {

// Reads Exp-Golomb coded fields from an RBSP (emulation prevention removed).
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> rbsp) : b_(std::move(rbsp)) { }
    bool ok() const { return ok_; }
    uint32_t bit()
    {
        // Reading past the end marks the reader failed and yields 0, so a caller can read a run of
        // fields and check ok() once.
        if (pos_ >= b_.size() * 8) {
            ok_ = false;
            return 0;
        }
        // Bits are read most significant first: position 0 is the top bit of byte 0.
        uint32_t v = (b_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return v;
    }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        while (n--)
            v = (v << 1) | bit();
        return v;
    }
    uint32_t ue()
    {
        // 32 leading zeros or more would give a value past 32 bits: the
        // field is damaged.
        int zeros = 0;
        while (ok_ && bit() == 0) {
            if (++zeros == 32) {
                ok_ = false;
                return 0;
            }
        }
        // With k leading zeros the value is 2^k - 1 plus the next k bits: 00101 has two zeros, the
        // 1 ends the loop, then 01 gives 3 + 1 = 4.
        return (uint32_t(1) << zeros) - 1 + bits(zeros);
    }

private:
    std::vector<uint8_t> b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::vector<uint8_t> unescape(const std::vector<uint8_t> &nal)
{
    std::vector<uint8_t> out;
    out.reserve(nal.size());
    int zeros = 0;
    for (uint8_t c : nal) {
        // Two zeros followed by 03 is an emulation prevention byte, which is dropped; the count
        // restarts, so 00 00 03 00 00 03 becomes 00 00 00 00.
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.push_back(c);
    }
    return out;
}

} // namespace

std::vector<NalUnit> splitAnnexB(const uint8_t *data, size_t size)
{
    std::vector<NalUnit> nals;
    size_t i = 0;
    // Bytes before the first start code belong to no unit and are dropped.
    size_t start = SIZE_MAX; // first byte of the current NAL unit
    auto close = [&](size_t end) {
        if (start == SIZE_MAX)
            return;
        // A 4-byte start code is found as 00 00 01, leaving its leading zero at the end of the
        // previous unit; this trims it.
        while (end > start && data[end - 1] == 0)
            --end;
        // Back-to-back start codes would give an empty unit, which is skipped.
        if (end > start)
            nals.push_back({data + start, end - start});
    };
    // Stopping two bytes short keeps the three-byte test inside the buffer.
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            close(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit runs to the end of the buffer.
    close(size);
    return nals;
}

size_t appendLengthPrefixed(const uint8_t *data, size_t size, std::vector<uint8_t> &out)
{
    size_t before = out.size();
    for (const NalUnit &n : splitAnnexB(data, size)) {
        int t = n.type();
        if (t == NalSps || t == NalPps || t == NalAud)
            continue;
        // The 4-byte big-endian length matches the lengthSizeMinusOne of 3 that avcDecoderConfig
        // writes.
        uint32_t len = uint32_t(n.size);
        const uint8_t prefix[4] = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
        out.insert(out.end(), prefix, prefix + 4);
        out.insert(out.end(), n.data, n.data + n.size);
    }
    return out.size() - before;
}

bool parameterSetsFromAnnexB(const uint8_t *data, size_t size, std::vector<uint8_t> &sps,
                             std::vector<uint8_t> &pps)
{
    sps.clear();
    pps.clear();
    for (const NalUnit &n : splitAnnexB(data, size)) {
        // Units of other types pick pps here but fail the type test below, so only SPS and PPS are
        // copied.
        std::vector<uint8_t> &to = n.type() == NalSps ? sps : pps;
        // Only the first unit of each kind is kept.
        if ((n.type() == NalSps || n.type() == NalPps) && to.empty())
            to.assign(n.data, n.data + n.size);
    }
    return !sps.empty() && !pps.empty();
}

std::vector<uint8_t> avcDecoderConfig(const std::vector<uint8_t> &sps, const std::vector<uint8_t> &pps)
{
    // The profile, compatibility and level bytes sit at indices 1 to 3, behind the NAL header
    // byte.
    if (sps.size() < 4)
        return {};
    ByteWriter w;
    w.u8(1);        // configurationVersion
    w.u8(sps[1]);   // AVCProfileIndication
    w.u8(sps[2]);   // profile_compatibility
    w.u8(sps[3]);   // AVCLevelIndication
    w.u8(0xFC | 3); // lengthSizeMinusOne
    w.u8(0xE0 | 1); // one SPS
    w.be16(uint32_t(sps.size()));
    w.append(sps);
    w.u8(1); // one PPS
    w.be16(uint32_t(pps.size()));
    w.append(pps);
    int profile = sps[1];
    // These profiles carry the chroma format and bit depths in their SPS; other profiles get no
    // extension bytes.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        BitReader r(unescape(sps));
        // Skips the fixed first four bytes before the Exp-Golomb fields.
        r.bits(32); // NAL header, profile, constraints, level
        r.ue();     // seq_parameter_set_id
        uint32_t chroma = r.ue();
        if (chroma == 3)
            r.bit(); // separate_colour_plane_flag
        uint32_t lumaDepth = r.ue();
        uint32_t chromaDepth = r.ue();
        // A truncated SPS falls back to chroma format 1 (4:2:0) and depth-minus-8 values of 0,
        // meaning 8 bits.
        if (!r.ok()) {
            chroma = 1;
            lumaDepth = chromaDepth = 0;
        }
        // The masks keep each value within its 2- or 3-bit field under the reserved ones.
        w.u8(0xFC | (chroma & 3));
        w.u8(0xF8 | (lumaDepth & 7));
        w.u8(0xF8 | (chromaDepth & 7));
        w.u8(0); // no SPS extensions
    }
    return w.bytes();
}

} // namespace scnlib
