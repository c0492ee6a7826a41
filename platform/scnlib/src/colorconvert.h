// Captured BGRX frames to NV12 for the encoder, in one pass over each pair of
// rows. The arithmetic is libyuv's ARGBToNV12 (BT.601, limited range), so the
// encoder's input does not change with the converter.
#pragma once

#include <cstdint>

namespace scnlib {

// src holds width x height pixels of 4 bytes (B, G, R, unused); y gets width x
// height bytes, uv gets ceil(height/2) rows of ceil(width/2) U,V pairs. An odd
// last column or row is treated as if it were repeated. Reads no byte past the
// last pixel of a row. Uses AVX2 when the processor has it.
void bgraToNv12(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                int width, int height);

// The same conversion without SIMD: the fallback, and the reference in tests.
void bgraToNv12Plain(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                     int width, int height);

} // namespace scnlib
