// Screen captures, bitmaps and BMP files, the window under a point and the
// monitor table, on X11 (each call opens its own connection to $DISPLAY).
// Bitmaps are QImages. Any thread; the process-wide monitor table is guarded.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace tq {

// A rectangle as the Windows RECT holds it: right and bottom are exclusive.
struct TqRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const TqRect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The rectangle's pixels as the X server shows them (RGB32); parts outside
// the screen are black. A null image for an empty rectangle or without a
// display.
QImage CaptureScreenRect(const TqRect &rect);

// A premultiplied ARGB image of the rectangle's size filled with black at
// alpha 0x8F. window is kept for the callers; images belong to no window here.
QImage CreateShadeBitmap(unsigned long window, const TqRect &rect);

// Decodes an image file into a premultiplied ARGB copy; the file is closed
// again before this returns. True when the copy exists.
bool LoadImageFileCopy(const std::wstring &file, QImage &out);

// The BMP bit count for a display depth: 1 up to 1, 4 up to 4, 8 up to 8,
// else 24.
int BitmapBitCountForDepth(int depth);
// Writes image as an uncompressed BMP of that bit count (1, 4, 8 or 24):
// 40-byte information header, a colour table for 1 to 8 bits (black and
// white; the 16 VGA colours; a palette chosen for the image), rows bottom-up
// padded to 4 bytes. The image-size field holds width * height * 3 at every
// bit count (readers of uncompressed files go by the rows). False when the
// file cannot be written.
bool WriteBitmapFile(const QImage &image, int bitCount, const std::wstring &path);
// WriteBitmapFile at the display's depth (24 without a display).
bool SaveBitmapFile(const QImage &image, const std::wstring &path);

// The deepest visible window under the point and its rectangle on the
// screen (frame included), as the X window id; 0 when the point is on the
// desktop's background (the root window, or a window of type
// _NET_WM_WINDOW_TYPE_DESKTOP): rect is then the monitor holding the point
// shrunk by 2 pixels on every side, or all zero off every monitor.
unsigned long WindowRectFromPoint(TqRect &rect, int x, int y);

// The monitors of the X screen (RandR monitors; the whole screen when RandR
// has none). The first table built is also kept process-wide.
std::vector<TqRect> MonitorTable();
// Keeps table as the process-wide copy unless one is kept already.
void KeepMonitorTable(const std::vector<TqRect> &table);
// The union of the kept table's rectangles; empty before any was kept.
TqRect MonitorsUnion();
TqRect MonitorTableUnion(const std::vector<TqRect> &table);

} // namespace tq
