// The core library on a real X server: screen captures of known windows, BMP
// files read back by Qt and by ImageMagick, the window under a point, the
// monitor table and the DPI from the X resources.

#include "tqscreen.h"
#include "tqsystem.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "tqtestutil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace tq;

namespace {

// Returns a frameless top-level widget painted in one colour, since autoFillBackground fills it
// from the palette's Window role. With no frame, its screen rect equals the given geometry, which
// the capture checks depend on. The caller owns it.
QWidget *colouredWindow(const QRect &geometry, const QColor &colour)
{
    auto *w = new QWidget;
    w->setWindowFlag(Qt::FramelessWindowHint);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setGeometry(geometry);
    return w;
}

// A test picture of odd width (rows need padding) from the given colours.
QImage pattern(const QVector<QRgb> &colours, int w = 13, int h = 7)
{
    // Pixel (x, y) takes colours[(3x + 5y) % count]. With three colours, (1, 0) gets colours[0]
    // and (0, 1) gets colours[2]. The default width 13 at 24 bits makes 39 bytes a row, so each
    // BMP row carries one byte of padding.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x * 3 + y * 5) % colours.size()]);
    }
    return image;
}

quint32 le32(const QByteArray &b, int at)
{
    // Reads a little-endian 32-bit value at byte offset at. Each byte goes through uchar first, so
    // bytes of 0x80 and above are not sign-extended into the upper bits. The caller keeps at + 3
    // inside the array.
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
        | quint32(uchar(b[at + 3])) << 24;
}

// The picture as ImageMagick reads it: RGB bytes, rows from the top.
QByteArray magickRgb(const QString &file)
{
    QProcess convert;
    // ImageMagick writes raw 8-bit RGB to standard output: three bytes a pixel, top row first,
    // with no row padding.
    convert.start("convert", {file, "-depth", "8", "rgb:-"});
    convert.waitForFinished(30000);
    // A non-zero exit gives an empty array, which then fails the comparison against the expected
    // bytes.
    return convert.exitCode() == 0 ? convert.readAllStandardOutput() : QByteArray();
}

QByteArray rgbBytes(const QImage &image)
{
    // Builds the same layout as magickRgb, so the two arrays compare byte for byte.
    QByteArray out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
        }
    }
    return out;
}

void setRootResources(const QByteArray &resources)
{
    // Opens its own display connection, so the property change does not go through Qt's
    // connection.
    Display *d = XOpenDisplay(nullptr);
    QVERIFY(d);
    const Atom prop = XInternAtom(d, "RESOURCE_MANAGER", False);
    // An empty argument removes the property altogether, which is the case where the DPI falls
    // back to its default.
    if (resources.isEmpty())
        XDeleteProperty(d, DefaultRootWindow(d), prop);
    else
        XChangeProperty(d, DefaultRootWindow(d), prop, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(resources.constData()), resources.size());
    // XSync makes the server apply the change before the connection closes and the test reads it
    // back.
    XSync(d, False);
    XCloseDisplay(d);
}

void setDesktopType(WId window)
{
    Display *d = XOpenDisplay(nullptr);
    QVERIFY(d);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    // Xlib passes format-32 property data as unsigned long, hence the type of desktop. The single
    // atom replaces any earlier window type.
    const unsigned long desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(d, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&desktop),
                    1);
    XSync(d, False);
    XCloseDisplay(d);
}

} // namespace

class TstScreen : public QObject
{
    Q_OBJECT

private slots:
    void monitorTable();
    void captureShowsTheWindows();
    void bitmapFiles_data();
    void bitmapFiles();
    void bitmapDepthFromDisplay();
    void shadeAndLoadedCopies();
    void windowUnderPoint();
    void dpiFromXResources();
};

void TstScreen::monitorTable()
{
    // Before any table is read, the kept union is empty. This relies on monitorTable running
    // first, since slots run in declaration order.
    QCOMPARE(MonitorsUnion(), TqRect()); // nothing kept yet
    const std::vector<TqRect> table = MonitorTable();
    QCOMPARE(table.size(), std::size_t(1));
    // The Xvfb screen here is one 1920x1080 monitor. Rects are left, top, right, bottom.
    QCOMPARE(table[0], (TqRect{0, 0, 1920, 1080}));
    QCOMPARE(MonitorsUnion(), (TqRect{0, 0, 1920, 1080}));
    KeepMonitorTable({{0, 0, 10, 10}}); // the first table stays
    QCOMPARE(MonitorsUnion(), (TqRect{0, 0, 1920, 1080}));
    // The union takes the smallest left and top and the largest right and bottom: left min(0,
    // 1920, 5) = 0, top min(0, -200, 5) = -200, right 4480, bottom 1240.
    QCOMPARE(MonitorTableUnion({{0, 0, 1920, 1080}, {1920, -200, 4480, 1240}, {5, 5, 5, 9}}),
             (TqRect{0, -200, 4480, 1240}));
    // An empty table gives an empty rect.
    QCOMPARE(MonitorTableUnion({}), TqRect());
}

void TstScreen::captureShowsTheWindows()
{
    std::unique_ptr<QWidget> red(colouredWindow(QRect(100, 100, 200, 100), Qt::red));
    std::unique_ptr<QWidget> blue(colouredWindow(QRect(250, 150, 100, 100), Qt::blue));
    red->show();
    blue->show();
    QVERIFY(QTest::qWaitForWindowExposed(red.get()) && QTest::qWaitForWindowExposed(blue.get()));
    // A short wait after exposure so the windows are painted before the capture.
    QTest::qWait(200);

    // Red spans x 100..300 and y 100..200; blue spans 250..350 and 150..250. The shot starts at
    // (90, 90), so shot pixel (x, y) is screen (x + 90, y + 90).
    const QImage shot = CaptureScreenRect({90, 90, 360, 260});
    QCOMPARE(shot.size(), QSize(270, 170));
    QCOMPARE(QColor(shot.pixel(5, 5)), QColor(Qt::black)); // root window of Xvfb
    // (15, 15) is screen (105, 105), inside red only.
    QCOMPARE(QColor(shot.pixel(15, 15)), QColor(Qt::red));
    // (159, 59) is screen (249, 149), the last red pixel before blue's corner at (250, 150), which
    // (160, 60) hits.
    QCOMPARE(QColor(shot.pixel(159, 59)), QColor(Qt::red));
    QCOMPARE(QColor(shot.pixel(160, 60)), QColor(Qt::blue)); // blue is above red
    // (259, 159) is screen (349, 249), blue's bottom-right pixel.
    QCOMPARE(QColor(shot.pixel(259, 159)), QColor(Qt::blue));

    // Partly off the screen: the outside is black, the inside captured.
    const QImage edge = CaptureScreenRect({-50, 100, 150, 150});
    // The shot is 150 - (-50) = 200 wide and 150 - 100 = 50 high. Pixel (160, 10) is screen (110,
    // 110), inside red.
    QCOMPARE(edge.size(), QSize(200, 50));
    QCOMPARE(QColor(edge.pixel(0, 0)), QColor(Qt::black));
    QCOMPARE(QColor(edge.pixel(160, 10)), QColor(Qt::red));
    // Pixel (50, 20) is screen (1950, 1090), past the 1920x1080 screen, so it is black.
    QCOMPARE(QColor(CaptureScreenRect({1900, 1070, 2000, 1100}).pixel(50, 20)), QColor(Qt::black));
    // A rect wholly off the screen still yields an image of its full size.
    QVERIFY(CaptureScreenRect({5000, 5000, 5010, 5010}).size() == QSize(10, 10));
    // A rect of zero width yields a null image.
    QVERIFY(CaptureScreenRect({10, 10, 10, 20}).isNull());
}

void TstScreen::bitmapFiles_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QImage>("image");
    // tableSize is the number of colour table entries, 4 bytes each, placed before the pixel data.
    // 24 bits has no table.
    QTest::addColumn<int>("tableSize");
    // Eight colours fit the 16-entry table of 4 bits.
    const QVector<QRgb> vga = {qRgb(0, 0, 0),   qRgb(128, 0, 0),     qRgb(0, 128, 128), qRgb(192, 192, 192),
                               qRgb(255, 0, 0), qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(255, 255, 255)};
    QVector<QRgb> many;
    // 200 distinct colours fit the 256-entry table of 8 bits.
    for (int i = 0; i < 200; ++i)
        many << qRgb(i, 255 - i, (i * 7) % 256);
    QTest::newRow("24 bits") << 24 << pattern({qRgb(1, 2, 3), qRgb(250, 128, 7), qRgb(0, 255, 90)}) << 0;
    // 4 pixels at 24 bits make 12 bytes, already a multiple of 4, so the rows carry no padding.
    QTest::newRow("24 bits, width 4") << 24 << pattern({qRgb(9, 8, 7), qRgb(200, 100, 50)}, 4, 3) << 0;
    QTest::newRow("8 bits") << 8 << pattern(many, 31, 17) << 256;
    QTest::newRow("4 bits") << 4 << pattern(vga) << 16;
    QTest::newRow("1 bit") << 1 << pattern({qRgb(0, 0, 0), qRgb(255, 255, 255)}, 17, 5) << 2;
}

void TstScreen::bitmapFiles()
{
    QFETCH(int, bits);
    QFETCH(QImage, image);
    QFETCH(int, tableSize);
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/shot.bmp";
    QVERIFY(WriteBitmapFile(image, bits, w(file)));

    const QByteArray b = readAll(file);
    // Rows are padded to whole 32-bit words. Width 17 at 1 bit gives (17 + 31) / 32 * 4 = 4 bytes;
    // width 31 at 8 bits gives (248 + 31) / 32 * 4 = 32.
    const int stride = ((image.width() * bits + 31) / 32) * 4;
    // A 14-byte file header plus a 40-byte info header, then the table. At 4 bits that gives 54 +
    // 64 = 118.
    const int offset = 54 + 4 * tableSize;
    QCOMPARE(b.left(2), QByteArray("BM"));
    // Offsets 2, 10, 14, 18, 22, 28 and 30 hold the BMP file size, pixel data offset, info header
    // size, width, height, bit count and compression.
    QCOMPARE(le32(b, 2), quint32(b.size()));
    QCOMPARE(b.size(), offset + stride * image.height());
    QCOMPARE(le32(b, 10), quint32(offset));
    QCOMPARE(le32(b, 14), 40u);
    QCOMPARE(le32(b, 18), quint32(image.width()));
    QCOMPARE(le32(b, 22), quint32(image.height()));
    QCOMPARE(int(uchar(b[28])), bits);
    QCOMPARE(le32(b, 30), 0u); // uncompressed
    QCOMPARE(le32(b, 34), quint32(image.width() * image.height() * 3));

    // Two independent readers see the same pixels.
    const QImage viaQt(file);
    QVERIFY(!viaQt.isNull());
    // Each pattern uses no more colours than its table holds, so the palette formats lose nothing
    // and the comparison is exact.
    QCOMPARE(viaQt.convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(magickRgb(file), rgbBytes(image));
}

void TstScreen::bitmapDepthFromDisplay()
{
    const struct
    {
        // Depth to bit count as checked: 1 stays 1, 2 and 4 give 4, 5 and 8 give 8, and 15 through
        // 32 give 24.
        int depth, bits;
    } cases[] = {{1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 24}};
    for (const auto &c : cases)
        QCOMPARE(BitmapBitCountForDepth(c.depth), c.bits);
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/screen.bmp";
    // SaveBitmapFile picks the bit count itself; byte 28 of the file shows the pick.
    QVERIFY(SaveBitmapFile(CaptureScreenRect({0, 0, 64, 48}), w(file)));
    QCOMPARE(int(uchar(readAll(file)[28])), 24); // Xvfb runs at depth 24
    // The folder is not created, so saving into a missing folder fails.
    QVERIFY(!SaveBitmapFile(QImage(4, 4, QImage::Format_RGB32), w(tmp.path() + "/missing/x.bmp")));
    QVERIFY(!WriteBitmapFile(QImage(), 24, w(file + "2")));
    // 16 is not among the accepted bit counts, so the write fails.
    QVERIFY(!WriteBitmapFile(QImage(4, 4, QImage::Format_RGB32), 16, w(file + "2")));
}

void TstScreen::shadeAndLoadedCopies()
{
    // The rect is left, top, right, bottom, so the shade is 30 - 10 by 25 - 10. Its corner pixel
    // is black at a fixed alpha.
    const QImage shade = CreateShadeBitmap(0, {10, 10, 30, 25});
    QCOMPARE(shade.size(), QSize(20, 15));
    QCOMPARE(shade.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shade.pixel(19, 14), qRgba(0, 0, 0, 0x8F));

    QTemporaryDir tmp;
    const QString png = tmp.path() + "/a.png";
    QImage source(3, 2, QImage::Format_ARGB32);
    // The source is half-transparent red. The loaded copy is premultiplied, so its alpha is
    // checked after converting back to straight ARGB32.
    source.fill(qRgba(255, 0, 0, 128));
    QVERIFY(source.save(png));
    QImage copy;
    QVERIFY(LoadImageFileCopy(w(png), copy));
    QCOMPARE(copy.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(copy.size(), QSize(3, 2));
    QCOMPARE(QColor::fromRgba(copy.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)).alpha(), 128);
    // The file is not kept open: it can go while the copy lives.
    QVERIFY(QFile::remove(png));
    QCOMPARE(copy.size(), QSize(3, 2));
    // A failed load leaves the out image null rather than keeping the previous copy.
    QVERIFY(!LoadImageFileCopy(w(png), copy));
    QVERIFY(copy.isNull());
    // A file that exists but is not an image also fails.
    QVERIFY(writeFile(png, "not an image"));
    QVERIFY(!LoadImageFileCopy(w(png), copy));
}

void TstScreen::windowUnderPoint()
{
    // top spans 300..700 by 200..500. The child at (20, 30), size 100x50, sits at screen 320..420
    // by 230..280.
    std::unique_ptr<QWidget> top(colouredWindow(QRect(300, 200, 400, 300), Qt::gray));
    auto *child = new QWidget(top.get());
    // A native child has its own X window and winId, so the lookup can return it instead of its
    // parent.
    child->setAttribute(Qt::WA_NativeWindow);
    child->setGeometry(20, 30, 100, 50);
    std::unique_ptr<QWidget> hidden(colouredWindow(QRect(800, 200, 100, 100), Qt::green));
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top.get()));
    // Shown and then hidden, its area at 800..900 by 200..300 must count as bare desktop
    // afterwards.
    hidden->show();
    QVERIFY(QTest::qWaitForWindowExposed(hidden.get()));
    hidden->hide();
    QTest::qWait(100);

    TqRect rect;
    QCOMPARE(WindowRectFromPoint(rect, 330, 240), static_cast<unsigned long>(child->winId()));
    QCOMPARE(rect, (TqRect{320, 230, 420, 280}));
    QCOMPARE(WindowRectFromPoint(rect, 650, 450), static_cast<unsigned long>(top->winId()));
    QCOMPARE(rect, (TqRect{300, 200, 700, 500}));

    // Bare desktop, a hidden window, a desktop-type window: the monitor
    // shrunk by 2; off every monitor: all zero.
    const struct
    {
        int x, y;
    } background[] = {{10, 10}, {850, 250}};
    for (const auto &p : background) {
        // The rect is reset to non-zero each time, proving the call overwrites it.
        rect = {1, 1, 1, 1};
        QCOMPARE(WindowRectFromPoint(rect, p.x, p.y), 0ul);
        // The 1920x1080 monitor shrunk by 2 on each side: 0 + 2, 0 + 2, 1920 - 2, 1080 - 2.
        QCOMPARE(rect, (TqRect{2, 2, 1918, 1078}));
    }
    std::unique_ptr<QWidget> desktop(colouredWindow(QRect(0, 0, 1920, 1080), Qt::darkCyan));
    // Creates the native window, so the type property is set before the window is mapped.
    desktop->winId();
    setDesktopType(desktop->winId());
    desktop->show();
    QVERIFY(QTest::qWaitForWindowExposed(desktop.get()));
    // Lowered below top, so the child at (330, 240) is still found above it.
    desktop->lower();
    QTest::qWait(100);
    QCOMPARE(WindowRectFromPoint(rect, 10, 10), 0ul);
    QCOMPARE(rect, (TqRect{2, 2, 1918, 1078}));
    QCOMPARE(WindowRectFromPoint(rect, 330, 240), static_cast<unsigned long>(child->winId()));
    rect = {1, 1, 1, 1};
    // x 3000 lies outside the only monitor.
    QCOMPARE(WindowRectFromPoint(rect, 3000, 10), 0ul);
    QCOMPARE(rect, TqRect());
}

void TstScreen::dpiFromXResources()
{
    setRootResources("Xft.antialias:\t1\nXft.dpi:\t144\n");
    // 144 / 96 = 1.5. The Xft.antialias line before the DPI entry is skipped.
    QCOMPARE(ScreenDpi(), 144);
    QCOMPARE(DpiScaleFactor(), 1.5);
    setRootResources("Xft.dpi:\t120.5\n");
    // The fraction is dropped to give 120, and 120 / 96 = 1.25.
    QCOMPARE(ScreenDpi(), 120);
    QCOMPARE(DpiScaleFactor(), 1.25);
    setRootResources(QByteArray());
    // Without the property, the DPI is 96.
    QCOMPARE(ScreenDpi(), 96);
}

QTEST_MAIN(TstScreen)
#include "tst_screen.moc"
