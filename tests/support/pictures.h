#pragma once

// Picture files for the QR code: a small one in any format Qt writes, and
// small files that describe huge pictures, written by hand (Qt would need
// the pixels to write them): a black PNG of one bit a pixel, an icon file
// whose directory names a 16x16 entry that holds any picture, and a GIF whose
// logical screen is far larger than its one-pixel frame. The hand-written
// ones need zlib.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QImage>

#include <zlib.h>

namespace pictures {

// A picture of one colour in format ("PNG", "JPEG", "BMP", "ICO", ...).
inline QByteArray encoded(QSize size, const char *format, QColor colour = Qt::black)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A black square PNG of one bit a pixel, side x side; its rows are deflated
// one at a time, so a 20000 px side costs 2.5 KB of memory, not 50 MB.
inline QByteArray blackPng(int side)
{
    const auto chunk = [](const QByteArray &tag, const QByteArray &data) {
        const QByteArray covered = tag + data;
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << quint32(data.size());
        s.writeRawData(covered.constData(), int(covered.size()));
        s << quint32(crc32(0, reinterpret_cast<const Bytef *>(covered.constData()), uInt(covered.size())));
        return out;
    };
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << quint32(side) << quint32(side) << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);

    QByteArray row(1 + (side + 7) / 8, '\0'); // filter byte, then the pixels
    QByteArray deflated;
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    char out[65536];
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef *>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated)
        + chunk("IEND", QByteArray());
}

// An icon file with one entry that says 16x16 and holds picture.
inline QByteArray iconHolding(const QByteArray &picture)
{
    QByteArray ico;
    QDataStream s(&ico, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint16(0) << quint16(1) << quint16(1);                              // reserved, icon, one entry
    s << quint8(16) << quint8(16) << quint8(0) << quint8(0);                  // 16x16, no palette
    s << quint16(1) << quint16(32) << quint32(picture.size()) << quint32(22); // planes, bits, size, offset
    return ico + picture;
}

// A GIF of one white pixel drawn on a logical screen of width x height.
inline QByteArray gifOnScreen(quint16 width, quint16 height)
{
    QByteArray gif("GIF89a");
    QDataStream s(&gif, QIODevice::Append);
    s.setByteOrder(QDataStream::LittleEndian);
    s << width << height;
    static const char rest[] = "\x80\x00\x00"                             // two colours
                               "\xff\xff\xff\x00\x00\x00"                 // white, black
                               "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00" // one pixel at 0,0
                               "\x02\x02\x44\x01\x00"                     // its LZW data
                               "\x3b";
    s.writeRawData(rest, int(sizeof rest - 1));
    return gif;
}

} // namespace pictures
