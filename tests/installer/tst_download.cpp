// The package downloader against a real HTTP server on 127.0.0.1: a whole
// package arrives with its progress notices into a private file; a failing
// server gets exactly three attempts about a second apart; empty, cut-short,
// refused and stalled transfers, a file the caller's check refuses and an
// untrusted certificate fail without leaving a file; a second start fetches again; destroying the downloader
// mid-run returns promptly and sends nothing afterwards; the address as fetched.
#include "downloader.h"
#include "fakewebservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

// One event as the callback delivered it. As these tests read it, value is the progress fraction,
// 1.0 on start, 0 on success, or the result code on failure.
struct Recorded
{
    int code;
    double value;
    QString text;
};

// Collects the events the worker thread sends.
class EventLog
{
public:
    DownloadCallback callback()
    {
        // The callback runs on the downloader's worker thread while the test polls from the main
        // thread, so every access to m_events holds the mutex. The lambda captures this, so the
        // log must outlive the downloader.
        return [this](int code, double value, const QString &text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back({code, value, text});
        };
    }
    QVector<Recorded> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so callers iterate without holding it.
        return m_events;
    }
    bool ended() const
    {
        const QVector<Recorded> e = events();
        // A run counts as ended once its latest event is success or failure; an empty log has not
        // ended.
        return !e.isEmpty() && (e.last().code == DL_SUCCEEDED || e.last().code == DL_FAILED);
    }
    int count(int code) const
    {
        int n = 0;
        for (const Recorded &r : events())
            n += r.code == code;
        return n;
    }

private:
    // Mutable, so the const readers can lock it.
    mutable std::mutex m_mutex;
    QVector<Recorded> m_events;
};

QByteArray packageBytes(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 7) & 0xFF);
    return data;
}

// One attempt with no pause, so failure rows end without the three-attempt delays. The stall
// timeout is in seconds; failures() passes 1 so the hanging server fails quickly.
CWinDownloader::Options quick(int stallS = 30)
{
    CWinDownloader::Options o;
    o.attempts = 1;
    o.pauseMs = 0;
    o.stallTimeoutS = stallS;
    return o;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void wholePackageWithProgress();
    void failingServerGetsThreeAttemptsAndAgainOnRestart();
    void failures_data();
    void failures();
    void untrustedCertificateFails();
    void destroyedMidRunReturnsPromptly();
    void fetchUrl_data();
    void fetchUrl();
    void allowedUrl_data();
    void allowedUrl();

private:
    std::unique_ptr<FakeWebService> m_service;
    QTemporaryDir m_dir;
    QString m_source;
    QByteArray m_data;
};

// Runs before each test. A new service means routes and request logs never carry over, while m_dir
// is shared across tests, so each test uses its own target name. Adding 123 bytes to 600 KiB
// leaves a partial last piece.
void TestDownload::init()
{
    m_service = std::make_unique<FakeWebService>();
    QVERIFY(m_service->start());
    m_data = packageBytes(600 * 1024 + 123);
    m_source = m_dir.filePath(QStringLiteral("source.bin"));
    QFile f(m_source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(m_data);
}

void TestDownload::wholePackageWithProgress()
{
    // Pieces of 32 KiB sent 5 ms apart: 600 KiB + 123 bytes makes 19 pieces, enough for the five
    // progress notices checked below.
    m_service->setFileReply(QStringLiteral("/openapi/download"), m_source, 32 * 1024, 5);
    // The blank in the folder name checks that such paths reach the file system as given.
    const QString target = m_dir.filePath(QStringLiteral("A B/0123456789ABCDEF0123456789ABCDEF.run"));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    // An older file of that name is replaced only by a complete download.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EventLog log;
    CWinDownloader downloader(log.callback(),
                              m_service->baseUrl() + QStringLiteral("/openapi/download?ch=10009&app=10002"), target);
    QVERIFY(downloader.Start());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    const QVector<Recorded> events = log.events();
    QCOMPARE(events.first().code, int(DL_STARTED));
    QCOMPARE(events.first().value, 1.0);
    QCOMPARE(events.last().code, int(DL_SUCCEEDED));
    QCOMPARE(events.last().value, 0.0);
    QCOMPARE(events.last().text, QStringLiteral("URLDownloadToFile"));
    // Progress notices in between, rising to the whole.
    QVERIFY2(log.count(DL_PROGRESS) >= 5, qPrintable(QString::number(log.count(DL_PROGRESS))));
    double last = 0;
    // Every event between the first and the last must be progress, rising strictly and never above
    // 1.0, and the final one must be exactly 1.0.
    for (int i = 1; i < events.size() - 1; ++i) {
        QCOMPARE(events[i].code, int(DL_PROGRESS));
        QVERIFY(events[i].value > last && events[i].value <= 1.0);
        last = events[i].value;
    }
    QCOMPARE(last, 1.0);

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_data);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The completed file is executable by its owner only, whereas failures() sees 0600 during the
    // check, so the executable bit comes after the whole file has arrived.
    QCOMPARE(int(st.st_mode & 07777), 0700);
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    const QList<FakeRequest> requests = m_service->requests(QStringLiteral("/openapi/download"));
    QCOMPARE(requests.size(), 1);
    // The query string reaches the server unchanged.
    QCOMPARE(requests.first().query, QStringLiteral("ch=10009&app=10002"));
}

void TestDownload::failingServerGetsThreeAttemptsAndAgainOnRestart()
{
    m_service->setReply(QStringLiteral("/openapi/download"), 500, "broken");
    const QString target = m_dir.filePath(QStringLiteral("failing.run"));
    EventLog log;
    CWinDownloader downloader(log.callback(), m_service->baseUrl() + QStringLiteral("/openapi/download"), target);
    for (int run = 1; run <= 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(downloader.Start());
        QVERIFY(!downloader.Start()); // one run at a time
        QTRY_COMPARE_WITH_TIMEOUT(log.count(DL_FAILED), run, 20000);
        const qint64 took = timer.elapsed();
        // Three attempts, each followed by a one-second pause.
        QVERIFY2(took >= 2900 && took < 8000, qPrintable(QString::number(took)));
        const QList<FakeRequest> requests = m_service->requests(QStringLiteral("/openapi/download"));
        QCOMPARE(requests.size(), 3 * run);
        // This compares gaps within one run only: run 1 checks requests 1−0 and 2−1, and run 2
        // checks 4−3 and 5−4, never the restart gap between 2 and 3.
        for (int i = 3 * run - 2; i < 3 * run; ++i) {
            const double gap = requests[i].time - requests[i - 1].time;
            QVERIFY2(gap > 0.9 && gap < 2.5, qPrintable(QString::number(gap)));
        }
        QCOMPARE(log.count(DL_STARTED), run);
        QCOMPARE(log.events().last().value, 22.0); // libcurl: the server answered with an error status
        // The worker may still be running just after its failure event, so the test polls before
        // the next Start.
        QTRY_VERIFY(!downloader.IsRunning());
    }
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
}

void TestDownload::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("0 bytes") << "empty" << int(CWinDownloader::ResultEmpty);
    // Numeric results are libcurl error codes where the transfer itself failed, and the
    // downloader's own Result constants where it refused the address or the file.
    QTest::newRow("cut short") << "cut" << 18; // CURLE_PARTIAL_FILE
    QTest::newRow("not found") << "404" << 22;
    QTest::newRow("server stops answering") << "hang" << 28; // CURLE_OPERATION_TIMEDOUT
    QTest::newRow("http from a host that is not loopback") << "refused" << int(CWinDownloader::ResultRefusedAddress);
    QTest::newRow("ftp") << "ftp" << int(CWinDownloader::ResultRefusedAddress);
    QTest::newRow("whole file refused by the check") << "check" << int(CWinDownloader::ResultRefusedFile);
}

void TestDownload::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    const QString path = QStringLiteral("/openapi/download");
    QString url = m_service->baseUrl() + path;
    if (kind == QLatin1String("empty"))
        m_service->setReply(path, 200, QByteArray());
    else if (kind == QLatin1String("cut"))
        m_service->setFileReply(path, m_source, 16 * 1024, 0, 100 * 1024);
    else if (kind == QLatin1String("404"))
        m_service->setReply(path, 404, "no");
    else if (kind == QLatin1String("hang"))
        m_service->setRoute(path, QJsonObject{{"hang", true}});
    else if (kind == QLatin1String("refused"))
        url = QStringLiteral("http://corrabec.invalid/openapi/download"); // refused before any lookup
    else if (kind == QLatin1String("check"))
        m_service->setFileReply(path, m_source, 16 * 1024, 0);
    else
        url = QStringLiteral("ftp://127.0.0.1:%1/openapi/download").arg(m_service->port());
    const QString target = m_dir.filePath(QStringLiteral("fail-%1.run").arg(kind));
    EventLog log;
    // A one-second stall timeout lets the hang row end quickly.
    CWinDownloader::Options options = quick(1);
    // The check sees the whole file, not yet executable by anyone.
    QByteArray checked;
    int checkedMode = -1;
    if (kind == QLatin1String("check")) {
        // Records the file's content and mode, then returns false to refuse it. The locals
        // captured by reference are read only after the run has ended.
        options.accept = [&](const QString &file) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                checked = f.readAll();
            struct stat st;
            if (::stat(QFile::encodeName(file).constData(), &st) == 0)
                checkedMode = int(st.st_mode & 07777);
            return false;
        };
    }
    CWinDownloader downloader(log.callback(), url, target, options);
    QVERIFY(downloader.Start());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events().last().code, int(DL_FAILED));
    QCOMPARE(int(log.events().last().value), result);
    // Every failure kind leaves neither the target nor a part file.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    if (kind == QLatin1String("check")) {
        QCOMPARE(checked, m_data);
        // During the check the whole file is readable and writable by its owner only, with no
        // executable bit yet.
        QCOMPARE(checkedMode, 0600);
    }
}

void TestDownload::untrustedCertificateFails()
{
    FakeWebService tls;
    // The TLS service's certificate is not trusted, so the run fails before any body arrives and
    // sends no progress events.
    QVERIFY(tls.startTls());
    tls.setFileReply(QStringLiteral("/openapi/download"), m_source);
    const QString target = m_dir.filePath(QStringLiteral("tls.run"));
    EventLog log;
    CWinDownloader downloader(log.callback(), tls.baseUrl() + QStringLiteral("/openapi/download"), target, quick());
    QVERIFY(downloader.Start());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events().last().code, int(DL_FAILED));
    QCOMPARE(log.count(DL_PROGRESS), 0);
    QVERIFY(!QFile::exists(target));
}

void TestDownload::destroyedMidRunReturnsPromptly()
{
    // A slow transfer: 64 pieces of 8 KiB, 100 ms apart.
    m_service->setFileReply(QStringLiteral("/openapi/download"), m_source, 8 * 1024, 100);
    EventLog log;
    QElapsedTimer timer;
    {
        CWinDownloader downloader(log.callback(), m_service->baseUrl() + QStringLiteral("/openapi/download"),
                                  m_dir.filePath(QStringLiteral("cancelled.run")));
        QVERIFY(downloader.Start());
        QTRY_VERIFY(log.count(DL_PROGRESS) > 2);
        // The downloader is destroyed at the closing brace, so the timer started here measures
        // only its destruction.
        timer.start();
    }
    // Destruction must finish within 2 s, although the rest of a transfer at 100 ms per piece
    // would take several seconds.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    const int seen = log.events().size();
    QTest::qWait(300);
    // Nothing is sent after destruction; a late event would change the count.
    QCOMPARE(log.events().size(), seen);
    QCOMPARE(log.count(DL_SUCCEEDED), 0);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cancelled.run"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cancelled.run.part"))));
}

void TestDownload::fetchUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fetched");
    // File URLs keep blanks and non-ASCII characters. Other URLs, including a capital-F "File:"
    // one, turn blanks into '+' and non-ASCII into percent-encoded UTF-8, for example é becomes
    // %C3%A9 and 中 becomes %E4%B8%AD, while % & ? = are kept.
    QTest::newRow("file URL unchanged") << "file:///tmp/a b/é.run"
                                        << "file:///tmp/a b/é.run";
    QTest::newRow("File: is encoded") << "File:///tmp/a b"
                                      << "File:///tmp/a+b";
    QTest::newRow("blank") << "https://h.example/open api/download"
                           << "https://h.example/open+api/download";
    QTest::newRow("non-ASCII as UTF-8 bytes") << "https://h.example/d?n=é中"
                                              << "https://h.example/d?n=%C3%A9%E4%B8%AD";
    QTest::newRow("% & ? = kept") << "https://h.example/d?ch=10009&app=10002&x=%41"
                                  << "https://h.example/d?ch=10009&app=10002&x=%41";
}

void TestDownload::fetchUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, fetched);
    QCOMPARE(CWinDownloader::FetchUrl(url), fetched);
}

void TestDownload::allowedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    // https is allowed to any host. http is allowed only to loopback: 127.x.x.x, [::1] or
    // localhost. file is allowed only without a host. Every other scheme, and the empty string, is
    // refused.
    QTest::newRow("https") << "https://api.corrabec.example/openapi/download?ch=1" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/openapi/download" << true;
    QTest::newRow("http 127.1.2.3") << "http://127.1.2.3/x" << true;
    QTest::newRow("http [::1]") << "http://[::1]:80/x" << true;
    QTest::newRow("http localhost") << "http://localhost/x" << true;
    QTest::newRow("file") << "file:///tmp/package.run" << true;
    QTest::newRow("http elsewhere") << "http://api.corrabec.example/openapi/download" << false;
    QTest::newRow("http 10.0.0.1") << "http://10.0.0.1/x" << false;
    // This is a host name that merely begins with loopback digits, so it is refused.
    QTest::newRow("http 127.0.0.1.example") << "http://127.0.0.1.example/x" << false;
    QTest::newRow("file on a host") << "file://server/share/p.run" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/p.run" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDownload::allowedUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(CWinDownloader::IsAllowedUrl(url), allowed);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
