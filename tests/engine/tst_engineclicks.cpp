// Pointer clicks for the click effects come from XInput2 raw button events, so
// clicks far shorter than a frame, several between two frames, still count.
// Clicks are real X input through xdotool (XTEST) on Xvfb.
#include "capture/xcapture.h"
#include "xpointer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <tuple>

using namespace scnlib;

class TestEngineClicks : public QObject
{
    Q_OBJECT
private slots:
    void pressesBetweenTwoGrabsAllCount();
    void recordingCountsEveryClick();
    void clicksWhilePausedDoNotCount();

private:
    // Runs the driver, clicking (button, count) at the given seconds after its
    // start; returns the clicks the engine logged, -1 on failure.
    int recordWithClicks(const QStringList &args, const QList<std::tuple<int, int, int>> &clicksAtMs);
    QTemporaryDir dir;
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

int TestEngineClicks::recordWithClicks(const QStringList &args, const QList<std::tuple<int, int, int>> &clicksAtMs)
{
    QString log = dir.filePath("log.txt");
    QFile::remove(log);
    QFile::remove(dir.filePath("clicks.mp4"));
    QProcess rec;
    QElapsedTimer clock;
    rec.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record",
              QStringList{"--out", dir.filePath("clicks.mp4"), "--region", "0,0,319,239", "--fps", "24", "--effects",
                          "rings,sound", "--log", log}
                  + args);
    if (!rec.waitForStarted())
        return -1;
    clock.start();
    XPointer::moveTo({100, 100});
    for (const auto &[atMs, button, count] : clicksAtMs) {
        QThread::msleep(std::max<qint64>(0, atMs - clock.elapsed()));
        XPointer::xdotool({"click", "--repeat", QString::number(count), "--delay", "1", QString::number(button)});
    }
    if (!rec.waitForFinished(60000) || rec.exitCode() != 0)
        return -1;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QRegularExpressionMatch m =
        QRegularExpression("recording finished: .* (\\d+) pointer clicks").match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void TestEngineClicks::recordingCountsEveryClick()
{
    QCOMPARE(recordWithClicks({"--seconds", "3"}, {{1200, 1, 4}, {1200, 3, 2}}), 6);
}

void TestEngineClicks::clicksWhilePausedDoNotCount()
{
    // Paused from about 1 s to 3 s after the start; clicks at 2 s and 4 s.
    QCOMPARE(recordWithClicks({"--seconds", "4", "--pause-at", "1", "--pause-for", "2"}, {{2000, 1, 2}, {4000, 1, 3}}),
             3);
}

QTEST_GUILESS_MAIN(TestEngineClicks)
#include "tst_engineclicks.moc"
