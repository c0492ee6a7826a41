// H.264 bit stream helpers shared by the container writers: Annex B NAL unit
// scanning, conversion to length-prefixed samples and the decoder
// configuration record (avcC) that MP4 and FLV carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scnlib {

enum NalType { NalSei = 6, NalSps = 7, NalPps = 8, NalAud = 9 };

struct NalUnit {
    const uint8_t *data = nullptr; // the NAL header byte onwards, without start code
    size_t size = 0;
    int type() const { return size ? data[0] & 0x1F : -1; }
};

// The NAL units of an Annex B buffer (3- or 4-byte start codes; trailing zero
// bytes belong to the next start code and are left out).
std::vector<NalUnit> splitAnnexB(const uint8_t *data, size_t size);

// Appends the NAL units of an Annex B access unit to out, each behind a
// 4-byte big-endian length. SPS, PPS and access unit delimiters are dropped:
// the parameter sets travel in the decoder configuration record. Returns the
// number of bytes appended.
size_t appendLengthPrefixed(const uint8_t *data, size_t size, std::vector<uint8_t> &out);

// The first SPS and PPS of an Annex B buffer (such as an encoder's global
// header). False when either is missing.
bool parameterSetsFromAnnexB(const uint8_t *data, size_t size, std::vector<uint8_t> &sps,
                             std::vector<uint8_t> &pps);

// AVCDecoderConfigurationRecord with 4-byte NAL lengths; for the High
// profiles it includes the chroma format and bit depths read from the SPS.
// Empty when the SPS is too short to name its profile.
std::vector<uint8_t> avcDecoderConfig(const std::vector<uint8_t> &sps, const std::vector<uint8_t> &pps);

} // namespace scnlib
