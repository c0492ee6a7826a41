#pragma once

// Builds a ZIP archive in memory from name -> bytes (through libzip, the
// reader's own library, but written with its writer API), and draws the
// test images the kit's tests use.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTemporaryDir>
#include <list>
#include <zip.h>

namespace SkinArchive {

inline QByteArray zipOf(const QMap<QString, QByteArray> &files)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("skin.zip"));
    int err = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        return QByteArray();
    std::list<QByteArray> keep;
    for (auto it = files.begin(); it != files.end(); ++it) {
        keep.push_back(it.value());
        zip_source_t *src = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(zip, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return QByteArray();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A square nine-grid image: corners of `corner` pixels in cornerColor, edges
// green, middle blue.
inline QImage nineGrid(int size, int corner, QColor cornerColor = Qt::red)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    QPainter p(&image);
    const int far = size - corner;
    p.fillRect(corner, 0, far - corner, corner, QColor(0, 255, 0));
    p.fillRect(corner, far, far - corner, corner, QColor(0, 255, 0));
    p.fillRect(0, corner, corner, far - corner, QColor(0, 255, 0));
    p.fillRect(far, corner, corner, far - corner, QColor(0, 255, 0));
    for (const QPoint &c : {QPoint(0, 0), QPoint(far, 0), QPoint(0, far), QPoint(far, far)})
        p.fillRect(QRect(c, QSize(corner, corner)), cornerColor);
    return image;
}

} // namespace SkinArchive
