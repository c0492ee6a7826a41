// XWindow, the background of our own window: its look as the picture the X
// server fills it with when it maps, on Qt's own X connection (GUI thread).

#include "xwindow.h"

#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

void setMapBackground(WId id, const QImage &picture)
{
    if (!QX11Info::isPlatformX11() || !id)
        return;
    Display *display = QX11Info::display();
    const auto window = static_cast<Window>(id);
    if (picture.isNull()) {
        XSetWindowBackgroundPixmap(display, window, None);
        XFlush(display);
        return;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    // Qt's windows are 24-bit or 32-bit (translucent) deep, 32 bits a pixel
    // in the server's order: premultiplied ARGB, as QImage holds it.
    const Visual *visual = attributes.visual;
    if ((attributes.depth != 24 && attributes.depth != 32) || !visual || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return;
    QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    XImage *image = XCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, 0,
                                 reinterpret_cast<char *>(pixels.bits()), unsigned(pixels.width()),
                                 unsigned(pixels.height()), 32, int(pixels.bytesPerLine()));
    if (!image)
        return;
    if (image->bits_per_pixel != 32) {
        image->data = nullptr; // the QImage owns the pixels
        XDestroyImage(image);
        return;
    }
    // Our words in the host's order; Xlib swaps them for a server of the other.
    image->byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
    const Pixmap pixmap =
        XCreatePixmap(display, window, unsigned(pixels.width()), unsigned(pixels.height()), unsigned(attributes.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(pixels.width()), unsigned(pixels.height()));
    XFreeGC(display, gc);
    image->data = nullptr;
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(display, window, pixmap);
    XFreePixmap(display, pixmap); // the window keeps it as long as it needs it
    XFlush(display);
}
