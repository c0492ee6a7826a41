// Shared pieces of the engine tests: the animated screen and ffprobe.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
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

// The frame slots of the last recording in an engine log, as its closing line
// counts them; a loaded machine leaves slots out rather than coding repeats.
struct SlotCounts
{
    bool found = false;
    int coded = 0, late = 0, dropped = 0, unchanged = 0, leftAtStop = 0;
    // Slots that got no picture of their own: the machine was busy, the
    // screen did not change (a starved animation draws less often), or the
    // stop came before the encoder got to them.
    int missed() const { return late + dropped + unchanged + leftAtStop; }
};

inline SlotCounts slotCounts(const QString &logPath)
{
    SlotCounts c;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    static const QRegularExpression line("(\\d+) frames coded \\((\\d+) slots left out as the capture came late, "
                                         "(\\d+) pictures dropped as the encoder was behind, \\d+ repeated, "
                                         "(\\d+) of an unchanged screen, (\\d+) left waiting at the stop\\)");
    for (const QByteArray &l : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
        if (m.hasMatch()) {
            c.found = true;
            c.coded = m.captured(1).toInt();
            c.late = m.captured(2).toInt();
            c.dropped = m.captured(3).toInt();
            c.unchanged = m.captured(4).toInt();
            c.leftAtStop = m.captured(5).toInt();
        }
    }
    return c;
}
