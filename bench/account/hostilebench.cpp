// What a hostile web service costs the recorder: every account request run
// in this process as the recorder runs it (the configuration, the user
// information and the recording report on the GUI thread, a start-up report
// on a worker thread with main's 3 s deadline, and the QR dialog's
// description, picture and login poll) against one hostile answer of the
// fake service. Prints per step how long its requests took, how much the
// resident memory rose over what it was after a warm-up against a healthy
// service (sampled every 5 ms on a thread of its own), and the longest time
// the GUI thread handled no event (the longest gap of a 5 ms timer, which
// also ticks inside the requests' nested waits).
//
//   hostilebench MODE [LIMIT_S]
//
// MODE: status_line, header_line, header_lines (a status line, a header line
// or header lines without end), byte_a_second (every reply one byte a
// second), body_byte_a_second (the headers at once, then the body one byte a
// second), icon_picture (the QR picture an icon file whose 16x16 entry holds
// a 20000 px PNG). A step that has not ended after LIMIT_S seconds (120) is
// reported as such and ends the program (status 3). Run it on an X display
// (hostile.sh runs each mode under tests/support/isolated-run.sh --xvfb).
#include "account/commonnetrequest.h"
#include "account/helpurlrequest.h"
#include "account/startnetrequestformain.h"
#include "account/usernetrequest.h"
#include "account/wechatlogindialog.h"
#include "fakewebservice.h"
#include "pictures.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono;

qint64 rssKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 nowMs()
{
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The highest resident memory and the longest GUI-thread gap of one step.
class Monitor
{
public:
    Monitor()
        : sampler([this] {
            while (!stopping) {
                const qint64 rss = rssKiB();
                qint64 peak = peakRss.load();
                while (rss > peak && !peakRss.compare_exchange_weak(peak, rss)) {
                }
                std::this_thread::sleep_for(milliseconds(5));
            }
        })
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = nowMs();
            maxGap = qMax(maxGap.load(), now - lastTick.load());
            lastTick = now;
        });
        tick.start(5);
    }
    ~Monitor()
    {
        stopping = true;
        sampler.join();
    }

    void reset()
    {
        lastTick = nowMs();
        maxGap = 0;
        peakRss = rssKiB();
    }
    // Taken from any thread; a gap still open counts.
    qint64 longestGapMs() const { return qMax(maxGap.load(), nowMs() - lastTick.load()); }
    qint64 peakRssKiB() const { return peakRss; }

private:
    QTimer tick;
    std::atomic<qint64> lastTick{0};
    std::atomic<qint64> maxGap{0};
    std::atomic<qint64> peakRss{0};
    std::atomic<bool> stopping{false};
    std::thread sampler;
};

QJsonObject answer(const QJsonValue &body)
{
    return QJsonObject{{"status", 200}, {"body", body}};
}

class Bench
{
public:
    Bench(const QString &mode, int limitS)
        : mode(mode)
        , limitS(limitS)
    { }

    int run()
    {
        if (!service.start())
            return 1;
        service.applyToThisProcess();
        QFile::remove(appIniPath());
        if (mode == "icon_picture")
            hostile = QJsonObject{
                {"status", 200},
                {"body_base64", QString::fromLatin1(pictures::iconHolding(pictures::blackPng(20000)).toBase64())},
                {"content_type", "image/png"}};
        else if (mode == "byte_a_second")
            hostile = QJsonObject{{"byte_delay_ms", 1000}, {"body", QJsonObject{{"code", 0}}}};
        else if (mode == "body_byte_a_second")
            hostile = QJsonObject{{"byte_delay_ms", 1000},
                                  {"head_first", true},
                                  {"body", QJsonObject{{"code", 0}, {"pad", QString(200, 'x')}}}};
        else if (mode == "status_line" || mode == "header_line" || mode == "header_lines")
            hostile = QJsonObject{{"hostile", mode}};
        else
            return 2;

        // Warm-up: every request and the dialog against a healthy service,
        // so what follows counts no library's first use.
        serveHealthy();
        requests(false);
        dialogStep("warm-up", QString(), false);
        baseline = rssKiB();
        std::printf("%s: resident after the warm-up %.1f MB\n", qPrintable(mode), baseline / 1024.0);

        if (mode != "icon_picture")
            requests(true);
        if (mode != "icon_picture")
            dialogStep("QR description", "/v1/user/getVxLoginQrcode", true);
        dialogStep("QR picture", "/qr/code.png", true);
        if (mode != "icon_picture")
            dialogStep("login poll", "/v1/user/checkScene", true);
        return 0;
    }

private:
    void serveHealthy()
    {
        for (const char *path : {"/v1/config", "/v1/user/info", "/v1/report/start", "/v1/report/recording"})
            service.setRoute(path, answer(QJsonObject{{"code", 0}, {"qqUrl", "https://help.example/"}}));
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 500}, {"url", service.baseUrl() + "/qr/code.png"}}));
        service.setBinaryReply("/qr/code.png", 200, pictures::encoded(QSize(200, 200), "PNG"), "image/png");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
    }

    // Waits, handling events, until done() holds; the step is reported and
    // the program ended when it has not after the limit.
    void waitFor(const char *step, const std::function<bool()> &done)
    {
        std::atomic<bool> ended{false};
        std::thread watchdog([&] {
            const auto limit = steady_clock::now() + seconds(limitS);
            while (!ended && steady_clock::now() < limit)
                std::this_thread::sleep_for(milliseconds(50));
            if (!ended) {
                report(step, -1);
                std::fflush(stdout);
                _exit(3);
            }
        });
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        check.start(10);
        loop.exec();
        ended = true;
        watchdog.join();
    }

    void report(const char *step, qint64 tookMs)
    {
        if (baseline <= 0)
            return;
        const QString took = tookMs < 0 ? QString("did not end in %1 s").arg(limitS)
                                        : QString("ended in %1 s").arg(tookMs / 1000.0, 0, 'f', 1);
        std::printf("%-19s %-42s %-20s resident +%6.1f MB at most, longest GUI stall %6lld ms\n", qPrintable(mode),
                    step, qPrintable(took), (monitor.peakRssKiB() - baseline) / 1024.0,
                    static_cast<long long>(monitor.longestGapMs()));
    }

    // The configuration, the user information, the recording report and a
    // start-up report, all at once as at a start.
    void requests(bool hostileService)
    {
        if (hostileService) {
            for (const char *path : {"/v1/config", "/v1/user/info", "/v1/report/start", "/v1/report/recording"})
                service.setRoute(path, hostile);
        }
        monitor.reset();
        QElapsedTimer clock;
        clock.start();
        bool config = false, user = false, recording = false;
        HelpUrlRequest help;
        help.SetParams(service.baseUrl() + "/v1/config", "10002", "default");
        QObject::connect(&help, &HelpUrlRequest::ConfigFinishedSignal, [&] { config = true; });
        UserNetRequest info;
        info.SetParams(service.baseUrl() + "/v1/user/info", "10002", "default");
        QObject::connect(&info, &UserNetRequest::GetUserInfoResultSignal, [&] { user = true; });
        CommonNetRequest report;
        QTimer::singleShot(0, [&] {
            report.GetRequest(QUrl(service.baseUrl() + "/v1/report/recording?duration=5"), "10002", "default", "d", "");
            recording = true;
        });
        std::unique_ptr<QThread> startReport(QThread::create([this] {
            StartNetRequestForMain r;
            r.SetParams(service.baseUrl() + "/v1/report/start", "10002", "default");
            r.StartRequest(0, QDeadlineTimer(3000));
        }));
        startReport->start();
        help.start();
        info.start();
        const char *step = "configuration, user information, reports";
        waitFor(step, [&] { return config && user && recording && startReport->isFinished(); });
        if (hostileService)
            this->report(step, clock.elapsed());
    }

    // The QR dialog with the step at path hostile (none: a healthy run that
    // ends when the code shows).
    void dialogStep(const char *step, const QString &path, bool hostileService)
    {
        serveHealthy();
        if (hostileService)
            service.setRoute(path, hostile);
        const int closedBefore = path.isEmpty() ? 0 : service.closedConnections(path).size();
        const int pollsBefore = service.requests("/v1/user/checkScene").size();
        monitor.reset();
        QElapsedTimer clock;
        clock.start();
        auto *dialog = new WechatLoginDialog;
        dialog->show();
        QWidget *failed = dialog->findChild<QWidget *>("widget_failed");
        QWidget *loading = dialog->findChild<QWidget *>("widget_login");
        waitFor(step, [&] {
            if (!hostileService || path == "/v1/user/checkScene") {
                // The code shows; a hostile poll has then ended once its
                // connection closed or the next poll went out.
                if (loading->isVisible())
                    return false;
                return !hostileService || service.closedConnections(path).size() > closedBefore
                    || service.requests(path).size() > pollsBefore + 1;
            }
            return failed->isVisible();
        });
        const qint64 took = clock.elapsed();
        // The dialog ends as the recorder ends it (its modal run rejected).
        dialog->reject();
        delete dialog;
        if (hostileService)
            report(step, took);
    }

    QString mode;
    int limitS;
    FakeWebService service;
    QJsonObject hostile;
    Monitor monitor;
    qint64 baseline = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostilebench MODE [LIMIT_S]\n");
        return 2;
    }
    Bench bench(QString::fromLatin1(argv[1]), argc > 2 ? std::max(10, std::atoi(argv[2])) : 120);
    const int status = bench.run();
    std::fflush(stdout);
    // Requests a hostile service still holds (before the change) are not
    // waited for.
    _exit(status);
}
