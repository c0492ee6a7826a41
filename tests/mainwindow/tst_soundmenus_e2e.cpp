// The sound menu and the level meter with the real engine on a real X display
// and a PulseAudio null sink (its monitor is the default input too): a tone
// played into the sink moves the main window's meter while no recording
// runs, and recordings made after "仅麦克风" and "不录声音" hold an audio
// stream or none, as ffprobe reads them.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLib.h"
#include "recording/recfloatwnd.h"
#include "store/settingsstore.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// A loud 440 Hz tone into the default sink until stopped: pacat plays a raw
// file made once by ffmpeg, so killing pacat ends the sound at once.
struct Tone
{
    QProcess player;
    bool start(const QString &folder)
    {
        const QString raw = folder + "/tone.raw";
        if (!QFile::exists(raw)
            && QProcess::execute("ffmpeg",
                                 {"-v", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=30,volume=6", "-ac", "2", "-f",
                                  "s16le", raw})
                != 0)
            return false;
        player.start("pacat", {"--playback", "--format=s16le", "--rate=48000", "--channels=2", raw});
        return player.waitForStarted();
    }
    ~Tone()
    {
        player.kill();
        player.waitForFinished();
    }
};

QStringList streamTypes(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000))
        return {"ffprobe timed out"};
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSoundMenusEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void init()
    {
        QVERIFY(scratch.isValid());
        QFile::remove(appIniPath());
        writeIni("rec", "recDir", scratch.filePath("save"));
    }

    void cleanup() { deleteLeftoverWindows(); }

    void meterFollowsATone_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("0 system and microphone (the microphone's level)") << 0;
        QTest::newRow("1 system only") << 1;
    }

    void meterFollowsATone()
    {
        QFETCH(int, type);
        auto window = std::make_unique<MainWindow>();
        window->setAudioType(type, true);
        auto *slider = formChild<QSlider>(window.get(), "verticalSlider");
        auto *barSlider = topLevel<recFloatWnd>()->volumeSlider();
        QTest::qWait(600);
        QCOMPARE(slider->value(), 0); // silence

        {
            Tone tone;
            QVERIFY(tone.start(scratch.path()));
            QTRY_VERIFY_WITH_TIMEOUT(slider->value() > 0, 5000);
            QVERIFY(barSlider->value() > 0);
            QCOMPARE(ScnLib_IsRecording(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 0, 5000);

        // "不录声音": the meter stays at 0 while the tone plays.
        window->setAudioType(3, true);
        Tone tone;
        QVERIFY(tone.start(scratch.path()));
        QTest::qWait(1500);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(barSlider->value(), 0);
    }

    void recordingsHoldTheChosenSound_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("streams");
        QTest::newRow("仅麦克风") << 2 << QStringList{"video", "audio"};
        QTest::newRow("不录声音") << 3 << QStringList{"video"};
    }

    void recordingsHoldTheChosenSound()
    {
        QFETCH(int, type);
        QFETCH(QStringList, streams);
        auto window = std::make_unique<MainWindow>();
        window->setAudioType(type, true);
        Tone tone;
        QVERIFY(tone.start(scratch.path()));
        const QString path = scratch.filePath(QString("type%1.mp4").arg(type));
        ScnLib_SetCaptureRegion(0, 0, 639, 479);
        ScnLib_SetVideoPathW(path.toStdWString().c_str());
        QVERIFY(ScnLib_StartRecording());
        QTest::qWait(2000);
        ScnLib_StopRecording();
        QVERIFY(QFile::exists(path));
        QStringList found = streamTypes(path);
        QCOMPARE(found, streams);
    }
};

QTEST_MAIN(TestSoundMenusEndToEnd)
#include "tst_soundmenus_e2e.moc"
