// The webcam window's viewfinder surface (see myvideosurface.h).

#include "recording/myvideosurface.h"

#include <QVideoSurfaceFormat>

MyVideoSurface::MyVideoSurface(QObject *parent)
    : QAbstractVideoSurface(parent)
{ }

QList<QVideoFrame::PixelFormat> MyVideoSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType) const
{
    return {QVideoFrame::Format_RGB32};
}

bool MyVideoSurface::present(const QVideoFrame &frame)
{
    QVideoFrame mapped(frame);
    if (!mapped.map(QAbstractVideoBuffer::ReadOnly))
        return true;
    QImage image;
    const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(mapped.pixelFormat());
    if (format != QImage::Format_Invalid) {
        image = QImage(mapped.bits(), mapped.width(), mapped.height(), mapped.bytesPerLine(), format);
        // Frames that arrive bottom row first are turned upright here, so the
        // window sees every frame top row first.
        if (surfaceFormat().scanLineDirection() == QVideoSurfaceFormat::BottomToTop)
            image = image.mirrored(false, true);
    } else {
        image = QImage::fromData(mapped.bits(), mapped.mappedBytes());
    }
    emit videoChanged(image);
    mapped.unmap();
    return true;
}
