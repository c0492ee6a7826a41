// A recording with sound chosen on a desktop without a sound server: the
// real engine and the main window on a real X display, no PulseAudio. The
// recording starts and goes on without sound, and the window tells so once
// while it runs; with "不录声音" nothing is told. The file's streams are read
// by ffprobe.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "ScnLib.h"
#include "enginetestutil.h"
#include "store/settingsstore.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// The failure boxes the window shows: title and text of each.
QStringList failureBoxes()
{
    QStringList boxes;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (w->objectName() == "recordingFailureBox" && w->isVisible())
            boxes << w->findChild<QLabel *>("label")->text() + "|" + w->findChild<QLabel *>("label_tips")->text();
    return boxes;
}

bool soundServerAnswers()
{
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestNoSoundServerEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void initTestCase() { QVERIFY2(!soundServerAnswers(), "this test wants a desktop without a sound server"); }

    void init()
    {
        QVERIFY(scratch.isValid());
        QFile::remove(appIniPath());
        writeIni("rec", "recFileFormat", ".mp4");
        writeIni("control", "showCountDown", "0");
        writeIni("control", "hideMainWnd", "0");
        // A region with room beside it, where the notice opens while the
        // recording runs.
        storeRegionKeys(QRect(QPoint(40, 40), QPoint(719, 459)));
        writeIni("rec", "recScreenMode", "区域录制");
    }

    void cleanup() { deleteLeftoverWindows(); }

    void recordingWithoutItsSoundIsTold_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("told");
        QTest::newRow("系统&麦克风") << 0 << true;
        QTest::newRow("仅系统") << 1 << true;
        QTest::newRow("仅麦克风") << 2 << true;
        QTest::newRow("不录声音") << 3 << false;
    }

    void recordingWithoutItsSoundIsTold()
    {
        QFETCH(int, type);
        QFETCH(bool, told);
        const QString folder = scratch.filePath(QString("type%1").arg(type));
        writeIni("rec", "recDir", folder);
        auto window = std::make_unique<MainWindow>();
        window->setAudioType(type, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *pages = formChild<QStackedWidget>(window.get(), "stackedWidget_record");
        auto *seconds = formChild<QLabel>(window.get(), "label_second");

        window->on_btn_start_clicked();
        QCOMPARE(pages->currentIndex(), 1);
        // The window asks the engine once a second; three answers have come
        // once the time shows 3 s.
        QVERIFY(QTest::qWaitFor([&] { return !failureBoxes().isEmpty() || seconds->text() == "03"; }, 20000));
        if (told) {
            QTRY_COMPARE_WITH_TIMEOUT(failureBoxes().size(), 1, 5000);
            const QString box = failureBoxes().constFirst();
            QVERIFY2(box.startsWith("录制仍在继续|") && box.contains("没有可用的声音服务") && box.contains("没有声音"),
                     qPrintable(box));
            QVERIFY2(!box.contains("sound server"), qPrintable(box)); // the engine's English stays in its log
            // Told once: later answers add no box.
            QVERIFY(QTest::qWaitFor([&] { return seconds->text() == "04"; }, 20000));
            QCOMPARE(failureBoxes().size(), 1);
        } else {
            QVERIFY2(failureBoxes().isEmpty(), qPrintable(failureBoxes().join('\n')));
        }
        // The recording went on through it.
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(ScnLib_IsRecording());

        window->on_btn_stop_clicked();
        QCOMPARE(pages->currentIndex(), 0);
        // A condition, not a failure: the stop says nothing more.
        QCOMPARE(failureBoxes().size(), told ? 1 : 0);
        const QStringList files = QDir(folder).entryList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const Probe probe = probeFile(folder + "/" + files.constFirst());
        QVERIFY(probe.ok);
        QVERIFY(!probe.hasAudio);
    }
};

QTEST_MAIN(TestNoSoundServerEndToEnd)
#include "tst_nosoundserver_e2e.moc"
