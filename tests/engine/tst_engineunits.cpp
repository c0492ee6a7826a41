// Pure helpers of the recording engine: capture rectangle, time text, colour
// encodings, quality levels, free file names, the settings file and its name
// (also on a full disk: CORRABEC_SMALL_FS), the decoder configuration from a
// damaged SPS, the encoder settings, its warm-up and effort steps, the rule
// that moves the effort, the placing of sound in time, the clock's sleep on a
// still screen.
#include "audio/soundfifo.h"
#include "capture/framequeue.h"
#include "core/engineutil.h"
#include "core/fileutil.h"
#include "core/frameclock.h"
#include "core/recording.h"
#include "core/settings.h"
#include "encode/effortcontrol.h"
#include "encode/encoderpolicy.h"
#include "mux/h264util.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace scnlib;

class TestEngineUnits : public QObject
{
    Q_OBJECT
private slots:
    void captureRect_data();
    void captureRect();
    void recTime_data();
    void recTime();
    void colourEncodings();
    void qualityLevels_data();
    void qualityLevels();
    void freeFileName_data();
    void freeFileName();
    void damagedSpsGivesDefaults();
    void settingsPath_data();
    void settingsPath();
    void settingsRoundTrip();
    void settingsSaveOnAFullDiskKeepsTheFile();
    void containerAndExtension();
    void encoderSettings_data();
    void encoderSettings();
    void warmedUpEncoderTakesEveryEffortStep();
    void effortControl_data();
    void effortControl();
    void frameQueue_data();
    void frameQueue();
    void frameQueueHeldPictureIsNeverFilled();
    void clockSleepEndsOnDrawingAndControls_data();
    void clockSleepEndsOnDrawingAndControls();
    void soundFifo_data();
    void soundFifo();
};

void TestEngineUnits::captureRect_data()
{
    QTest::addColumn<QVector<int>>("region");   // left, top, right, bottom (inclusive)
    QTest::addColumn<QVector<int>>("expected"); // x, y, w, h on a 1920x1080 screen
    QTest::newRow("inside, even") << QVector<int>{100, 100, 739, 579} << QVector<int>{100, 100, 640, 480};
    QTest::newRow("odd sizes round down") << QVector<int>{0, 0, 640, 480} << QVector<int>{0, 0, 640, 480};
    QTest::newRow("all zero is the screen") << QVector<int>{0, 0, 0, 0} << QVector<int>{0, 0, 1920, 1080};
    QTest::newRow("inverted is the screen") << QVector<int>{500, 500, 100, 100} << QVector<int>{0, 0, 1920, 1080};
    QTest::newRow("clamped right and bottom")
        << QVector<int>{1000, 700, 5000, 5000} << QVector<int>{1000, 700, 920, 380};
    QTest::newRow("clamped left and top, then even") << QVector<int>{-50, -9, 100, 100} << QVector<int>{0, 0, 100, 100};
    QTest::newRow("whole screen inclusive") << QVector<int>{0, 0, 1919, 1079} << QVector<int>{0, 0, 1920, 1080};
    QTest::newRow("off screen is empty") << QVector<int>{3000, 3000, 3100, 3100} << QVector<int>{0, 0, 0, 0};
    QTest::newRow("one pixel is empty") << QVector<int>{10, 10, 10, 10} << QVector<int>{0, 0, 0, 0};
    QTest::newRow("no overflow at INT_MAX")
        << QVector<int>{1900, 1060, INT_MAX, INT_MAX} << QVector<int>{1900, 1060, 20, 20};
}

void TestEngineUnits::captureRect()
{
    QFETCH(QVector<int>, region);
    QFETCH(QVector<int>, expected);
    Rect r = scnlib::captureRect(region[0], region[1], region[2], region[3], 1920, 1080);
    QCOMPARE((QVector<int>{r.x, r.y, r.w, r.h}), expected);
}

void TestEngineUnits::recTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("minutes") << qint64(61500) << "00:01:01";
    QTest::newRow("hours") << qint64((3 * 3600 + 25 * 60 + 7) * 1000LL) << "03:25:07";
    QTest::newRow("past 99 hours") << qint64(100 * 3600 * 1000LL) << "100:00:00";
    QTest::newRow("negative") << qint64(-5) << "00:00:00";
}

void TestEngineUnits::recTime()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdWString(formatRecTime(ms)), text);
}

void TestEngineUnits::colourEncodings()
{
    QCOMPARE(colorrefToRgb(0x00332211u), 0x112233u); // red lowest in, red highest out
    QCOMPARE(colorrefToRgb(0xFF0000FFu), 0xFF0000u); // top byte ignored
    QCOMPARE(rgbToArgb(0x112233u), 0xFF112233u);
}

void TestEngineUnits::qualityLevels_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("taken");
    const QList<QPair<int, int>> cases = {{13, 13},   {23, 23},      {33, 33},     {17, 13}, {18, 23},
                                          {19, 23},   {28, 23},      {29, 33},     {0, 13},  {-5, 13},
                                          {1000, 33}, {INT_MIN, 13}, {INT_MAX, 33}};
    for (const auto &c : cases)
        QTest::newRow(qPrintable(QString::number(c.first))) << c.first << c.second;
}

void TestEngineUnits::qualityLevels()
{
    QFETCH(int, asked);
    QFETCH(int, taken);
    QCOMPARE(normaliseQuality(asked), taken);
}

void TestEngineUnits::freeFileName_data()
{
    // Names made one after another in one folder, and what each becomes.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("made");
    QTest::newRow("numbered before the extension")
        << QStringList{"rec.mp4", "rec.mp4", "rec.mp4"} << QStringList{"rec.mp4", "rec_1.mp4", "rec_2.mp4"};
    QTest::newRow("a dot in a folder name is no extension")
        << QStringList{"a.b/clip", "a.b/clip"} << QStringList{"a.b/clip", "a.b/clip_1"};
    // At the file-name limit the name gives way to the number, never a
    // character cut in half.
    const QString longStem = QString(251, 'x'), cjk = QString(83, QChar(0x5F55)); // 249 bytes
    QTest::newRow("255 bytes") << QStringList{longStem + ".mp4", longStem + ".mp4", longStem + ".mp4"}
                               << QStringList{longStem + ".mp4", QString(249, 'x') + "_1.mp4",
                                              QString(249, 'x') + "_2.mp4"};
    QTest::newRow("255 bytes in three-byte characters")
        << QStringList{"ab" + cjk + ".mp4", "ab" + cjk + ".mp4"}
        << QStringList{"ab" + cjk + ".mp4", "ab" + cjk.left(82) + "_1.mp4"};
    QTest::newRow("missing folder") << QStringList{"missing/x.mp4"} << QStringList{""};
}

void TestEngineUnits::freeFileName()
{
    QFETCH(QStringList, asked);
    QFETCH(QStringList, made);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("a.b"));
    for (int i = 0; i < asked.size(); ++i) {
        std::string actual, error;
        int fd = createFreeFile(dir.filePath(asked[i]).toStdString(), actual, error);
        if (made[i].isEmpty()) {
            QCOMPARE(fd, -1);
            QVERIFY(!error.empty());
            QVERIFY(actual.empty());
            continue;
        }
        QVERIFY2(fd >= 0, error.c_str());
        QCOMPARE(QString::fromStdString(actual), dir.filePath(made[i]));
        // The file is the descriptor's: what goes in arrives there.
        QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
        ::close(fd);
        QCOMPARE(QFileInfo(dir.filePath(made[i])).size(), qint64(3));
        QVERIFY(QFileInfo(made[i]).fileName().toUtf8().size() <= NAME_MAX);
    }
}

void TestEngineUnits::damagedSpsGivesDefaults()
{
    // A High-profile SPS whose chroma format field starts with 32 zero bits
    // or more, past what a 32-bit field holds: 4:2:0 at 8 bits is taken.
    for (int zeros : {32, 33, 40, 64}) {
        std::vector<bool> bits;
        for (int byte : {0x67, 100, 0, 40})
            for (int b = 7; b >= 0; --b)
                bits.push_back((byte >> b) & 1);
        bits.push_back(true); // seq_parameter_set_id 0
        bits.insert(bits.end(), size_t(zeros), false);
        bits.insert(bits.end(), 80, true);
        std::vector<uint8_t> sps((bits.size() + 7) / 8, 0xFF);
        for (size_t b = 0; b < bits.size(); ++b)
            if (!bits[b])
                sps[b / 8] = uint8_t(sps[b / 8] & ~(0x80 >> (b % 8)));
        std::vector<uint8_t> rec = avcDecoderConfig(sps, {0x68, 0xCE});
        QVERIFY(rec.size() >= 4);
        const uint8_t *tail = rec.data() + rec.size() - 4;
        QCOMPARE(int(tail[0]), 0xFC | 1);
        QCOMPARE(int(tail[1]), 0xF8);
        QCOMPARE(int(tail[2]), 0xF8);
    }
}

void TestEngineUnits::settingsPath_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("relative"); // below the config folder; empty: refused
    // clang-format off
    QTest::newRow("registry style") << "Software\\ruvedurozizar\\" << "ruvedurozizar/scnlib.conf";
    QTest::newRow("nested, slashes") << "Software/Maker/Product" << "Maker/Product/scnlib.conf";
    QTest::newRow("no software level") << "Maker" << "Maker/scnlib.conf";
    QTest::newRow("parent folder refused") << "Software\\..\\..\\etc" << "";
    QTest::newRow("odd characters refused") << "Software\\a;rm -rf" << "";
    QTest::newRow("nothing left") << "Software\\" << "";
    // clang-format on
}

void TestEngineUnits::settingsPath()
{
    QFETCH(QString, key);
    QFETCH(QString, relative);
    qputenv("XDG_CONFIG_HOME", "/cfg");
    QString path = QString::fromStdString(settingsPathForKey(key.toStdString()));
    QCOMPARE(path, relative.isEmpty() ? QString() : "/cfg/" + relative);
}

void TestEngineUnits::settingsRoundTrip()
{
    QTemporaryDir dir;
    Settings s;
    s.quality = 33;
    s.fps = 60;
    s.gpu = true;
    s.recordSource[1] = false;
    s.volume[0] = 40;
    s.highlightColor = 0x123456;
    s.clickSound = true;
    s.logo = "/x/logo.png";
    std::string path = dir.filePath("sub/scnlib.conf").toStdString(), error;
    QVERIFY(saveSettingsFile(path, s, error));
    Settings back;
    QVERIFY(loadSettingsFile(path, back, error));
    QCOMPARE(QString::fromStdString(back.serialize()), QString::fromStdString(s.serialize()));

    // Unreadable values keep what was there; a missing file keeps the defaults.
    Settings keep;
    keep.parse("quality=abc\nfps=1000\nsystemVolume=250\nhighlightColor=#zz\nunknown=1\n");
    QCOMPARE(keep.serialize(), Settings().serialize());
    Settings fresh;
    QVERIFY(loadSettingsFile(dir.filePath("none.conf").toStdString(), fresh, error));
    QCOMPARE(fresh.serialize(), Settings().serialize());
}

void TestEngineUnits::settingsSaveOnAFullDiskKeepsTheFile()
{
    const QString small = qEnvironmentVariable("CORRABEC_SMALL_FS");
    QVERIFY2(!small.isEmpty(), "the test runs with a small file system of its own");
    const std::string path = (small + "/settings/scnlib.conf").toStdString();
    Settings s;
    s.quality = 33;
    s.logo = std::string(2000, 'l'); // a file of a few kB
    std::string error;
    QVERIFY2(saveSettingsFile(path, s, error), error.c_str());

    // The disk fills up; the next save fails and leaves the stored file as it was.
    QFile filler(small + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    Settings changed = s;
    changed.quality = 13;
    changed.logo = std::string(8000, 'm');
    QVERIFY(!saveSettingsFile(path, changed, error));
    QVERIFY2(QString::fromStdString(error).contains("No space"), error.c_str());
    Settings back;
    QVERIFY(loadSettingsFile(path, back, error));
    QCOMPARE(QString::fromStdString(back.serialize()), QString::fromStdString(s.serialize()));
    QVERIFY(!QFile::exists(QString::fromStdString(path + ".tmp")));
    QFile::remove(filler.fileName());
}

void TestEngineUnits::containerAndExtension()
{
    QCOMPARE(QString::fromStdString(fileExtension("/a/b.c/Clip.MP4")), QString(".mp4"));
    QCOMPARE(QString::fromStdString(fileExtension("/a/b.c/clip")), QString());
    QCOMPARE(QString::fromStdString(fileExtension("/a/.hidden")), QString());
}

void TestEngineUnits::encoderSettings_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<double>("crf");
    QTest::addColumn<int>("threads");
    QTest::newRow("13, 640x480 at 24") << 13 << 640 << 480 << 24.0 << "superfast" << 16.5 << 1;
    QTest::newRow("23, 1080p30") << 23 << 1920 << 1080 << 30.0 << "superfast" << 21.5 << 1;
    QTest::newRow("33, 1080p30") << 33 << 1920 << 1080 << 30.0 << "superfast" << 26.5 << 1;
    QTest::newRow("13, 1080p60") << 13 << 1920 << 1080 << 60.0 << "ultrafast" << 16.0 << 2;
    QTest::newRow("23, 1080p60") << 23 << 1920 << 1080 << 60.0 << "ultrafast" << 21.0 << 2;
    QTest::newRow("33, 4K at 30") << 33 << 3840 << 2160 << 30.0 << "ultrafast" << 26.0 << 3;
}

// Whatever the quality and rate, x264 takes the settings and holds no frame
// back on one thread: each picture comes out of the call that took it in, a
// key frame with its parameter sets every ten seconds. Frame threads hold
// frames back, and the pictures coded while a key frame is in flight are not
// key frames too.
void TestEngineUnits::encoderSettings()
{
    QFETCH(int, quality);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QString, preset);
    QFETCH(double, crf);
    QFETCH(int, threads);
    VideoEncoderSettings es = videoEncoderSettings(quality, width, height, fps);
    QCOMPARE(QString(es.preset), preset);
    QCOMPARE(es.crf, crf);
    QCOMPARE(es.keyint, int(fps * 10) + 1);
    cpu_set_t cores; // the ones this process may use
    QCOMPARE(sched_getaffinity(0, sizeof cores, &cores), 0);
    QCOMPARE(es.threads, std::min(threads, CPU_COUNT(&cores)));
    X264Encoder enc;
    std::string error;
    QVERIFY2(enc.open(x264Config(es, width, height, int(fps), 1), error), error.c_str());
    QCOMPARE(enc.reorderDelay(), 0);
    QVERIFY(!enc.sps().empty() && !enc.pps().empty());
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 128);
    int64_t expected = 0; // the next packet's time
    auto check = [&](const X264Packet &pkt) {
        QCOMPARE(pkt.pts, expected++);
        QCOMPARE(pkt.pts, pkt.dts);
        bool key = pkt.pts % es.keyint == 0;
        QVERIFY2(pkt.key == key, qPrintable(QString("frame %1").arg(pkt.pts)));
        // The SPS NAL (type 7) leads every key frame.
        std::string bytes(reinterpret_cast<const char *>(pkt.data), pkt.size);
        QCOMPARE(bytes.find(std::string("\0\0\0\1\x67", 5)) == 0, key);
    };
    // On past the second key frame by more than the frames threads hold.
    const int frames = es.keyint + 1 + 2 * es.threads;
    for (int i = 0; i < frames; ++i) {
        picture[size_t(i) * 7] = uint8_t(i); // not all frames alike
        X264Packet pkt;
        bool got = false;
        QVERIFY(enc.encode(picture.data(), width, picture.data() + width * height, width, i, &pkt, &got));
        if (es.threads == 1)
            QVERIFY2(got, qPrintable(QString("frame %1 held back").arg(i)));
        if (got)
            check(pkt);
    }
    for (;;) {
        X264Packet pkt;
        bool got = false;
        QVERIFY(enc.flush(&pkt, &got));
        if (!got)
            break;
        check(pkt);
    }
    QCOMPARE(expected, int64_t(frames));
}

// A warmed-up encoder starts the stream afresh: its first packet is the key
// frame of the first real picture with the encoder's SEI in front, nothing of
// the warm-up comes out, and every step of the effort table is taken within
// the stream (read back from x264) without a key frame.
void TestEngineUnits::warmedUpEncoderTakesEveryEffortStep()
{
    const int width = 640, height = 480;
    VideoEncoderSettings es = videoEncoderSettings(23, width, height, 30);
    X264Encoder enc;
    std::string error;
    QVERIFY2(enc.open(x264Config(es, width, height, 30, 1), error), error.c_str());
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 128);
    QVERIFY(enc.warmUp(picture.data(), picture.data() + width * height, width));
    const X264Effort opened = enc.effort();
    const EffortTable table = effortTable(opened, true);
    QVERIFY(table.start > 0);
    QCOMPARE(table.highest, int(table.steps.size()) - 1);
    QVERIFY(table.highest > table.start);
    QCOMPARE(table.steps[size_t(table.start)].crf, opened.crf);
    QCOMPARE(table.steps[size_t(table.start)].subme, opened.subme);
    // Without a spare core the opened effort is the most.
    QCOMPARE(effortTable(opened, false).highest, table.start);
    int64_t pts = 0;
    for (size_t step = table.steps.size(); step-- > 0;) {
        QVERIFY2(enc.reconfigure(table.steps[step]), qPrintable(QString("step %1").arg(step)));
        for (int i = 0; i < 3; ++i, ++pts) {
            for (size_t b = 0; b < picture.size(); b += 97)
                picture[b] = uint8_t(b * 31 + size_t(pts) * 17); // a picture unlike the last
            X264Packet pkt;
            bool got = false;
            QVERIFY(enc.encode(picture.data(), width, picture.data() + width * height, width, pts, &pkt, &got));
            QVERIFY2(got, qPrintable(QString("frame %1 held back").arg(pts)));
            QCOMPARE(pkt.pts, pts);
            QCOMPARE(pkt.key, pts == 0);
            std::string bytes(reinterpret_cast<const char *>(pkt.data), pkt.size);
            QCOMPARE(bytes.find("x264 - core") != std::string::npos, pts == 0);
        }
        const X264Effort now = enc.effort(), &want = table.steps[step];
        QCOMPARE(float(now.crf), float(want.crf)); // x264 keeps it as a float
        QCOMPARE(now.deblock, want.deblock);
        QCOMPARE(now.intra, want.intra);
        QCOMPARE(now.dct8x8, want.dct8x8);
        QCOMPARE(now.subme, want.subme);
        QCOMPARE(now.me, want.me);
        QCOMPARE(now.trellis, want.trellis);
        QCOMPARE(now.deblockStrength, want.deblockStrength);
        QCOMPARE(float(now.psyRd), float(want.psyRd));
        QCOMPARE(float(now.psyTrellis), float(want.psyTrellis));
    }
}

void TestEngineUnits::effortControl_data()
{
    // Pictures as runs of "count x ms" (k: a key frame, d: a picture dropped
    // while it was coded), at 30 fps (33 ms a frame) on a table of five
    // steps costing 0.6, 0.7, 0.8, 1 and 1.3, opened at 3, at most 4. Up to
    // the opened step the expected time must stay below 0.6 of the frame
    // (20 ms), above it below 0.75 (25 ms); behind is over 0.85 (28 ms) for a
    // quarter of a second (8 pictures), or a drop.
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<bool>("pace");
    QTest::newRow("keeps the pace, no room above: stays") << "300x20" << 3 << 0 << 0 << 3 << true;
    QTest::newRow("room above the opened step: up") << "100x18" << 4 << 0 << 1 << 3 << true;
    QTest::newRow("one slow picture: stays") << "20x20 1x80 40x20" << 3 << 0 << 0 << 3 << true;
    QTest::newRow("slow key frames: stay") << "20x20 1x150k 60x20 1x150k 60x20" << 3 << 0 << 0 << 3 << true;
    // The queue rides over a key frame; should one overflow it all the same,
    // what it dropped meanwhile is no pace either. A drop after it is.
    QTest::newRow("a drop while a key frame is coded: stays") << "20x20 1x150kd 60x20" << 3 << 0 << 0 << 3 << true;
    QTest::newRow("a drop after a key frame: one step down") << "20x20 1x150k 1x20d 20x20" << 2 << 1 << 0 << 2 << false;
    // The recent time over the line from the second slow picture to the
    // third after them: 5 pictures.
    QTest::newRow("a slow spell the queue rides over: stays") << "20x20 3x60 60x20" << 3 << 0 << 0 << 3 << true;
    QTest::newRow("a slow spell past a quarter second: down") << "20x20 6x60 60x20" << 2 << 1 << 0 << 2 << false;
    // At step 2 (0.8) 17 ms would be 21 ms at the opened step: no room below it.
    QTest::newRow("below the opened step: less room") << "9x45 300x17" << 2 << 1 << 0 << 2 << false;
    // Until the recent time has been under the line the queue gets no room.
    QTest::newRow("slow from the start: not yet keeping the pace") << "5x45" << 3 << 0 << 0 << 3 << false;
    QTest::newRow("behind: down to the cheapest") << "100x45" << 0 << 3 << 0 << 0 << false;
    QTest::newRow("a drop: one step down") << "20x20 1x20d 1x20" << 2 << 1 << 0 << 2 << false;
    QTest::newRow("idle for 2 s: one step up") << "100x10" << 4 << 0 << 1 << 3 << true;
    // The first step up waits only for the recent time to settle: 15 pictures.
    QTest::newRow("idle from the start: up at picture 15") << "15x10" << 4 << 0 << 1 << 3 << true;
    QTest::newRow("idle from the start: not before") << "14x10" << 3 << 0 << 0 << 3 << true;
    QTest::newRow("after a key frame: up at picture 15") << "1x150k 14x10" << 4 << 0 << 1 << 3 << true;
    QTest::newRow("after a busy spell: back up") << "40x45 400x10" << 4 << 3 << 4 << 0 << true;
    // Up at picture 15; the recent time over the line from the seventh slow
    // picture (37), down at the eighth picture over it (44, within 60 of the
    // step up); then 240 pictures before the next try.
    QTest::newRow("a step up that fails waits") << "30x10 14x40 200x10" << 3 << 1 << 1 << 3 << true;
    QTest::newRow("then tries again") << "30x10 14x40 300x10" << 4 << 1 << 2 << 3 << true;
}

// The rule that moves the encoder's effort, on the pace of its pictures.
void TestEngineUnits::effortControl()
{
    QFETCH(QString, pictures);
    QFETCH(int, step);
    QFETCH(int, down);
    QFETCH(int, up);
    QFETCH(int, lowest);
    QFETCH(bool, pace);
    EffortControl control({0.6, 0.7, 0.8, 1, 1.3}, 3, 4, 30);
    int64_t dropped = 0;
    for (const QString &run : pictures.split(' ')) {
        const QStringList f = run.split('x');
        QString ms = f[1];
        const bool key = ms.contains('k'), drop = ms.contains('d');
        ms.remove('k').remove('d');
        for (int i = 0; i < f[0].toInt(); ++i)
            control.picture(ms.toDouble(), key, dropped += drop ? 1 : 0);
    }
    QCOMPARE(control.step(), step);
    QCOMPARE(int(control.stepsDown()), down);
    QCOMPARE(int(control.stepsUp()), up);
    QCOMPARE(control.lowest(), lowest);
    QCOMPARE(control.keepsPace(), pace);
}

void TestEngineUnits::frameQueue_data()
{
    // Events as runs of "count c" (pictures captured and queued) and "count
    // e" (pictures the encoder takes and codes), "r" (the encoder keeps the
    // pace: room given) and "n" (room taken away), in order; the pictures'
    // slots are numbered from 0.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("coded");
    QTest::addColumn<int>("dropped");
    // With room 150 ms of pictures wait while one encode call takes that long.
    QTest::newRow("a long call at 30 fps: all kept") << 64 << 32 << 30.0 << 5 << "1c 1e r 5c 5e"
                                                     << "0 1 2 3 4 5" << 0;
    QTest::newRow("a long call at 60 fps: all kept") << 64 << 32 << 60.0 << 9 << "1c 1e r 9c 9e"
                                                     << "0 1 2 3 4 5 6 7 8 9" << 0;
    QTest::newRow("at 24 fps") << 64 << 32 << 24.0 << 4 << "1c 1e r 4c 4e"
                               << "0 1 2 3 4" << 0;
    QTest::newRow("longer: the oldest dropped") << 64 << 32 << 30.0 << 5 << "1c 1e r 7c 5e"
                                                << "0 3 4 5 6 7" << 2;
    // Until the encoder keeps the pace, and once it no longer does: the
    // newest two.
    QTest::newRow("no room: the newest two") << 64 << 32 << 30.0 << 5 << "1c 1e 5c 2e"
                                             << "0 4 5" << 3;
    QTest::newRow("room taken away: the newest two at once") << 64 << 32 << 30.0 << 5 << "1c 1e r 5c n 1c 2e"
                                                             << "0 5 6" << 4;
    // While the encoder warms up the recording's first picture stays, with
    // the newest.
    QTest::newRow("warming up: the first and the newest") << 64 << 32 << 30.0 << 5 << "6c 2e"
                                                          << "0 5" << 4;
    // Larger pictures: the pool stays within 36 MB, two at least.
    QTest::newRow("1080p60") << 1920 << 1080 << 60.0 << 9 << ""
                             << "" << 0;
    QTest::newRow("1440p60") << 2560 << 1440 << 60.0 << 4 << ""
                             << "" << 0;
    QTest::newRow("2160p60: two") << 3840 << 2160 << 60.0 << 2 << "1c 1e r 3c 2e"
                                  << "0 2 3" << 1;
}

// The queue between the capture and the encoder: while the encoder keeps
// the pace it rides over one long encode call with every picture; it keeps
// the freshest when the encoder is behind by more, or does not keep the pace.
void TestEngineUnits::frameQueue()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(int, depth);
    QFETCH(QString, events);
    QFETCH(QString, coded);
    QFETCH(int, dropped);
    FrameQueue q;
    std::string error;
    QVERIFY2(q.allocate(width, height, fps, error), error.c_str());
    QCOMPARE(q.depth(), depth);
    Picture *last = nullptr;
    int64_t pts = 0;
    QStringList got;
    for (const QString &run : events.split(' ', Qt::SkipEmptyParts)) {
        if (run == "r" || run == "n") {
            q.setRoom(run == "r");
            continue;
        }
        const int n = run.chopped(1).toInt();
        for (int i = 0; i < n; ++i) {
            if (run.endsWith('c')) {
                Picture *p = q.freePicture(last);
                QVERIFY(p && p != last);
                q.push(p, pts++);
                last = p;
            } else {
                QVERIFY2(q.waiting() > 0, qPrintable("nothing to code after " + got.join(' ')));
                FrameQueue::Item item;
                QVERIFY(q.pop(item));
                q.release(item.picture);
                got << QString::number(item.pts);
            }
        }
    }
    QCOMPARE(got.join(' '), coded);
    QCOMPARE(q.dropped(), int64_t(dropped));
    // The stop does not wait for the backlog, and does not count it.
    Picture *p = q.freePicture(last);
    q.push(p, pts);
    QCOMPARE(q.dropBacklog(), 1);
    QCOMPARE(q.dropped(), int64_t(dropped));
}

// The encoder's warm-up codes one of the queue's pictures while the capture
// may already run: the capture never gets it until it is released.
void TestEngineUnits::frameQueueHeldPictureIsNeverFilled()
{
    FrameQueue q;
    std::string error;
    QVERIFY2(q.allocate(64, 32, 30, error), error.c_str());
    Picture *held = q.hold();
    QVERIFY(held);
    QCOMPARE(reinterpret_cast<uintptr_t>(held->y) % 64, uintptr_t(0));
    std::memset(held->y, 16, size_t(held->stride) * 32);
    std::memset(held->uv, 128, size_t(held->stride) * 16);
    Picture *last = nullptr;
    for (int64_t pts = 0; pts < 8; ++pts) {
        Picture *p = q.freePicture(last);
        QVERIFY(p && p != last && p != held);
        QCOMPARE(reinterpret_cast<uintptr_t>(p->y) % 64, uintptr_t(0));
        std::memset(p->y, int(pts), size_t(p->stride) * 48);
        q.push(p, pts);
        last = p;
    }
    QCOMPARE(int(held->y[0]), 16);
    QCOMPARE(int(held->uv[size_t(held->stride) * 16 - 1]), 128);
    q.release(held);
    QCOMPARE(q.freePicture(last), held);
}

namespace {
// The system call a thread of this process is blocked in (-1 when none).
long systemCallOf(pid_t tid)
{
    QFile f(QString("/proc/self/task/%1/syscall").arg(tid));
    bool ok = false;
    const long n = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').first().toLong(&ok) : -1;
    return ok ? n : -1;
}
} // namespace

// On a still screen the capture sleeps towards the slot of its next fresh
// picture (10 s away here). Drawing reported on its X connection (a pipe
// here), a pointer option changed, a pause and the stop each end the sleep
// then and there, whether they come before it or while it sleeps; had the
// sleep gone on, it would have ended at the slot's time with Capture. (A pause
// that came first holds the thread until the resume, as between slots.)
void TestEngineUnits::clockSleepEndsOnDrawingAndControls_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("before");
    for (const char *what : {"drawing", "wake", "pause", "stop"}) {
        QTest::newRow(qPrintable(QString("%1 before").arg(what))) << QString(what) << true;
        QTest::newRow(qPrintable(QString("%1 while asleep").arg(what))) << QString(what) << false;
    }
}

void TestEngineUnits::clockSleepEndsOnDrawingAndControls()
{
    QFETCH(QString, what);
    QFETCH(bool, before);
    const double fps = 30;
    const int64_t far = 300;
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    FrameClock clock;
    clock.start();
    auto act = [&] {
        if (what == "drawing")
            QCOMPARE(write(fds[1], "x", 1), ssize_t(1));
        else if (what == "wake")
            clock.wake();
        else if (what == "pause")
            clock.pause(nullptr);
        else
            clock.stop();
    };
    if (before)
        act();
    std::atomic<pid_t> tid{0};
    FrameClock::Next got = FrameClock::Next::Capture;
    int64_t slotNow = -1;
    std::thread sleeper([&] {
        tid = gettid();
        got = clock.waitForSlotOrInput(far, fps, fds[0], slotNow);
    });
    QTRY_VERIFY(tid != 0);
    if (!before) {
        QTRY_COMPARE(systemCallOf(tid), long(SYS_ppoll));
        act();
    }
    if (what == "pause") {
        if (before) // held until the resume
            QTRY_COMPARE(systemCallOf(tid), long(SYS_futex));
        else // the sleep ended while paused
            QTRY_VERIFY(systemCallOf(tid) != long(SYS_ppoll));
        clock.resume(nullptr);
    }
    sleeper.join();
    ::close(fds[0]);
    ::close(fds[1]);
    FrameClock::Next expected = FrameClock::Next::Waited;
    if (what == "drawing")
        expected = FrameClock::Next::Input;
    else if (what == "pause" && before)
        expected = FrameClock::Next::Resumed;
    else if (what == "stop" && before)
        expected = FrameClock::Next::Stop;
    QCOMPARE(int(got), int(expected));
    QVERIFY2(slotNow < far, qPrintable(QString::number(slotNow)));
    if (what == "stop") {
        int64_t ignored = 0;
        QCOMPARE(int(clock.waitForSlot(far, fps, ignored)), int(FrameClock::Next::Stop));
    }
}

void TestEngineUnits::soundFifo_data()
{
    // At 1000 frames per second one frame is a millisecond. Steps: "push V AT
    // N" (N frames of value V captured from AT ms on; V 0: a hole, silence),
    // "take AT N => V*N ..." (the N frames from AT ms on). Capacity 100.
    QTest::addColumn<QString>("steps");
    QTest::newRow("chunks a little late join up") << "push 1 0 20; push 2 22 20; take 0 40 => 1*20 2*20";
    QTest::newRow("a gap stays where it was") << "push 1 0 20; push 2 100 20; take 0 120 => 1*20 0*80 2*20";
    QTest::newRow("a late start stays late") << "push 1 50 20; take 0 70 => 0*50 1*20";
    QTest::newRow("an earlier chunk moves the held run earlier")
        << "push 1 10 20; push 2 25 10; take 0 40 => 0*5 1*20 2*10 0*5";
    QTest::newRow("sound too late for its place is dropped")
        << "push 1 0 30; take 10 10 => 1*10; take 20 20 => 1*10 0*10";
    QTest::newRow("a span ends inside a run") << "push 1 0 30; take 0 10 => 1*10; take 10 30 => 1*20 0*10";
    QTest::newRow("continues after all was taken")
        << "push 1 0 20; take 0 20 => 1*20; push 2 23 10; take 20 10 => 2*10";
    QTest::newRow("a hole in the stream is silence in its place")
        << "push 1 0 10; push 0 10 10; push 2 20 10; take 0 30 => 1*10 0*10 2*10";
    QTest::newRow("full: the oldest goes") << "push 1 0 60; push 2 60 60; take 0 120 => 0*20 1*40 2*60";
}

// Sound is placed by when it was captured: a gap stays a gap, and what comes
// after it keeps its own time.
void TestEngineUnits::soundFifo()
{
    QFETCH(QString, steps);
    SoundFifo fifo(1000, 100);
    const int64_t ms = 1'000'000;
    for (const QString &step : steps.split(';')) {
        QStringList w = step.split("=>");
        QStringList a = w[0].split(' ', Qt::SkipEmptyParts);
        if (a[0] == "push") {
            std::vector<float> frames(size_t(a[3].toInt()) * 2, a[1].toFloat());
            fifo.push(a[1] == "0" ? nullptr : frames.data(), size_t(a[3].toInt()), a[2].toLongLong() * ms);
            continue;
        }
        std::vector<float> out(size_t(a[2].toInt()) * 2, -1.f);
        fifo.take(a[1].toLongLong() * ms, out.data(), size_t(a[2].toInt()));
        QStringList runs;
        for (size_t i = 0; i < out.size() / 2;) {
            size_t j = i;
            while (j < out.size() / 2 && out[j * 2] == out[i * 2] && out[j * 2 + 1] == out[i * 2])
                ++j;
            runs << QString("%1*%2").arg(double(out[i * 2])).arg(j - i);
            i = j;
        }
        QCOMPARE(runs.join(' '), w[1].trimmed());
    }
}

QTEST_GUILESS_MAIN(TestEngineUnits)
#include "tst_engineunits.moc"
