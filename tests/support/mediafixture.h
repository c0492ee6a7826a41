#pragma once

// Real little recordings for the list tests, made by ffmpeg from its test
// pattern: a few seconds of video in each container the list shows. And
// (onscreen.h) the check that what a window shows is what its widgets hold.

#include "onscreen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>

struct MediaSample
{
    QString path;
    QString suffix;
    double seconds;
};

// Writes name.suffix into folder with the given length; returns its path or
// an empty text when ffmpeg failed.
inline QString makeMedia(const QString &folder, const QString &name, const QString &suffix, double seconds)
{
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"),    QStringLiteral("-y"),
                     QStringLiteral("-f"),       QStringLiteral("lavfi"),
                     QStringLiteral("-i"),       QStringLiteral("testsrc=size=64x48:rate=10"),
                     QStringLiteral("-t"),       QString::number(seconds)};
    if (suffix == QLatin1String("mp4"))
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    else if (suffix == QLatin1String("avi"))
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("flv1");
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !QFile::exists(path))
        return QString();
    return path;
}
