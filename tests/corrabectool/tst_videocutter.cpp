// Cutting recordings without re-encoding: real files of every container the
// recorder writes, made by ffmpeg, cut by the tool and read back by ffprobe;
// the cut's video packets must be the source's own, byte for byte.
#include "cutvideodialog.h"
#include "videocutter.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Starts the program and waits up to two minutes; a timeout, a crash or a nonzero exit code all
// give false. Standard output is stored in out only when the run succeeds.
bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    // out is optional, so callers that only need success pass nothing.
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// 10 s of moving picture (a key frame every second) and a tone.
bool makeSource(const QString &path)
{
    return run("ffmpeg",
               {"-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc=size=320x240:rate=25",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=48000",
                "-t",
                "10",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-g",
                "25",
                "-bf",
                "0",
                "-c:a",
                "aac",
                path});
}

double duration(const QString &path)
{
    QByteArray out;
    if (!run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out))
        return -1;
    return out.trimmed().toDouble();
}

// The MD5 of every video packet, in order (stream copy: the packets as stored).
QStringList videoPacketHashes(const QString &path)
{
    QByteArray out;
    // framemd5 written to "-" sends one line per packet to standard output. Lines starting with
    // '#' are the header, and the hash is the field after the last comma.
    if (!run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"}, &out))
        return {};
    QStringList hashes;
    for (const QByteArray &line : out.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
    return hashes;
}

// True when part occurs as an unbroken run inside whole, for example b,c inside a,b,c,d at i = 1.
// An empty part counts as no match, so an empty cut cannot pass.
bool containsRun(const QStringList &whole, const QStringList &part)
{
    if (part.isEmpty())
        return false;
    // The bound i + part.size() <= whole.size() keeps every mid() window at full length.
    for (int i = 0; i + part.size() <= whole.size(); ++i)
        if (whole.mid(i, part.size()) == part)
            return true;
    return false;
}

} // namespace

class TestVideoCutter : public QObject
{
    Q_OBJECT

private slots:
    // m_dir is shared by the whole test case, so cuts of one row sit beside earlier files and the
    // "_cut" naming checks depend on it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void cutsEveryContainerWithoutReencoding_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << "mp4";
        QTest::newRow("avi") << "avi";
        QTest::newRow("flv") << "flv";
    }
    void cutsEveryContainerWithoutReencoding()
    {
        QFETCH(QString, extension);
        // The source is rec.<ext>, and the cut is expected beside it as rec_cut.<ext>.
        const QString source = m_dir.filePath("rec." + extension);
        QVERIFY(makeSource(source));

        // 2.5 s to 6 s: the copy starts at the key frame of 2 s (times count
        // from the file's start, which sound's priming moves by up to 40 ms
        // in AVI and FLV).
        const CutResult first = cutVideo(source, 2500, 6000);
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.outputPath, m_dir.filePath("rec_cut." + extension));
        // The reported start is where the copy really begins, not the 2500 asked for: the key
        // frame of 2000 ms plus at most 40 ms of offset.
        QVERIFY2(first.startMs >= 2000 && first.startMs <= 2040, qPrintable(QString::number(first.startMs)));
        const double length = duration(first.outputPath);
        // The cut runs from the 2 s key frame to 6 s, so about 4 s, with slack either way.
        QVERIFY2(length > 3.8 && length < 4.3, qPrintable(QString::number(length)));

        const QStringList all = videoPacketHashes(source);
        const QStringList cut = videoPacketHashes(first.outputPath);
        // 4 s at 25 fps is 100 packets; 99 is allowed for the frame on the boundary.
        QVERIFY2(cut.size() == 99 || cut.size() == 100, qPrintable(QString::number(cut.size()))); // 4 s at 25 fps
        // With -g 25 at 25 fps the key frames fall on packets 0, 25, 50 and so on, so index 50 is
        // 2 s. Because -bf 0 makes no B-frames, packet order is frame order.
        QCOMPARE(cut.first(), all.at(50)); // the key frame of 2 s
        // Every cut packet must appear, unchanged and in order, as one stretch of the source.
        QVERIFY(containsRun(all, cut));

        // Cutting again keeps the first cut and names the next one apart.
        const CutResult second = cutVideo(source, 0, 1000);
        QVERIFY2(second.ok, qPrintable(second.error));
        // rec_cut.<ext> already exists, so the second cut must get the suffix _1 and not replace
        // it.
        QCOMPARE(second.outputPath, m_dir.filePath("rec_cut_1." + extension));
        QVERIFY(second.startMs >= 0 && second.startMs <= 40);
        const QStringList opening = videoPacketHashes(second.outputPath);
        // 1 s at 25 fps is 25 packets, or 24 at the boundary.
        QVERIFY2(opening.size() == 24 || opening.size() == 25, qPrintable(QString::number(opening.size())));
        // A cut from 0 must begin with exactly the source's first packets.
        QCOMPARE(opening, all.mid(0, opening.size()));
        // The first cut is still on disk with content after the second one.
        QVERIFY(QFileInfo(first.outputPath).size() > 0);
    }

    // Each row gives a file name inside the row's temporary directory, a range in milliseconds and
    // the exact error text expected.
    void refusesWhatCannotBeCut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("reason");
        QTest::newRow("end before start") << "good.mp4" << qint64(3000) << qint64(2000) << "结束时间必须晚于开始时间";
        QTest::newRow("empty range") << "good.mp4" << qint64(2000) << qint64(2000) << "结束时间必须晚于开始时间";
        // The source lasts 10 s, so a start of 11000 ms is past its end.
        QTest::newRow("start past the end")
            << "good.mp4" << qint64(11000) << qint64(12000) << "开始时间超出了视频的长度";
        // text.mp4 has a video extension but holds plain text; missing.mp4 is never created. Both
        // must give the same message.
        QTest::newRow("not a video") << "text.mp4" << qint64(0) << qint64(1000) << "无法读取这个视频文件";
        QTest::newRow("missing") << "missing.mp4" << qint64(0) << qint64(1000) << "无法读取这个视频文件";
    }
    void refusesWhatCannotBeCut()
    {
        QFETCH(QString, file);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, reason);
        // Each row gets a fresh directory so that the listing comparison below sees only this
        // row's files.
        QTemporaryDir dir;
        QVERIFY(makeSource(dir.filePath("good.mp4")));
        QFile text(dir.filePath("text.mp4"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a video at all\n");
        text.close();
        // The file list is taken before the cut; it must be identical after a refused cut.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        const CutResult result = cutVideo(dir.filePath(file), start, end);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, reason);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before); // no half-made file
    }

    void windowCutsTheChosenRange()
    {
        const QString source = m_dir.filePath("window.mp4");
        QVERIFY(makeSource(source));
        CutVideoDialog dialog;
        dialog.setVideo(source);
        auto *end = dialog.findChild<QTimeEdit *>("time_end");
        QVERIFY(end);
        // After setVideo, the end editor shows the video's length, 10 s within 100 ms.
        QVERIFY(std::abs(QTime(0, 0).msecsTo(end->time()) - 10000) < 100); // the length
        dialog.setRange(1000, 3000);
        dialog.findChild<QPushButton *>("btn_cut")->click();
        QCOMPARE(dialog.resultText(), QStringLiteral("已保存为 window_cut.mp4"));
        // The range 1000 to 3000 ms starts on a key frame (one every second), so the saved cut
        // lasts about 2 s.
        QVERIFY(std::abs(duration(m_dir.filePath("window_cut.mp4")) - 2.0) < 0.2);

        // A reversed range is refused inside the dialog, and the result text carries the same
        // message that cutVideo returns.
        dialog.setRange(4000, 3000);
        dialog.findChild<QPushButton *>("btn_cut")->click();
        QCOMPARE(dialog.resultText(), QStringLiteral("结束时间必须晚于开始时间"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestVideoCutter)
#include "tst_videocutter.moc"
