// X11 screen captures, the window under a point, RandR monitors, shade
// bitmaps, image loading and the BMP writer.

#include "tqscreen.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace tq {

namespace {

// Deleter for DisplayPtr, so each connection is closed on every return path of the function that
// opened it.
struct DisplayCloser
{
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a new connection to the default display named by $DISPLAY. A null pointer means no display
// could be opened; every caller checks for this before use.
DisplayPtr openDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

// tableMutex guards keptTable and tableKept. keptTable is set only once, by the first
// KeepMonitorTable call; tableKept records that this has happened.
std::mutex tableMutex;
std::vector<TqRect> keptTable;
bool tableKept = false;

// The position of a mask's lowest bit and its width, for any true-colour visual.
void maskShape(unsigned long mask, int &shift, int &bits)
{
    shift = 0;
    bits = 0;
    if (!mask)
        return;
    // Example: the 16-bit red mask 0xF800 has 11 zero bits and then 5 one bits, giving shift 11
    // and bits 5. A zero mask leaves both at 0.
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Scales a field of bits width up to 0..255. For 5 bits, 31 gives 31*255/31 = 255 and 16 gives
// 16*255/31 = 131. A channel of width 0 reads as 0.
int channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    return static_cast<int>(v * 255 / ((1ul << bits) - 1));
}

QImage toImage(XImage *x)
{
    QImage image(x->width, x->height, QImage::Format_RGB32);
    // The fast path is taken when the server's pixel layout already matches RGB32 in memory. Rows
    // are still copied one by one, because bytes_per_line may be larger than width * 4.
    const bool fast = x->bits_per_pixel == 32 && x->red_mask == 0xFF0000 && x->green_mask == 0xFF00
        && x->blue_mask == 0xFF && x->byte_order == LSBFirst;
    if (fast) {
        for (int y = 0; y < x->height; ++y)
            std::memcpy(image.scanLine(y), x->data + static_cast<std::ptrdiff_t>(y) * x->bytes_per_line,
                        static_cast<std::size_t>(x->width) * 4);
        return image;
    }
    // Any other depth, mask or byte order goes through XGetPixel and the three mask shapes, one
    // pixel at a time.
    int rs, rb, gs, gb, bs, bb;
    maskShape(x->red_mask, rs, rb);
    maskShape(x->green_mask, gs, gb);
    maskShape(x->blue_mask, bs, bb);
    for (int y = 0; y < x->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int i = 0; i < x->width; ++i) {
            const unsigned long p = XGetPixel(x, i, y);
            line[i] = qRgb(channel(p, rs, rb), channel(p, gs, gb), channel(p, bs, bb));
        }
    }
    return image;
}

Atom atom(Display *d, const char *name)
{
    // With False, the atom is created on the server if it does not exist yet, so a valid atom is
    // always returned.
    return XInternAtom(d, name, False);
}

bool isDesktopWindow(Display *d, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool desktop = false;
    // Reads at most 16 atoms of the window type. Xlib returns format-32 data as an array of long,
    // hence the unsigned long cast. A missing property leaves data null and the result false.
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                           &data)
            == Success
        && data) {
        const Atom wanted = atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count && format == 32; ++i)
            desktop = desktop || atoms[i] == wanted;
    }
    if (data)
        XFree(data);
    return desktop;
}

// The window's outer rectangle (border included) in root coordinates.
bool outerRect(Display *d, Window w, TqRect &rect)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return false;
    int x = 0, y = 0;
    Window child;
    // A window's origin lies inside its border. Translating (-border, -border) from the window's
    // own coordinates therefore gives the border's top-left corner in root coordinates. With
    // border 2 and width 100, the rectangle is 104 pixels wide.
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), -a.border_width, -a.border_width, &x, &y, &child))
        return false;
    rect = {x, y, x + a.width + 2 * a.border_width, y + a.height + 2 * a.border_width};
    return true;
}

std::vector<TqRect> monitorsOf(Display *d)
{
    std::vector<TqRect> table;
    int count = 0;
    int eventBase, errorBase;
    // Only active RandR monitors are requested. Without the extension, or with no monitors
    // reported, the whole default screen is used, so the table is never empty.
    if (XRRQueryExtension(d, &eventBase, &errorBase)) {
        if (XRRMonitorInfo *monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo &m = monitors[i];
                table.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (table.empty())
        table.push_back({0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))});
    return table;
}

// Little-endian stores, as BMP fields need; b must already be long enough for at and the bytes
// after it.
void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The 16 colours used as the 4-bit palette, in index order 0 to 15.
QVector<QRgb> vgaColours()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

} // namespace

QImage CaptureScreenRect(const TqRect &rect)
{
    if (rect.isEmpty())
        return QImage();
    DisplayPtr d = openDisplay();
    if (!d)
        return QImage();
    QImage out(rect.width(), rect.height(), QImage::Format_RGB32);
    out.fill(Qt::black);
    const int screenW = DisplayWidth(d.get(), DefaultScreen(d.get()));
    const int screenH = DisplayHeight(d.get(), DefaultScreen(d.get()));
    // The rectangle is clipped to the default screen, and only the visible part is grabbed.
    // Example: left -10, width 50 grabs columns 0..39 and copies them to column 10 of out. A
    // rectangle wholly off screen returns an all-black image, but a failed grab returns a null
    // image.
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, screenW), bottom = std::min(rect.bottom, screenH);
    if (right <= left || bottom <= top)
        return out;
    XImage *x = XGetImage(d.get(), DefaultRootWindow(d.get()), left, top, static_cast<unsigned>(right - left),
                          static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!x)
        return QImage();
    const QImage part = toImage(x);
    XDestroyImage(x);
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(out.scanLine(y + top - rect.top) + (left - rect.left) * 4, part.constScanLine(y),
                    static_cast<std::size_t>(part.width()) * 4);
    return out;
}

// The window argument is ignored.
QImage CreateShadeBitmap(unsigned long, const TqRect &rect)
{
    if (rect.isEmpty())
        return QImage();
    QImage image(rect.width(), rect.height(), QImage::Format_ARGB32_Premultiplied);
    // Colour 0 with alpha 0x8F is already a valid premultiplied value, so no conversion is needed.
    image.fill(qRgba(0, 0, 0, 0x8F));
    return image;
}

bool LoadImageFileCopy(const std::wstring &file, QImage &out)
{
    // The reader opens the file by name and releases it when it goes out of scope, before this
    // returns. out is left null on any decode failure.
    QImageReader reader(QString::fromStdWString(file));
    const QImage image = reader.read();
    out = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !out.isNull();
}

int BitmapBitCountForDepth(int depth)
{
    if (depth <= 1)
        return 1;
    if (depth <= 4)
        return 4;
    if (depth <= 8)
        return 8;
    return 24;
}

bool WriteBitmapFile(const QImage &image, int bitCount, const std::wstring &path)
{
    if (image.isNull() || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24))
        return false;
    QImage pixels;
    QVector<QRgb> table;
    switch (bitCount) {
    case 1:
        // A 1-bit image maps each pixel to the nearer of black or white, with no error diffusion.
        pixels =
            image.convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, Qt::ThresholdDither);
        break;
    case 4: pixels = image.convertToFormat(QImage::Format_Indexed8, vgaColours(), Qt::ThresholdDither); break;
    // For 8 bits, Qt chooses a palette of at most 256 colours for the image.
    case 8: pixels = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither); break;
    default: pixels = image.convertToFormat(QImage::Format_RGB32); break;
    }
    if (bitCount <= 8) {
        table = pixels.colorTable();
        // The table is padded to the full 2, 16 or 256 entries, so the pixel offset below always
        // follows from bitCount alone.
        table.resize(1 << bitCount); // unused entries black
    }
    const int w = pixels.width(), h = pixels.height();
    // Each row's bits are rounded up to a multiple of 32. Example: width 10 at 4 bits is 40 bits,
    // giving (40+31)/32 = 2 words, or 8 bytes; at 24 bits it is 240 bits, giving 8 words, or 32
    // bytes.
    const int stride = ((w * bitCount + 31) / 32) * 4;
    // The 14-byte file header, the 40-byte information header, then 4 bytes per palette entry. At
    // 8 bits that is 54 + 1024 = 1078.
    const int offset = 14 + 40 + table.size() * 4;
    const qint64 fileSize = offset + qint64(stride) * h;
    // The size fields are 32 bits wide, so larger files are refused before anything is written.
    if (fileSize > 0x7FFFFFFF)
        return false;

    QByteArray header(offset, '\0');
    header[0] = 'B';
    header[1] = 'M';
    put32(header, 2, static_cast<quint32>(fileSize));
    put32(header, 10, static_cast<quint32>(offset));
    // Only the nonzero fields are stored. The compression field at offset 30 stays zero, meaning
    // uncompressed. Offset 46 holds the number of palette entries.
    put32(header, 14, 40);
    put32(header, 18, static_cast<quint32>(w));
    put32(header, 22, static_cast<quint32>(h)); // positive: rows bottom-up
    put16(header, 26, 1);
    put16(header, 28, static_cast<quint16>(bitCount));
    put32(header, 34, static_cast<quint32>(qint64(w) * h * 3));
    put32(header, 46, static_cast<quint32>(table.size()));
    // Palette entries are stored as blue, green, red, with the fourth byte left zero, starting at
    // byte 54.
    for (int i = 0; i < table.size(); ++i) {
        header[54 + 4 * i] = static_cast<char>(qBlue(table[i]));
        header[55 + 4 * i] = static_cast<char>(qGreen(table[i]));
        header[56 + 4 * i] = static_cast<char>(qRed(table[i]));
    }

    // QSaveFile writes to a temporary file and replaces path only at commit. Any early false
    // return therefore leaves an existing file as it was.
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    QByteArray row(stride, '\0');
    // Rows are written from the image's last row to its first, matching the positive height stored
    // above.
    for (int y = h - 1; y >= 0; --y) {
        row.fill('\0');
        const uchar *src = pixels.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            switch (bitCount) {
            case 1:
                // The most significant bit holds the leftmost pixel, and any nonzero index (white)
                // sets its bit. Example: x = 9 sets mask 0x40 in byte 1.
                if (src[x])
                    row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
                break;
            // An even x fills the high nibble and an odd x the low nibble. Example: x = 3 goes to
            // the low nibble of byte 1.
            case 4: row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 ? src[x] : src[x] << 4)); break;
            case 8: row[x] = static_cast<char>(src[x]); break;
            default: {
                // The RGB32 pixel is read as a QRgb and written as blue, green, red.
                const QRgb p = reinterpret_cast<const QRgb *>(src)[x];
                row[3 * x] = static_cast<char>(qBlue(p));
                row[3 * x + 1] = static_cast<char>(qGreen(p));
                row[3 * x + 2] = static_cast<char>(qRed(p));
            }
            }
        }
        if (file.write(row) != row.size())
            return false;
    }
    return file.commit();
}

bool SaveBitmapFile(const QImage &image, const std::wstring &path)
{
    int depth = 24;
    // Uses the default screen's depth: depth 24 or 32 gives a 24-bit file, and depth 8 gives an
    // 8-bit one.
    if (DisplayPtr d = openDisplay())
        depth = DefaultDepth(d.get(), DefaultScreen(d.get()));
    return WriteBitmapFile(image, BitmapBitCountForDepth(depth), path);
}

unsigned long WindowRectFromPoint(TqRect &rect, int x, int y)
{
    DisplayPtr d = openDisplay();
    if (!d)
        return 0;
    Display *dpy = d.get();
    const Window root = DefaultRootWindow(dpy);

    // The top-level window under the point: the topmost viewable child of
    // the root holding it (XQueryTree lists them bottom to top).
    Window top = 0;
    Window rootOut, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &rootOut, &parent, &children, &count)) {
        // Walks the children from the end, which is the topmost, and stops at the first hit.
        // Unmapped windows and InputOnly windows are skipped.
        for (unsigned i = count; i-- > 0 && !top;) {
            XWindowAttributes a;
            TqRect r;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput
                && outerRect(dpy, children[i], r) && r.contains(x, y))
                top = children[i];
        }
        if (children)
            XFree(children);
    }

    // Down through the viewable children under the point.
    bool desktop = top == 0;
    Window deepest = top;
    // Each step asks for the child of w that holds the point, which is 0 when there is none.
    // deepest ends as the last window visited. Reaching a desktop-type window, even the top-level
    // one, stops the descent and leads to the monitor branch.
    for (Window w = top; w && !desktop;) {
        desktop = isDesktopWindow(dpy, w);
        deepest = w;
        int cx, cy;
        Window child = 0;
        if (!XTranslateCoordinates(dpy, root, w, x, y, &cx, &cy, &child))
            break;
        w = child;
    }
    // If outerRect fails for the deepest window, the monitor branch below is used instead.
    if (!desktop && outerRect(dpy, deepest, rect))
        return deepest;

    const std::vector<TqRect> table = monitorsOf(dpy);
    // Records this table process-wide if none has been kept yet.
    KeepMonitorTable(table);
    rect = TqRect();
    for (const TqRect &m : table) {
        if (m.contains(x, y)) {
            // The monitor is shrunk by 2 pixels on each side; if no monitor holds the point, rect
            // stays all zero.
            rect = {m.left + 2, m.top + 2, m.right - 2, m.bottom - 2};
            break;
        }
    }
    return 0;
}

std::vector<TqRect> MonitorTable()
{
    // Without a display the result is an empty table, and nothing is kept.
    DisplayPtr d = openDisplay();
    if (!d)
        return {};
    const std::vector<TqRect> table = monitorsOf(d.get());
    KeepMonitorTable(table);
    return table;
}

void KeepMonitorTable(const std::vector<TqRect> &table)
{
    std::lock_guard<std::mutex> l(tableMutex);
    // The first table kept wins; later tables are ignored even when the monitors have changed
    // since.
    if (tableKept)
        return;
    keptTable = table;
    tableKept = true;
}

TqRect MonitorsUnion()
{
    std::lock_guard<std::mutex> l(tableMutex);
    return MonitorTableUnion(keptTable);
}

TqRect MonitorTableUnion(const std::vector<TqRect> &table)
{
    // Computes the bounding box of the non-empty rectangles; an empty or all-empty table gives an
    // all-zero rect. Example: {0,0,1920,1080} and {1920,0,3200,1024} give {0,0,3200,1080}.
    TqRect u;
    bool first = true;
    for (const TqRect &r : table) {
        if (r.isEmpty())
            continue;
        if (first) {
            u = r;
            first = false;
        } else {
            u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
        }
    }
    return u;
}

} // namespace tq
