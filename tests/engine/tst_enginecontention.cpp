// The engine on a core it shares with two busy loops (started here, on the
// core the driver is pinned to): late frame slots are left out rather than
// coded as repeats, so the file holds fresh pictures of the moving screen,
// and the stop drops the backlog instead of coding it, in every container.
#include "enginetestutil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// The highest core this process may use.
int lastCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &set))
            return c;
    return 0;
}

// Threads spinning on one core for as long as the object lives.
class BusyLoops
{
public:
    BusyLoops(int core, int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, core] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                volatile unsigned long spin = 0;
                while (!done.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        done = true;
        for (auto &t : threads)
            t.join();
    }

private:
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
};

struct VideoPackets
{
    int fresh = 0;          // larger than 2 kB: the moving blocks changed
    int repeats = 0;        // under 1 kB: a picture coded again (all skipped blocks)
    double longestWait = 0; // seconds between two fresh pictures, or from the start to the first
    QStringList small;      // "time:size" of each packet of 2 kB or less
};

// On the moving-blocks screen every new picture codes to more than 2 kB at
// 1920x1080, a repeated one to under 200 bytes. Between the two: a picture
// the starved scene had only partly redrawn when it was captured (1.6 kB
// seen on a loaded machine), new but not a whole step of the blocks.
VideoPackets readPackets(const QString &path)
{
    VideoPackets v;
    QProcess ff;
    ff.start("ffprobe",
             {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,dts_time,size", "-of",
              "csv=p=0", path});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return v;
    std::vector<double> freshTimes;
    for (const QByteArray &line : ff.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 3)
            continue;
        // AVI packets carry no presentation time, only their place.
        const double t = f[0] == "N/A" ? f[1].toDouble() : f[0].toDouble();
        if (f[2].toInt() > 2000) {
            ++v.fresh;
            freshTimes.push_back(t);
        } else {
            v.repeats += f[2].toInt() < 1000;
            v.small << QString("%1:%2").arg(t).arg(f[2].toInt());
        }
    }
    std::sort(freshTimes.begin(), freshTimes.end());
    double before = 0;
    for (double t : freshTimes) {
        v.longestWait = std::max(v.longestWait, t - before);
        before = t;
    }
    return v;
}

} // namespace

class TestEngineContention : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sharedCore_data();
    void sharedCore();

private:
    QTemporaryDir dir;
    QProcess scene;
};

void TestEngineContention::initTestCase()
{
    scene.start(QCoreApplication::applicationDirPath() + "/xanimate", {"--fps", "30"});
    QVERIFY(scene.waitForStarted());
}

void TestEngineContention::cleanupTestCase()
{
    scene.kill();
    scene.waitForFinished();
}

void TestEngineContention::sharedCore_data()
{
    QTest::addColumn<QString>("ext");
    QTest::newRow("mp4") << "mp4";
    QTest::newRow("avi") << "avi";
    QTest::newRow("flv") << "flv";
}

void TestEngineContention::sharedCore()
{
    QFETCH(QString, ext);
    const double seconds = 4;
    const QString out = dir.filePath("contention." + ext);
    const QString log = dir.filePath("log-" + ext + ".txt");
    const int core = lastCore();
    QProcess rec;
    {
        BusyLoops loops(core, 2);
        rec.start("taskset",
                  {"-c", QString::number(core), qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/scnlib-record",
                   "--out", out, "--fps", "30", "--seconds", QString::number(seconds), "--log", log});
        QVERIFY(rec.waitForStarted());
        // However far the encoder is behind, the driver ends soon after its
        // stop: a backlog of late slots coded as repeats took many seconds.
        QVERIFY(rec.waitForFinished(120000));
    }
    QCOMPARE(rec.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(rec.readAllStandardError());
    const QRegularExpressionMatch stop = QRegularExpression("stop took (\\d+) ms").match(err);
    const int stopMs = stop.hasMatch() ? stop.captured(1).toInt() : -1;

    Probe p = probeFile(out);
    QVERIFY(p.ok);
    QVERIFY2(qAbs(p.duration - seconds) <= 0.25, qPrintable(QString::number(p.duration)));
    const VideoPackets v = readPackets(out);
    const QString figures = QString("%1 fresh, %2 repeated (small packets: %5), longest wait %3 s, stop %4 ms")
                                .arg(v.fresh)
                                .arg(v.repeats)
                                .arg(v.longestWait)
                                .arg(stopMs)
                                .arg(v.small.join(' '));
    qInfo("%s: %s", qPrintable(ext), qPrintable(figures));
    // Nothing but the last picture, once more at the stop, is coded twice.
    QVERIFY2(v.repeats <= 1, qPrintable(figures));
    // Fresh pictures keep coming: at least one a second on average, even on a
    // third of a core of a two-core machine with the X server beside it
    // (about two a second at the least seen there, tens on a larger one).
    QVERIFY2(v.fresh >= int(seconds), qPrintable(figures));
    // The stop codes at most the pictures already queued and the last one.
    QVERIFY2(stopMs >= 0 && stopMs <= 1000, qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestEngineContention)
#include "tst_enginecontention.moc"
