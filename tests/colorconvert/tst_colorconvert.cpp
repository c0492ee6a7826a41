// The fused BGRX -> NV12 converter must give the encoder exactly what
// libyuv::ARGBToNV12 gave it, on every path this processor can run, and must
// stay inside the rows it is given: the source is an X shared-memory image
// whose last row can end where the mapping ends.
#include "capture/colorconvert.h"

#include <libyuv.h>

#include <QtTest>

#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace scnlib;

namespace {

// Source pixels placed so that the last row's last pixel is the last byte
// before an inaccessible page: any read past it crashes the test.
class GuardedImage
{
public:
    // Sizes the mapping so the pixels end flush against a guard page. The last row counts only its
    // width * 4 pixel bytes and no padding, so a converter that reads a whole stride on the last
    // row faults.
    GuardedImage(int width, int height, int stride)
        : m_stride(stride)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = size_t(height - 1) * size_t(stride) + size_t(width) * 4;
        // The pixel bytes are rounded up to whole pages, plus one guard page. For example, 2x2 at
        // stride 8 gives bytes = 8 + 8 = 16, and with 4096-byte pages m_mapped = 4096 + 4096 =
        // 8192.
        m_mapped = (bytes + page - 1) / page * page + page;
        m_base =
            static_cast<uint8_t *>(mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // On failure m_pixels stays null; the tests check pixels() before they fill or convert.
        if (m_base == MAP_FAILED) {
            m_base = nullptr;
            return;
        }
        mprotect(m_base + m_mapped - page, page, PROT_NONE);
        // The pixels start `bytes` before the guard page. In the 2x2 example that is base + 4080,
        // so the last pixel byte is at 4095 and byte 4096 is unreadable.
        m_pixels = m_base + m_mapped - page - bytes;
    }
    ~GuardedImage()
    {
        if (m_base)
            munmap(m_base, m_mapped);
    }
    // Copies are deleted because two owners would each munmap the same region.
    GuardedImage(const GuardedImage &) = delete;
    GuardedImage &operator=(const GuardedImage &) = delete;
    uint8_t *pixels() const { return m_pixels; }
    int stride() const { return m_stride; }

private:
    uint8_t *m_base = nullptr;
    uint8_t *m_pixels = nullptr;
    size_t m_mapped = 0;
    int m_stride;
};

// Planes with padding after every row, prefilled so stray writes show.
struct Nv12
{
    // The UV row holds one interleaved U,V pair per two pixels, rounded up. Width 3 gives 4 bytes
    // plus pad, and height 3 gives 2 UV rows.
    Nv12(int width, int height, int pad)
        : yStride(width + pad)
        , uvStride((width + 1) / 2 * 2 + pad)
        , y(size_t(yStride) * height, char(0xA5))
        , uv(size_t(uvStride) * ((height + 1) / 2), char(0x5A))
    { }
    uint8_t *yData() { return reinterpret_cast<uint8_t *>(y.data()); }
    uint8_t *uvData() { return reinterpret_cast<uint8_t *>(uv.data()); }
    int yStride, uvStride;
    QByteArray y, uv;
};

// The solid kinds index rows of `solid` counted from Black, so their order here must match that
// table.
enum class Fill { Random, Extremes, Black, White, Red, Green, Blue };

void fill(const GuardedImage &img, int width, int height, Fill kind)
{
    // The seed comes from the size alone, so every run of a given size converts the same data. For
    // example, 2x2 seeds 7919 * 2 + 2 = 15840.
    std::mt19937 rng(uint32_t(width * 7919 + height));
    // Each row is one pixel in memory order B, G, R, X. Red is {0, 0, 255, 0}, and the fourth byte
    // is 0 except for white.
    const uint8_t solid[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    for (int r = 0; r < height; ++r) {
        uint8_t *p = img.pixels() + size_t(r) * img.stride();
        for (int i = 0; i < width * 4; ++i) {
            switch (kind) {
            case Fill::Random: p[i] = uint8_t(rng()); break;
            case Fill::Extremes: p[i] = (rng() & 1) ? 255 : 0; break;
            // Red gives index 2, and i % 4 picks the byte within the pixel.
            default: p[i] = solid[int(kind) - int(Fill::Black)][i % 4]; break;
            }
        }
    }
}

// Both planes equal in the pixels, and the row padding untouched.
void comparePlanes(const Nv12 &got, const Nv12 &want, int width, int height, const char *what)
{
    // Columns run over the whole stride, so a write into the padding differs from the reference's
    // untouched fill.
    for (int r = 0; r < height; ++r) {
        const int at = r * got.yStride;
        for (int c = 0; c < got.yStride; ++c) {
            if (got.y[at + c] != want.y[at + c])
                QFAIL(qPrintable(QStringLiteral("%1: Y differs at row %2 column %3 (%4, expected %5)")
                                     .arg(what)
                                     .arg(r)
                                     .arg(c)
                                     .arg(uint8_t(got.y[at + c]))
                                     .arg(uint8_t(want.y[at + c]))));
        }
    }
    // There are (height + 1) / 2 UV rows. Even bytes are U and odd bytes are V, and c / 2 is the
    // pair index.
    for (int r = 0; r < (height + 1) / 2; ++r) {
        const int at = r * got.uvStride;
        for (int c = 0; c < got.uvStride; ++c) {
            if (got.uv[at + c] != want.uv[at + c])
                QFAIL(qPrintable(QStringLiteral("%1: %2 differs at row %3 pair %4 (%5, expected %6)")
                                     .arg(what)
                                     .arg(c % 2 ? "V" : "U")
                                     .arg(r)
                                     .arg(c / 2)
                                     .arg(uint8_t(got.uv[at + c]))
                                     .arg(uint8_t(want.uv[at + c]))));
        }
    }
    // The strides alone bound the loops, so width is not read.
    Q_UNUSED(width);
}

// A path this processor cannot run makes bgraToNv12Using return false, and callers then skip its
// comparison.
const std::vector<std::pair<ConvertPath, const char *>> &paths()
{
    static const std::vector<std::pair<ConvertPath, const char *>> all = {
        {ConvertPath::Plain, "plain"}, {ConvertPath::Avx2, "AVX2"}, {ConvertPath::Avx512, "AVX-512"}};
    return all;
}

} // namespace

// Registering the type lets Fill be a test-data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Fill)

class TestColorConvert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesLibyuv_data();
    void matchesLibyuv();
    void knownColours_data();
    void knownColours();
    void emptyInputIsIgnored();
};

void TestColorConvert::initTestCase()
{
    // Paths this processor lacks are not checked here; say which ones ran.
    QStringList ran;
    for (const auto &path : paths()) {
        uint8_t y[4], uv[2];
        // A black 2x2 image at stride 8 needs 4 Y bytes and one UV pair. Only the return value is
        // used, to learn which paths run.
        const uint8_t px[16] = {};
        if (bgraToNv12Using(path.first, px, 8, y, 2, uv, 2, 2, 2))
            ran << path.second;
    }
    qInfo("paths checked: %s", qPrintable(ran.join(", ")));
}

void TestColorConvert::matchesLibyuv_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The same pad is applied to the source stride and to both plane strides.
    QTest::addColumn<int>("pad"); // bytes after each row, source and planes
    QTest::addColumn<Fill>("kind");
    const struct
    {
        const char *name;
        int w, h, pad;
    } sizes[] = {
        {"2x2", 2, 2, 0},
        {"34x6", 34, 6, 0},
        {"32x2, one AVX2 step", 32, 2, 0},
        {"62x4, longest AVX2 tail", 62, 4, 0},
        {"64x2, one AVX-512 step", 64, 2, 0},
        {"126x4, longest AVX-512 tail", 126, 4, 0},
        {"638x480", 638, 480, 0},
        {"638x480 padded stride", 638, 480, 52},
        {"1920x1080", 1920, 1080, 0},
        {"1366x768 odd padding", 1366, 768, 3},
        {"3x3 odd", 3, 3, 0},
        {"35x7 odd, padded", 35, 7, 13},
    };
    // Each size runs with random pixels. The odd sizes and the padded strides test partial pairs
    // and row ends.
    for (const auto &s : sizes)
        QTest::addRow("%s random", s.name) << s.w << s.h << s.pad << Fill::Random;
    const struct
    {
        const char *name;
        Fill kind;
    } fills[] = {
        {"0 and 255 mixed", Fill::Extremes},
        {"all 0", Fill::Black},
        {"all 255", Fill::White},
        {"pure R", Fill::Red},
        {"pure G", Fill::Green},
        {"pure B", Fill::Blue},
    };
    // Each fill runs both as a small case and as a full-HD frame.
    for (const auto &f : fills) {
        QTest::addRow("98x4 %s", f.name) << 98 << 4 << 0 << f.kind;
        QTest::addRow("1920x1080 %s", f.name) << 1920 << 1080 << 0 << f.kind;
    }
}

void TestColorConvert::matchesLibyuv()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, pad);
    QFETCH(Fill, kind);

    // This stride is width * 4 + pad, but the guarded last row ends right after its pixels.
    GuardedImage src(width, height, width * 4 + pad);
    QVERIFY(src.pixels());
    fill(src, width, height, kind);

    Nv12 want(width, height, pad);
    // libyuv's ARGB is B, G, R, A in memory, matching this source. Its result, with 0 meaning
    // success, is the reference.
    QCOMPARE(libyuv::ARGBToNV12(src.pixels(), src.stride(), want.yData(), want.yStride, want.uvData(), want.uvStride,
                                width, height),
             0);
    Nv12 best(width, height, pad);
    // The converter that picks its own path must also match.
    bgraToNv12(src.pixels(), src.stride(), best.yData(), best.yStride, best.uvData(), best.uvStride, width, height);
    comparePlanes(best, want, width, height, "bgraToNv12");
    for (const auto &path : paths()) {
        // Fresh planes for each path keep one path's output from hiding another's.
        Nv12 got(width, height, pad);
        if (bgraToNv12Using(path.first, src.pixels(), src.stride(), got.yData(), got.yStride, got.uvData(),
                            got.uvStride, width, height))
            comparePlanes(got, want, width, height, path.second);
    }
}

// Fixed points of BT.601 limited range, worked out by hand from the integer
// weights (pure red rounds to 82 where the exact value is 81.5).
void TestColorConvert::knownColours_data()
{
    // Colours are given in memory order B, G, R. The expected values are Y, U, V.
    QTest::addColumn<QVector<int>>("bgr");
    QTest::addColumn<QVector<int>>("yuv");
    QTest::newRow("black") << QVector<int>{0, 0, 0} << QVector<int>{16, 128, 128};
    QTest::newRow("white") << QVector<int>{255, 255, 255} << QVector<int>{235, 128, 128};
    QTest::newRow("red") << QVector<int>{0, 0, 255} << QVector<int>{82, 90, 239};
    QTest::newRow("green") << QVector<int>{0, 255, 0} << QVector<int>{144, 54, 34};
    QTest::newRow("blue") << QVector<int>{255, 0, 0} << QVector<int>{41, 239, 110};
}

void TestColorConvert::knownColours()
{
    QFETCH(QVector<int>, bgr);
    QFETCH(QVector<int>, yuv);
    // Two rows give exactly one UV row, and 128 pixels fill whole SIMD steps, so no tail code
    // runs.
    const int width = 128, height = 2; // whole SIMD steps only
    // The zero fill leaves each X byte at 0.
    QByteArray src(width * height * 4, 0);
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 3; ++c)
            src[i * 4 + c] = char(bgr[c]);
    for (const auto &path : paths()) {
        Nv12 out(width, height, 0);
        if (!bgraToNv12Using(path.first, reinterpret_cast<const uint8_t *>(src.constData()), width * 4, out.yData(),
                             out.yStride, out.uvData(), out.uvStride, width, height))
            continue;
        for (int i = 0; i < width * height; ++i)
            QCOMPARE(int(uint8_t(out.y[i])), yuv[0]);
        // UV holds width / 2 pairs, so 64 U,V pairs are checked against the one expected colour.
        for (int i = 0; i < width; i += 2) {
            QCOMPARE(int(uint8_t(out.uv[i])), yuv[1]);
            QCOMPARE(int(uint8_t(out.uv[i + 1])), yuv[2]);
        }
    }
}

void TestColorConvert::emptyInputIsIgnored()
{
    Nv12 out(4, 2, 0);
    // A snapshot of both prefilled planes, which each of the three calls below must leave
    // unchanged.
    const QByteArray before = out.y + out.uv;
    // The 32 bytes are two rows of four pixels at stride 16.
    const uint8_t pixel[32] = {};
    // Zero width, zero height and a null source each must write nothing.
    bgraToNv12(pixel, 16, out.yData(), out.yStride, out.uvData(), out.uvStride, 0, 2);
    bgraToNv12(pixel, 16, out.yData(), out.yStride, out.uvData(), out.uvStride, 4, 0);
    bgraToNv12(nullptr, 16, out.yData(), out.yStride, out.uvData(), out.uvStride, 4, 2);
    QCOMPARE(out.y + out.uv, before);
}

QTEST_GUILESS_MAIN(TestColorConvert)
#include "tst_colorconvert.moc"
