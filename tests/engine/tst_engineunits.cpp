// Pure helpers of the recording engine: capture rectangle, time text, colour
// encodings, free file names, the settings file and its name, the encoder
// settings.
#include "engineutil.h"
#include "fileutil.h"
#include "recording.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>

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
    void freeFileName();
    void settingsPath_data();
    void settingsPath();
    void settingsRoundTrip();
    void containerAndExtension();
    void encoderSettings_data();
    void encoderSettings();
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

void TestEngineUnits::freeFileName()
{
    QTemporaryDir dir;
    std::string base = dir.filePath("rec.mp4").toStdString(), error;
    QCOMPARE(QString::fromStdString(createFreeFile(base, error)), QString::fromStdString(base));
    QCOMPARE(QString::fromStdString(createFreeFile(base, error)), dir.filePath("rec_1.mp4"));
    QCOMPARE(QString::fromStdString(createFreeFile(base, error)), dir.filePath("rec_2.mp4"));
    // A dot in a folder name is no extension.
    QVERIFY(QDir(dir.path()).mkdir("a.b"));
    std::string noExt = dir.filePath("a.b/clip").toStdString();
    createFreeFile(noExt, error);
    QCOMPARE(QString::fromStdString(createFreeFile(noExt, error)), dir.filePath("a.b/clip_1"));
    // A missing folder fails and creates nothing.
    error.clear();
    QVERIFY(createFreeFile(dir.filePath("missing/x.mp4").toStdString(), error).empty());
    QVERIFY(!error.empty());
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
    QTest::addColumn<int>("crf");
    QTest::addColumn<int>("threads");
    QTest::newRow("13, 640x480 at 24") << 13 << 640 << 480 << 24.0 << "superfast" << 18 << 1;
    QTest::newRow("23, 1080p30") << 23 << 1920 << 1080 << 30.0 << "superfast" << 23 << 1;
    QTest::newRow("13, 1080p60") << 13 << 1920 << 1080 << 60.0 << "ultrafast" << 21 << 2;
    QTest::newRow("23, 1080p60") << 23 << 1920 << 1080 << 60.0 << "ultrafast" << 26 << 2;
    QTest::newRow("33, 4K at 30") << 33 << 3840 << 2160 << 30.0 << "ultrafast" << 31 << 3;
}

// Whatever the quality and rate, x264 takes the settings and holds no frame
// back: each picture comes out of the call that took it in, a key frame with
// its parameter sets every two seconds.
void TestEngineUnits::encoderSettings()
{
    QFETCH(int, quality);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QString, preset);
    QFETCH(int, crf);
    QFETCH(int, threads);
    VideoEncoderSettings es = videoEncoderSettings(quality, width, height, fps);
    QCOMPARE(QString(es.preset), preset);
    QCOMPARE(es.crf, crf);
    QCOMPARE(es.keyint, int(fps * 2));
    cpu_set_t cores; // the ones this process may use
    QCOMPARE(sched_getaffinity(0, sizeof cores, &cores), 0);
    QCOMPARE(es.threads, std::min(threads, CPU_COUNT(&cores)));
    X264Encoder enc;
    std::string error;
    QVERIFY2(enc.open(x264Config(es, width, height, int(fps), 1), error), error.c_str());
    QCOMPARE(enc.reorderDelay(), 0);
    QVERIFY(!enc.sps().empty() && !enc.pps().empty());
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 128);
    for (int i = 0; i < es.keyint + 1; ++i) {
        picture[size_t(i) * 7] = uint8_t(i); // not all frames alike
        X264Packet pkt;
        bool got = false;
        QVERIFY(enc.encode(picture.data(), width, picture.data() + width * height, width, i, &pkt, &got));
        if (es.threads == 1)
            QVERIFY2(got, qPrintable(QString("frame %1 held back").arg(i)));
        if (!got)
            continue;
        QCOMPARE(pkt.pts, pkt.dts);
        bool key = pkt.pts % es.keyint == 0;
        QCOMPARE(pkt.key, key);
        // The SPS NAL (type 7) leads every key frame.
        std::string bytes(reinterpret_cast<const char *>(pkt.data), pkt.size);
        QCOMPARE(bytes.find(std::string("\0\0\0\1\x67", 5)) == 0, key);
    }
}

QTEST_GUILESS_MAIN(TestEngineUnits)
#include "tst_engineunits.moc"
