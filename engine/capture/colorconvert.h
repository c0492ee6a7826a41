// Captured BGRX frames to NV12 for the encoder, in one pass over each pair of
// rows. The arithmetic is libyuv's ARGBToNV12 (BT.601, limited range), so the
// encoder's input does not change with the converter.
#pragma once

#include <cstdint>

namespace scnlib {

// src holds width x height pixels of 4 bytes (B, G, R, unused); y gets width x
// height bytes, uv gets ceil(height/2) rows of ceil(width/2) U,V pairs. An odd
// last column or row is treated as if it were repeated. Reads no byte past the
// last pixel of a row. Uses the widest instruction set the processor has;
// without AVX2 it is libyuv's ARGBToNV12 itself.
void bgraToNv12(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                int width, int height);

// The same conversion without SIMD: the SIMD paths' row ends, and the
// reference in tests.
void bgraToNv12Plain(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                     int width, int height);

// Instruction sets of the conversion: Avx512 needs AVX-512 BW, VNNI and VBMI.
enum class ConvertPath { Plain, Avx2, Avx512 };

// The one bgraToNv12 uses on this processor (Plain: libyuv instead).
ConvertPath bestConvertPath();

// The conversion on a given path, so that tests and the benchmark reach each
// one; false, and nothing written, when the processor lacks it.
bool bgraToNv12Using(ConvertPath path, const uint8_t *src, int srcStride, uint8_t *y, int yStride,
                     uint8_t *uv, int uvStride, int width, int height);

} // namespace scnlib
