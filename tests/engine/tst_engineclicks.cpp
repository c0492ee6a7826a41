// Pointer clicks for the click effects come from XInput2 raw button events, so
// clicks far shorter than a frame, several between two frames, still count.
// Clicks are real X input through xdotool (XTEST) on Xvfb.
#include "../support/xpointer.h"
#include "xcapture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace scnlib;

class TestEngineClicks : public QObject {
    Q_OBJECT
private slots:
    void pressesBetweenTwoGrabsAllCount();
    void recordingCountsEveryClick();
};

void TestEngineClicks::pressesBetweenTwoGrabsAllCount()
{
    X11Screen screen;
    std::string error;
    QVERIFY2(screen.connect(error), error.c_str());
    QVERIFY2(screen.startCapture({0, 0, 64, 64}, error), error.c_str());
    PointerState p;
    QVERIFY2(screen.grab(true, true, p, error), error.c_str());
    QVERIFY(p.pressCounts);
    QCOMPARE(p.leftPresses + p.rightPresses, 0);

    // Three left clicks and a right click, each press released at once,
    // all between two grabs: polling the button state would see none.
    QVERIFY(XPointer::moveTo({30, 30}));
    QVERIFY(XPointer::xdotool({"click", "--repeat", "3", "--delay", "5", "1"}));
    QVERIFY(XPointer::xdotool({"click", "3"}));
    QThread::msleep(100);
    QVERIFY2(screen.grab(true, true, p, error), error.c_str());
    QCOMPARE(p.leftPresses, 3);
    QCOMPARE(p.rightPresses, 1);
    QVERIFY(!p.left && !p.right); // all released again

    // Counted once: the next grab starts from zero.
    QVERIFY2(screen.grab(true, true, p, error), error.c_str());
    QCOMPARE(p.leftPresses + p.rightPresses, 0);

    // A button held across grabs is one press.
    QVERIFY(XPointer::press(1));
    QThread::msleep(50);
    QVERIFY2(screen.grab(true, true, p, error), error.c_str());
    QCOMPARE(p.leftPresses, 1);
    QVERIFY(p.left);
    QVERIFY2(screen.grab(true, true, p, error), error.c_str());
    QCOMPARE(p.leftPresses, 0);
    QVERIFY(XPointer::release(1));
}

void TestEngineClicks::recordingCountsEveryClick()
{
    QTemporaryDir dir;
    QString log = dir.filePath("log.txt");
    QProcess rec;
    rec.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record",
              {"--out", dir.filePath("clicks.mp4"), "--region", "0,0,319,239", "--fps", "24", "--seconds", "3",
               "--effects", "rings,sound", "--log", log});
    QVERIFY(rec.waitForStarted());
    QThread::msleep(1200);
    QVERIFY(XPointer::moveTo({100, 100}));
    QVERIFY(XPointer::xdotool({"click", "--repeat", "4", "--delay", "1", "1"}));
    QVERIFY(XPointer::xdotool({"click", "--repeat", "2", "--delay", "1", "3"}));
    QVERIFY(rec.waitForFinished(60000));
    QCOMPARE(rec.exitCode(), 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QRegularExpressionMatch m =
        QRegularExpression("recording finished: .* (\\d+) pointer clicks").match(QString::fromUtf8(f.readAll()));
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1).toInt(), 6);
}

QTEST_GUILESS_MAIN(TestEngineClicks)
#include "tst_engineclicks.moc"
