// Every frame of a real recording, decoded by ffmpeg, and the pixels in them
// that are not the desktop's: for suites that check what recordings show of
// the recorder's own windows over a desktop of one colour.
#pragma once

#include "screenpixels.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace RecordedVideo {

// A uniform picture through 4:2:0 and x264 comes back within a few steps.
const int codecTolerance = 8;

struct Video
{
    QSize size;
    QVector<QImage> frames;
    QString error;
};

// Every frame of a recording in decoding order, none dropped or repeated,
// cut to crop when given.
inline Video decode(const QString &path, const QRect &crop = QRect())
{
    Video video;
    QProcess probe;
    probe.start(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        video.error = "ffprobe failed: " + probe.readAllStandardError();
        return video;
    }
    const QStringList size = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(',');
    video.size = crop.isNull() ? QSize(size.value(0).toInt(), size.value(1).toInt()) : crop.size();
    QStringList args = {"-v", "error", "-i", path, "-fps_mode", "passthrough"};
    if (!crop.isNull())
        args << "-vf"
             << QStringLiteral("crop=%1:%2:%3:%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y());
    args << "-f"
         << "rawvideo"
         << "-pix_fmt"
         << "rgb24"
         << "-";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        video.error = "ffmpeg failed: " + ffmpeg.readAllStandardError();
        return video;
    }
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const int frameBytes = video.size.width() * video.size.height() * 3;
    if (frameBytes <= 0 || bytes.size() % frameBytes != 0) {
        video.error = QStringLiteral("%1 bytes are no whole number of %2x%3 frames")
                          .arg(bytes.size())
                          .arg(video.size.width())
                          .arg(video.size.height());
        return video;
    }
    for (int offset = 0; offset < bytes.size(); offset += frameBytes)
        video.frames << QImage(reinterpret_cast<const uchar *>(bytes.constData() + offset), video.size.width(),
                               video.size.height(), video.size.width() * 3, QImage::Format_RGB888)
                            .copy();
    return video;
}

// The frames with pixels other than the desktop's colour, outside skip (frame
// coordinates): for each (the first five) how many and the first one, then
// how many frames; empty when every other pixel of every frame is the
// desktop's.
inline QString strayPixels(const Video &video, QRgb desktop, const QRegion &skip = QRegion())
{
    QString told;
    int badFrames = 0;
    for (int i = 0; i < video.frames.size(); ++i) {
        const QImage &frame = video.frames.at(i);
        int count = 0;
        QPoint first;
        QRgb seen = 0;
        for (int y = 0; y < frame.height(); ++y) {
            const auto *row = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb pixel = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                if (!ScreenPixels::near(pixel, desktop, codecTolerance) && !skip.contains(QPoint(x, y))
                    && count++ == 0) {
                    first = QPoint(x, y);
                    seen = pixel;
                }
            }
        }
        if (count > 0 && ++badFrames <= 5)
            told += QStringLiteral("frame %1: %2 pixels not the desktop's, the first at (%3,%4) %5\n")
                        .arg(i)
                        .arg(count)
                        .arg(first.x())
                        .arg(first.y())
                        .arg(ScreenPixels::text(seen));
    }
    if (badFrames > 0)
        told += QStringLiteral("%1 of %2 frames").arg(badFrames).arg(video.frames.size());
    return told;
}

} // namespace RecordedVideo
