// Reading the QR picture (see codepicture.h).
#include "account/codepicture.h"

#include <QFile>
#include <QImageReader>

namespace {

bool withinSide(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxCodeSide && height <= kMaxCodeSide;
}

// A GIF is drawn onto its logical screen, which Qt allocates whole even when
// the size it reports is that of a far smaller frame (a 10000 px screen with
// a 1 px frame reports 1x1). A screen of no size takes the frame's.
bool gifScreenWithinSide(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(10);
    if (head.size() < 10)
        return false;
    const auto byte = [&](int i) { return int(quint8(head.at(i))); };
    return (byte(6) | byte(7) << 8) <= kMaxCodeSide && (byte(8) | byte(9) << 8) <= kMaxCodeSide;
}

} // namespace

QImage readCodePicture(const QString &path)
{
    QImageReader reader(path);
    // Only the bytes decide what the file is, never its name.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    const bool taken = format == "png" || format == "jpeg" || format == "jpg" || format == "bmp" || format == "gif";
    if (!taken)
        return QImage();
    // Read from the image's own header; nothing is decoded yet.
    const QSize size = reader.size();
    if (!withinSide(size.width(), size.height()))
        return QImage();
    if (format == "gif" && !gifScreenWithinSide(path))
        return QImage();
    const QImage image = reader.read();
    // Whatever a decoder made of it, nothing larger is shown.
    return withinSide(image.width(), image.height()) ? image : QImage();
}
