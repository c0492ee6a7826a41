// Shared pieces of the engine tests: the animated screen and ffprobe.
#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// Moving blocks over the whole Xvfb screen for as long as the object lives.
class AnimatedScreen
{
public:
    AnimatedScreen()
    {
        proc.start(QCoreApplication::applicationDirPath() + "/xanimate", {"--fps", "30"});
        proc.waitForStarted();
    }
    ~AnimatedScreen()
    {
        proc.kill();
        proc.waitForFinished();
    }
    QProcess proc;
};

struct Probe
{
    bool ok = false;
    int width = 0, height = 0, videoFrames = 0;
    bool hasAudio = false;
    double duration = 0;
};

// Reads a file through ffprobe, decoding every frame (so a file that does not
// play shows as not ok).
inline Probe probeFile(const QString &path)
{
    Probe p;
    QProcess ff;
    ff.start("ffprobe",
             {"-v", "error", "-count_frames", "-show_entries",
              "stream=codec_type,width,height,nb_read_frames:format=duration", "-of", "json", path});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return p;
    QJsonObject root = QJsonDocument::fromJson(ff.readAllStandardOutput()).object();
    for (const QJsonValue &v : root.value("streams").toArray()) {
        QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == "video") {
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
            p.videoFrames = s.value("nb_read_frames").toString().toInt();
        } else if (s.value("codec_type").toString() == "audio") {
            p.hasAudio = true;
        }
    }
    p.duration = root.value("format").toObject().value("duration").toString().toDouble();
    p.ok = p.videoFrames > 0;
    return p;
}
