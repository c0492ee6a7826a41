#include "capture/colorconvert.h"

#include <immintrin.h>
#include <libyuv.h>

namespace scnlib {

namespace {

inline uint8_t lumaOf(const uint8_t *p)
{
    return uint8_t((25 * p[0] + 129 * p[1] + 66 * p[2] + 0x1080) >> 8);
}

// Rounded-up byte average, as the SIMD pavgb does.
inline int avg(int a, int b) { return (a + b + 1) >> 1; }

// Columns [x, width) of one row pair; s1/y1 may alias s0/y0 for an odd last row.
void rowPairPlain(const uint8_t *s0, const uint8_t *s1, uint8_t *y0, uint8_t *y1, uint8_t *uv, int x,
                  int width)
{
    for (; x < width; x += 2) {
        const int x1 = x + 1 < width ? x + 1 : x;
        const uint8_t *a = s0 + 4 * x, *b = s0 + 4 * x1, *c = s1 + 4 * x, *d = s1 + 4 * x1;
        y0[x] = lumaOf(a);
        y1[x] = lumaOf(c);
        if (x1 != x) {
            y0[x1] = lumaOf(b);
            y1[x1] = lumaOf(d);
        }
        // Rows first, then columns: the order libyuv's SIMD rows round in.
        const int bl = avg(avg(a[0], c[0]), avg(b[0], d[0]));
        const int gr = avg(avg(a[1], c[1]), avg(b[1], d[1]));
        const int rd = avg(avg(a[2], c[2]), avg(b[2], d[2]));
        uv[x] = uint8_t(((112 * bl - 74 * gr - 38 * rd) >> 8) + 128);
        uv[x + 1] = uint8_t(((112 * rd - 94 * gr - 18 * bl) >> 8) + 128);
    }
}

// Only this code may use AVX2; bgraToNv12 calls it after asking the processor.
// GCC's generic tuning would split each unaligned 32-byte load in two.
#pragma GCC push_options
#pragma GCC target("avx2", "tune=haswell")

// Y: the weight of G (129) does not fit pmaddubsw's signed operand, so the
// pixels become the signed side (byte - 128) and the weights the unsigned one;
// 128 * (25 + 129 + 66) is added back with the rounding constant.
// UV: each 2x2 average lands in both halves of a quadword, so one pmaddubsw
// with U weights in the low half and V weights in the high half, summed by
// pmaddwd, leaves U,V already interleaved as NV12 wants them.
// Constants are set inside each helper; once inlined they leave the loop.
#define CC_INLINE inline __attribute__((always_inline))

// 8 pixels -> 8 luma sums as int32, less 128 * 220.
CC_INLINE __m256i lumaSums(__m256i px)
{
    const __m256i weights = _mm256_set1_epi32(0x00428119); // 25 B, 129 G, 66 R, 0
    const __m256i pixels = _mm256_xor_si256(px, _mm256_set1_epi8(char(0x80)));
    return _mm256_madd_epi16(_mm256_maddubs_epi16(weights, pixels), _mm256_set1_epi16(1));
}

// 8 pixels of each row -> 4 (U sum, V sum) int32 pairs.
CC_INLINE __m256i chromaSums(__m256i top, __m256i bottom)
{
    const __m256i weights = _mm256_set1_epi64x(0x0070A2EE00DAB670); // U: 112 -74 -38 0, V: -18 -94 112 0
    __m256i v = _mm256_avg_epu8(top, bottom);
    v = _mm256_avg_epu8(v, _mm256_shuffle_epi32(v, 0xB1));
    return _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), _mm256_set1_epi16(1));
}

// Four vectors of int32 sums -> 32 bytes in pixel order: (sum + bias) >> 8.
CC_INLINE __m256i narrow(short bias, __m256i s0, __m256i s1, __m256i s2, __m256i s3)
{
    const __m256i b = _mm256_set1_epi16(bias);
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(s0, s1), b), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(s2, s3), b), 8);
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi),
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 32 pixels of two rows per step from column x; returns the first column left undone.
int rowPairAvx2(const uint8_t *s0, const uint8_t *s1, uint8_t *y0, uint8_t *y1, uint8_t *uv, int x, int width)
{
    const short yBias = short(0x1080 + 128 * 220), uvBias = short(0x8000);
    for (; x + 32 <= width; x += 32) {
        const __m256i *t = reinterpret_cast<const __m256i *>(s0 + 4 * x);
        const __m256i *b = reinterpret_cast<const __m256i *>(s1 + 4 * x);
        const __m256i t0 = _mm256_loadu_si256(t), t1 = _mm256_loadu_si256(t + 1);
        const __m256i t2 = _mm256_loadu_si256(t + 2), t3 = _mm256_loadu_si256(t + 3);
        const __m256i b0 = _mm256_loadu_si256(b), b1 = _mm256_loadu_si256(b + 1);
        const __m256i b2 = _mm256_loadu_si256(b + 2), b3 = _mm256_loadu_si256(b + 3);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(y0 + x),
                            narrow(yBias, lumaSums(t0), lumaSums(t1), lumaSums(t2), lumaSums(t3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(y1 + x),
                            narrow(yBias, lumaSums(b0), lumaSums(b1), lumaSums(b2), lumaSums(b3)));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(uv + x),
            narrow(uvBias, chromaSums(t0, b0), chromaSums(t1, b1), chromaSums(t2, b2), chromaSums(t3, b3)));
    }
    return x;
}

#undef CC_INLINE
#pragma GCC pop_options

// The same arithmetic 64 pixels at a time. vpdpbusd does pmaddubsw + pmaddwd
// without the 16-bit intermediate and adds the bias on the way; every sum is
// then below 65536 and its result is byte 1, which vpermt2b gathers.
#pragma GCC push_options
#pragma GCC target("avx512f", "avx512bw", "avx512vnni", "avx512vbmi")
// GCC 12's own _mm512_shuffle_epi32 trips this warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define CC_INLINE inline __attribute__((always_inline))

CC_INLINE __m512i lumaSums512(__m512i px)
{
    const __m512i weights = _mm512_set1_epi32(0x00428119); // 25 B, 129 G, 66 R, 0
    const __m512i pixels = _mm512_xor_si512(px, _mm512_set1_epi8(char(0x80)));
    return _mm512_dpbusd_epi32(_mm512_set1_epi32(0x1080 + 128 * 220), weights, pixels);
}

CC_INLINE __m512i chromaSums512(__m512i top, __m512i bottom)
{
    const __m512i weights = _mm512_set1_epi64(0x0070A2EE00DAB670); // U: 112 -74 -38 0, V: -18 -94 112 0
    __m512i v = _mm512_avg_epu8(top, bottom);
    v = _mm512_avg_epu8(v, _mm512_shuffle_epi32(v, _MM_PERM_CDAB));
    return _mm512_dpbusd_epi32(_mm512_set1_epi32(0x8000), v, weights);
}

// Byte 1 of each of the 64 int32 sums, in order.
CC_INLINE __m512i narrow512(__m512i s0, __m512i s1, __m512i s2, __m512i s3)
{
    alignas(64) static const uint8_t pick[64] = {
        1,  5,  9,  13,  17,  21,  25,  29,  33,  37,  41, 45, 49, 53,  57,  61,  65,  69,  73,  77,  81, 85,
        89, 93, 97, 101, 105, 109, 113, 117, 121, 125, 1,  5,  9,  13,  17,  21,  25,  29,  33,  37,  41, 45,
        49, 53, 57, 61,  65,  69,  73,  77,  81,  85,  89, 93, 97, 101, 105, 109, 113, 117, 121, 125,
    };
    const __m512i idx = _mm512_load_si512(pick);
    return _mm512_mask_blend_epi8(0xFFFFFFFF00000000ull, _mm512_permutex2var_epi8(s0, idx, s1),
                                  _mm512_permutex2var_epi8(s2, idx, s3));
}

int rowPairAvx512(const uint8_t *s0, const uint8_t *s1, uint8_t *y0, uint8_t *y1, uint8_t *uv, int x,
                  int width)
{
    for (; x + 64 <= width; x += 64) {
        const uint8_t *t = s0 + 4 * x, *b = s1 + 4 * x;
        const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
        const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
        const __m512i b0 = _mm512_loadu_si512(b), b1 = _mm512_loadu_si512(b + 64);
        const __m512i b2 = _mm512_loadu_si512(b + 128), b3 = _mm512_loadu_si512(b + 192);
        _mm512_storeu_si512(y0 + x,
                            narrow512(lumaSums512(t0), lumaSums512(t1), lumaSums512(t2), lumaSums512(t3)));
        _mm512_storeu_si512(y1 + x,
                            narrow512(lumaSums512(b0), lumaSums512(b1), lumaSums512(b2), lumaSums512(b3)));
        _mm512_storeu_si512(uv + x,
                            narrow512(chromaSums512(t0, b0), chromaSums512(t1, b1), chromaSums512(t2, b2),
                                      chromaSums512(t3, b3)));
    }
    return rowPairAvx2(s0, s1, y0, y1, uv, x, width);
}

#undef CC_INLINE
#pragma GCC diagnostic pop
#pragma GCC pop_options

using RowPairFn = int (*)(const uint8_t *, const uint8_t *, uint8_t *, uint8_t *, uint8_t *, int, int);

RowPairFn kernelFor(ConvertPath path)
{
    switch (path) {
    case ConvertPath::Avx512: return rowPairAvx512;
    case ConvertPath::Avx2: return rowPairAvx2;
    case ConvertPath::Plain: break;
    }
    return nullptr;
}

bool supported(ConvertPath path)
{
    switch (path) {
    case ConvertPath::Avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni")
            && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx2");
    case ConvertPath::Avx2: return __builtin_cpu_supports("avx2");
    case ConvertPath::Plain: return true;
    }
    return false;
}

void convert(RowPairFn fast, const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv,
             int uvStride, int width, int height)
{
    if (!src || !y || !uv || width <= 0 || height <= 0)
        return;
    const long long sStride = srcStride, lStride = yStride, cStride = uvStride;
    for (int row = 0; row < height; row += 2) {
        const uint8_t *s0 = src + row * sStride;
        const uint8_t *s1 = row + 1 < height ? s0 + sStride : s0;
        uint8_t *y0 = y + row * lStride;
        uint8_t *y1 = row + 1 < height ? y0 + lStride : y0;
        uint8_t *c = uv + (row / 2) * cStride;
        const int done = fast ? fast(s0, s1, y0, y1, c, 0, width) : 0;
        rowPairPlain(s0, s1, y0, y1, c, done, width);
    }
}

} // namespace

ConvertPath bestConvertPath()
{
    static const ConvertPath best = supported(ConvertPath::Avx512) ? ConvertPath::Avx512
        : supported(ConvertPath::Avx2)                             ? ConvertPath::Avx2
                                                                   : ConvertPath::Plain;
    return best;
}

void bgraToNv12(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                int width, int height)
{
    // Without AVX2, libyuv's SSSE3 rows beat the plain loop several times over.
    if (bestConvertPath() == ConvertPath::Plain) {
        if (src && y && uv && width > 0 && height > 0)
            libyuv::ARGBToNV12(src, srcStride, y, yStride, uv, uvStride, width, height);
        return;
    }
    convert(kernelFor(bestConvertPath()), src, srcStride, y, yStride, uv, uvStride, width, height);
}

bool bgraToNv12Using(ConvertPath path, const uint8_t *src, int srcStride, uint8_t *y, int yStride,
                     uint8_t *uv, int uvStride, int width, int height)
{
    if (!supported(path))
        return false;
    convert(kernelFor(path), src, srcStride, y, yStride, uv, uvStride, width, height);
    return true;
}

void bgraToNv12Plain(const uint8_t *src, int srcStride, uint8_t *y, int yStride, uint8_t *uv, int uvStride,
                     int width, int height)
{
    convert(nullptr, src, srcStride, y, yStride, uv, uvStride, width, height);
}

} // namespace scnlib
