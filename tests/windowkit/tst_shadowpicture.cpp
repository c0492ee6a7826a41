// The shadow picture, checked pixel by pixel against values worked out here in
// closed form (distance to the eroded outline), not replayed from the code.
#include "windowkit/cwndshadow.h"

#include <QtTest>

#include <cmath>

namespace {

quint32 argb(int alpha, int r, int g, int b)
{
    return quint32(alpha) << 24 | quint32(r * alpha / 255) << 16 | quint32(g * alpha / 255) << 8
        | quint32(b * alpha / 255);
}

CWndShadow::Params dialogParams()
{
    CWndShadow::Params p;
    p.color = 92 | 93 << 8 | 95 << 16;
    p.darkness = 100;
    p.size = 5;
    p.offsetX = 1;
    p.offsetY = 1;
    p.sharpness = 19;
    return p;
}

} // namespace

class TestShadowPicture : public QObject
{
    Q_OBJECT
private slots:
    void dialogShadowOfRectangle();
    void dialogShadowBands();
    void hardShadowWithoutFade();
    void ownerWithEmptyRow();
    void refusesEmptyOrOversizedPictures_data();
    void refusesEmptyOrOversizedPictures();
};

// A 60x40 owner with the dialogs' parameters. The picture is 70x50; the
// outline (columns 5..64, rows 5..44 of the picture) eroded 14 times is the
// block of columns 19..50 and rows 19..30. Every pixel takes the alpha of its
// distance rho to that block, d * (1 - rho / 20), zero beyond 19; the owner's
// own area displaced by the offset (columns and rows 4..63 / 4..43) is cut out.
void TestShadowPicture::dialogShadowOfRectangle()
{
    const QImage picture = CWndShadow::paintShadow(dialogParams(), QRegion(0, 0, 60, 40), QSize(60, 40));
    QCOMPARE(picture.size(), QSize(70, 50));
    QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);

    int mismatches = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 70; ++x) {
            quint32 expected = 0;
            const bool cutOut = x >= 4 && x < 64 && y >= 4 && y < 44;
            if (!cutOut) {
                const int dx = std::max({19 - x, 0, x - 50});
                const int dy = std::max({19 - y, 0, y - 30});
                const double rho = std::sqrt(double(dx * dx + dy * dy));
                if (rho <= 19.0)
                    expected = argb(int(100 * (1.0 - rho / 20.0)), 92, 93, 95);
            }
            const quint32 actual = reinterpret_cast<const quint32 *>(picture.constScanLine(y))[x];
            if (actual != expected && ++mismatches <= 10)
                qWarning("pixel (%d,%d): got %08x, expected %08x", x, y, actual, expected);
        }
    }
    QCOMPARE(mismatches, 0);
}

// The look along straight edges: bands 4 pixels wide left and top, 6 right and
// bottom; about 20 (left, top) or 30 (right, bottom) next to the dialog,
// falling by 5 per pixel to 5 at the rim; the far corners stay clear.
void TestShadowPicture::dialogShadowBands()
{
    const QImage picture = CWndShadow::paintShadow(dialogParams(), QRegion(0, 0, 60, 40), QSize(60, 40));
    auto alphaAt = [&](int x, int y) { return qAlpha(picture.pixel(x, y)); };
    const int midRow = 25, midColumn = 35;
    // Truncation makes some of the round figures one less (0.2 * 100 -> 19).
    auto about = [](int actual, int expected) { return qAbs(actual - expected) <= 1; };
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(about(alphaAt(i, midRow), 5 + 5 * i), qPrintable(QString::number(i)));
        QVERIFY2(about(alphaAt(midColumn, i), 5 + 5 * i), qPrintable(QString::number(i)));
    }
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(about(alphaAt(64 + i, midRow), 30 - 5 * i), qPrintable(QString::number(i)));
        QVERIFY2(about(alphaAt(midColumn, 44 + i), 30 - 5 * i), qPrintable(QString::number(i)));
    }
    QCOMPARE(alphaAt(0, midRow), 5);
    QCOMPARE(alphaAt(69, midRow), 5);
    QCOMPARE(alphaAt(4, midRow), 0); // the dialog itself
    QCOMPARE(alphaAt(0, 0), 0);
    QCOMPARE(alphaAt(69, 49), 0);
    // Colour premultiplied by alpha, alpha in the top byte.
    QCOMPARE(picture.pixel(64, midRow), argb(30, 92, 93, 95) | 0u);
}

// No spread and no fade: the owner's outline displaced by the offset, filled
// with the full darkness, minus the owner itself: a hard edge exactly where the
// offset uncovers it (the last column and the last row).
void TestShadowPicture::hardShadowWithoutFade()
{
    CWndShadow::Params p;
    p.size = 0;
    p.sharpness = 0;
    p.darkness = 200;
    p.offsetX = 1;
    p.offsetY = 1;
    p.color = 0xFF; // pure red
    const QImage picture = CWndShadow::paintShadow(p, QRegion(0, 0, 60, 40), QSize(60, 40));
    QCOMPARE(picture.size(), QSize(60, 40));
    const quint32 solid = argb(200, 255, 0, 0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const quint32 expected = (x == 59 || y == 39) ? solid : 0;
            QCOMPARE(reinterpret_cast<const quint32 *>(picture.constScanLine(y))[x], expected);
        }
    }
}

// An owner row outside its outline (a hole across the whole row) counts as an
// empty span. With the shadow one row lower, the picture row lying under the
// hole is shaded through it, as is the row below the owner; the rest is cut out.
void TestShadowPicture::ownerWithEmptyRow()
{
    CWndShadow::Params p;
    p.size = 0;
    p.sharpness = 0;
    p.darkness = 255;
    p.offsetX = 0;
    p.offsetY = 1;
    p.color = 0xFFFFFF;
    const QRegion outline = QRegion(0, 0, 20, 10).subtracted(QRegion(0, 4, 20, 1));
    const QImage picture = CWndShadow::paintShadow(p, outline, QSize(20, 10));
    QCOMPARE(picture.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(picture.pixel(x, y), (y == 3 || y == 9) ? 0xFFFFFFFFu : 0u);
}

void TestShadowPicture::refusesEmptyOrOversizedPictures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");
    QTest::newRow("empty owner") << 0 << 40 << 5;
    QTest::newRow("negative spread eats the width") << 8 << 40 << -4;
    QTest::newRow("negative spread eats the height") << 60 << 6 << -3;
    QTest::newRow("too wide") << CWndShadow::MaxPictureSide - 9 << 40 << 5;
    QTest::newRow("too high") << 60 << CWndShadow::MaxPictureSide - 9 << 5;
}

void TestShadowPicture::refusesEmptyOrOversizedPictures()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, size);
    CWndShadow::Params p = dialogParams();
    p.size = qint8(size);
    QVERIFY(CWndShadow::paintShadow(p, QRegion(0, 0, width, height), QSize(width, height)).isNull());
    // Just inside the limits a picture is made.
    QVERIFY(!CWndShadow::paintShadow(dialogParams(), QRegion(0, 0, 1, 1), QSize(1, 1)).isNull());
}

QTEST_GUILESS_MAIN(TestShadowPicture)
#include "tst_shadowpicture.moc"
