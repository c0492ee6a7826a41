#pragma once

// The QR picture the login dialog shows, read from the file its worker
// wrote. A picture is taken only in a format a QR code is served as (PNG,
// JPEG, BMP, GIF) and only when the image itself says, before anything is
// decoded, that it is at most kMaxCodeSide pixels a side: a small file can
// describe a picture of gigabytes, and a container (an icon file, say) can
// name a small size for a huge picture inside it. GUI thread or any other.

#include <QImage>
#include <QString>

// The largest QR picture taken, per side (16 MB once decoded); a code shown
// at 268 px needs no more.
constexpr int kMaxCodeSide = 2048;

// The picture, or a null image when the file is not one that is taken.
QImage readCodePicture(const QString &path);
