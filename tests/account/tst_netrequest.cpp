// Requests of the recorder against a real HTTP server on 127.0.0.1.

#include "account/commonnetrequest.h"
#include "account/helpurlrequest.h"
#include "account/netcommon.h"
#include "account/qhttpnetrequest.h"
#include "account/startnetrequest.h"
#include "account/startnetrequestformain.h"
#include "account/usernetrequest.h"
#include "account/webservice.h"
#include "fakewebservice.h"
#include "store/settingsstore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest>
#include <functional>

// Registering std::function<void()> as a metatype lets samplePostGoesToTheConfiguredPlace_data put
// a callable in a QTest data column, because QFETCH needs a metatype for every column type.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// captureMessage fills this while it is the installed handler. tokenNeverReachesTheDebugOutput
// clears it before its requests and then checks every entry for the token.
QStringList capturedMessages;
// The message type and context are ignored and only the text is kept, so the later check covers
// every category and level that reaches the handler.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedMessages.append(text);
}

// These are the expected ownHeaderNames lists, and QCOMPARE on a QList also checks their order.
// Reports carry no Authorization; recording requests add it between device_id and version.
const QList<QByteArray> kReportHeaders = {"Content-Type", "app_id", "channel", "device_id", "version"};
const QList<QByteArray> kRecordingHeaders = {"Content-Type", "app_id",        "channel",
                                             "device_id",    "Authorization", "version"};

} // namespace

// Each request class is driven against one FakeWebService, and the tests inspect what the service
// recorded through requests(). Many tests take the request count first and compare it afterwards,
// to pick out the single request they caused.
class TestNetRequest : public QObject
{
    Q_OBJECT

private:
    // This field is shared by all tests. Tests that change a route later tests rely on put the
    // plain success route back before they end.
    FakeWebService m_service;
    // This is the environment's CORRABEC_HTTP_BASE, read before init first runs.
    // defaultBaseNeverLeavesTheMachine puts it back to test the runner's default.
    QByteArray m_defaultBase;

    // This sends one start-up report and returns the outcome directly. Callers inspect the
    // service's log right after it returns, so StartRequest must have finished the exchange by
    // then. With type 1, the request carries only Content-Type.
    bool report(const QString &path, const QString &channel = "default", int type = 0)
    {
        StartNetRequestForMain request;
        request.SetParams(webServiceHttpBase() + path, "10002", channel);
        request.StartRequest(type);
        return request.LastSucceeded();
    }

private slots:
    // The base is read before the fake service is started or applied, so it is the runner's own
    // value.
    void initTestCase()
    {
        m_defaultBase = qgetenv("CORRABEC_HTTP_BASE");
        QVERIFY(m_service.start());
    }

    // This runs before every test. It points the process at the fake service, drops a timeout
    // override an earlier test may have set, and deletes the app ini, so no token, uuid or channel
    // carries over.
    void init()
    {
        m_service.applyToThisProcess();
        qunsetenv("CORRABEC_TRANSFER_TIMEOUT_MS");
        QFile::remove(appIniPath());
    }

    // With the runner's base, which is a loopback address on a closed port, the report must fail,
    // and it must fail within 10 s rather than wait out a long timeout.
    void defaultBaseNeverLeavesTheMachine()
    {
        // The test runner's default: a closed local port.
        qputenv("CORRABEC_HTTP_BASE", m_defaultBase);
        QVERIFY(webServiceHttpBase().startsWith("http://127.0.0.1:"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!report("/v1/report/start"));
        QVERIFY(timer.elapsed() < 10000);
    }

    void reportCarriesItsHeaders()
    {
        writeIni("user", "token", "secret-token");
        // The count is taken before the report, so the comparison below proves exactly one request
        // went out.
        const int before = m_service.requests().size();
        QVERIFY(report("/v1/report/activateV2", "merquon"));
        const QList<FakeRequest> all = m_service.requests();
        QCOMPARE(all.size(), before + 1);
        const FakeRequest r = all.last();
        QCOMPARE(r.method, QString("GET"));
        QCOMPARE(r.path, QString("/v1/report/activateV2"));
        QCOMPARE(r.ownHeaderNames(), kReportHeaders); // no Authorization, even while logged in
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
        QCOMPARE(r.header("app_id"), QByteArray("10002"));
        QCOMPARE(r.header("channel"), QByteArray("merquon"));
        QCOMPARE(r.header("version"), QByteArray("12.5.0.0"));
        // The first request that needs a device id makes it.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString(r.header("device_id"))).hasMatch());
        QCOMPARE(QString(r.header("device_id")), readIni("user/uuid"));
    }

    void plainRequestCarriesContentTypeOnly()
    {
        QVERIFY(report("/v1/report/start", "default", 1));
        const FakeRequest r = m_service.requests().last();
        QCOMPARE(r.ownHeaderNames(), QList<QByteArray>{"Content-Type"});
    }

    // Success needs status 200 and a JSON object whose "code" is a number equal to zero. So 0.0
    // and -0 pass, while 0.5, 1e300, 2^32, -2^31 and 1 fail, as do a string "0", a missing code,
    // an array, a bare number, HTML, 204 with no body and 500 even with code 0.
    void successTest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("code 0") << 200 << QByteArray("{\"code\":0,\"msg\":\"ok\"}") << true;
        QTest::newRow("code 0.0") << 200 << QByteArray("{\"code\":0.0}") << true;
        QTest::newRow("code -0") << 200 << QByteArray("{\"code\":-0}") << true;
        QTest::newRow("code 0.5") << 200 << QByteArray("{\"code\":0.5}") << false;
        QTest::newRow("code 1e300") << 200 << QByteArray("{\"code\":1e300}") << false;
        QTest::newRow("code 2^32") << 200 << QByteArray("{\"code\":4294967296}") << false;
        QTest::newRow("code -2^31") << 200 << QByteArray("{\"code\":-2147483648}") << false;
        QTest::newRow("code 1") << 200 << QByteArray("{\"code\":1}") << false;
        QTest::newRow("code as text") << 200 << QByteArray("{\"code\":\"0\"}") << false;
        QTest::newRow("no code") << 200 << QByteArray("{\"data\":1}") << false;
        QTest::newRow("empty object") << 200 << QByteArray("{}") << false;
        QTest::newRow("array") << 200 << QByteArray("[{\"code\":0}]") << false;
        QTest::newRow("number") << 200 << QByteArray("0") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false;
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("500 with object") << 500 << QByteArray("{\"code\":0}") << false;
    }
    void successTest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        m_service.setReply("/v1/report/start", status, body);
        QCOMPARE(report("/v1/report/start"), succeeds);
        // The default route is restored so tests after this row see a plain success again.
        m_service.setRoute("/v1/report/start", QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
    }

    void redirectFails()
    {
        // The 302 body would pass the code check, and its Location points at a route that
        // succeeds. Only the single recorded request shows the redirect was not followed.
        m_service.setRoute("/moved",
                           QJsonObject{{"status", 302},
                                       {"body", "{\"code\":0}"},
                                       {"headers", QJsonObject{{"Location", "/v1/report/start"}}}});
        const int before = m_service.requests().size();
        QVERIFY(!report("/moved"));
        QCOMPARE(m_service.requests().size(), before + 1); // not followed
    }

    void silentServiceTimesOut()
    {
        // The transfer timeout comes from the environment at request time. A route that never
        // answers must then fail close to 700 ms, and the 8000 ms bound leaves slack for a slow
        // machine.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "700");
        m_service.setRoute("/v1/report/hang", QJsonObject{{"hang", true}});
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!report("/v1/report/hang"));
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    }

    // The headers count against their own cap, 64 KiB in all: a reply with
    // many header lines within it counts, one past it fails.
    void headersAreReadUpToTheirCap_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("succeeds");
        // Each line is 10 bytes of name, ": ", 10 bytes of value and CRLF, 24 bytes in all. So
        // 2000 lines come to 48000 bytes, under 65536, and 4000 lines come to 96000, over it.
        QTest::newRow("2000 lines, 48 KB") << 2000 << true; // "X-Pad-NNNN: vvvvvvvvvv", 24 bytes a line
        QTest::newRow("4000 lines, 96 KB") << 4000 << false;
    }
    void headersAreReadUpToTheirCap()
    {
        QFETCH(int, lines);
        QFETCH(bool, succeeds);
        QJsonObject headers;
        // Names are zero-padded to four digits, so every line has the same length, up to
        // X-Pad-3999.
        for (int i = 0; i < lines; ++i)
            headers.insert(QString("X-Pad-%1").arg(i, 4, 10, QChar('0')), QString(10, 'v'));
        m_service.setRoute("/v1/report/start",
                           QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}, {"headers", headers}});
        QCOMPARE(report("/v1/report/start"), succeeds);
        m_service.setRoute("/v1/report/start", QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
    }

    void receiverGoesInsideANestedWait()
    {
        // The outer request's reply is handled (and freed) inside a nested
        // request's wait, and then both receivers are destroyed there, as the
        // main window's end inside the report's wait ends the configuration
        // request waiting under it. Neither wait may touch a freed reply.
        m_service.setRoute("/v1/report/slow",
                           QJsonObject{{"status", 200}, {"body", "{\"code\":0}"}, {"delay_ms", 300}});
        m_service.setRoute("/v1/report/hang", QJsonObject{{"hang", true}});
        // The receivers live on the heap so the poll timer can delete them while both waits are
        // still running.
        auto *outerReceiver = new QObject;
        auto *innerReceiver = new QObject;
        bool outerHandled = false;
        bool innerLived = true;
        QTimer poll;
        // The poll timer fires inside the innermost event loop. Once the outer reply has been
        // handled, it deletes both receivers there, while both waits are still on the stack.
        connect(&poll, &QTimer::timeout, [&] {
            if (outerHandled && outerReceiver) {
                delete outerReceiver;
                outerReceiver = nullptr;
                delete innerReceiver;
                innerReceiver = nullptr;
            }
        });
        // A zero-delay shot runs only once the outer sendAndWait spins its loop, so the inner
        // request's wait nests inside the outer one. The inner route hangs, so only the receiver's
        // deletion can end that wait.
        QTimer::singleShot(0, [&] {
            poll.start(10);
            innerLived = NetCommon::sendAndWait(NetCommon::jsonRequest(QUrl(webServiceHttpBase() + "/v1/report/hang")),
                                                innerReceiver, [](QNetworkReply *reply) { reply->deleteLater(); });
        });
        const bool outerLived =
            NetCommon::sendAndWait(NetCommon::jsonRequest(QUrl(webServiceHttpBase() + "/v1/report/slow")),
                                   outerReceiver, [&](QNetworkReply *reply) {
                                       outerHandled = true;
                                       reply->deleteLater();
                                   });
        poll.stop();
        QVERIFY(outerHandled);
        // Both calls must report false, because each receiver was destroyed while its call was
        // still waiting.
        QVERIFY(!innerLived);
        QVERIFY(!outerLived); // its receiver is gone: the caller touches nothing of it
        QVERIFY(!outerReceiver);
    }

    void headerLinesCannotBeInjected()
    {
        // CR and LF in stored values and in the channel are dropped rather than starting new
        // header lines, so "ch\r\nX-Channel: 3" arrives as one channel value, "chX-Channel: 3".
        writeIni("user", "uuid", "id\r\nX-Device: 1");
        writeIni("user", "token", "tok\nX-Token: 2");
        QVERIFY(report("/v1/report/start", "ch\r\nX-Channel: 3"));
        FakeRequest r = m_service.requests().last();
        QCOMPARE(r.header("channel"), QByteArray("chX-Channel: 3"));
        QCOMPARE(r.header("device_id"), QByteArray("idX-Device: 1"));
        QVERIFY(!r.hasHeader("X-Channel") && !r.hasHeader("X-Device"));

        CommonNetRequest recording;
        // CommonNetRequest's start() returns before the request is sent, so the test polls the
        // service's log until the request lands.
        recording.SetParams(webServiceHttpBase() + "/v1/report/recording?duration=1", "10002", "c", QString());
        const int before = m_service.requests().size();
        recording.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), before + 1, 10000);
        r = m_service.requests().last();
        QCOMPARE(r.header("Authorization"), QByteArray("tokX-Token: 2"));
        QVERIFY(!r.hasHeader("X-Token"));
    }

    void recordingReport()
    {
        const int before = m_service.requests().size();
        CommonNetRequest recording;
        // With post mode off, the duration travels in the query string of a GET, as the checks on
        // path and query below show.
        recording.SetPostMode(false);
        recording.SetParams(webServiceHttpBase() + "/v1/report/recording?duration=3723", "10002", installChannel(),
                            QString());
        recording.start();
        // Taken when the request goes out, not when it was started.
        writeIni("user", "token", "late-token");
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), before + 1, 10000);
        QTRY_VERIFY(recording.LastSucceeded());
        FakeRequest r = m_service.requests().last();
        QCOMPARE(r.path, QString("/v1/report/recording"));
        QCOMPARE(r.query, QString("duration=3723"));
        QCOMPARE(r.ownHeaderNames(), kRecordingHeaders);
        QCOMPARE(r.header("Authorization"), QByteArray("late-token"));
        QCOMPARE(r.header("channel"), QByteArray("default"));

        // Logged out: the header is there, empty.
        writeIni("user", "token", "");
        // The earlier run is waited for before start() is called again on the same object.
        recording.wait();
        recording.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), before + 2, 10000);
        r = m_service.requests().last();
        QVERIFY(r.hasHeader("Authorization"));
        QCOMPARE(r.header("Authorization"), QByteArray());
    }

    void recordingReportPosted_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("seconds") << "12" << QByteArray("{\"duration\":12}");
        QTest::newRow("not a number") << "abc" << QByteArray("{\"duration\":0}");
        QTest::newRow("empty") << "" << QByteArray("{}");
    }
    void recordingReportPosted()
    {
        QFETCH(QString, duration);
        QFETCH(QByteArray, body);
        const int before = m_service.requests().size();
        CommonNetRequest recording;
        recording.SetPostMode(true);
        recording.SetParams(webServiceHttpBase() + "/v1/report/recording", "10002", "c", duration);
        recording.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), before + 1, 10000);
        const FakeRequest r = m_service.requests().last();
        QCOMPARE(r.method, QString("POST"));
        QCOMPARE(r.body, body);
        QCOMPARE(r.ownHeaderNames(), kRecordingHeaders);
    }

    // Every request class carries the unused sample post; each sends it to
    // the configured place with the configured token.
    void samplePostGoesToTheConfiguredPlace_data()
    {
        QTest::addColumn<std::function<void()>>("post");
        // Each row builds a temporary of one request class and calls PostSample on it, so every
        // class's copy is exercised.
        QTest::newRow("start-up report") << std::function<void()>(
            [] { StartNetRequestForMain().PostSample("k", "d"); });
        QTest::newRow("recording report") << std::function<void()>([] { CommonNetRequest().PostSample("k", "d"); });
        QTest::newRow("configuration") << std::function<void()>([] { HelpUrlRequest().PostSample("k", "d"); });
        QTest::newRow("user information") << std::function<void()>([] { UserNetRequest().PostSample("k", "d"); });
        QTest::newRow("older user information")
            << std::function<void()>([] { StartNetRequest().PostSample("k", "d"); });
        QTest::newRow("QR login") << std::function<void()>([] { QHttpNetRequest().PostSample("k", "d"); });
    }
    void samplePostGoesToTheConfiguredPlace()
    {
        QFETCH(std::function<void()>, post);
        // The URL and token are set just before the call. A count that grows by one right after
        // post() shows the post completes before it returns.
        qputenv("CORRABEC_SAMPLE_POST_URL", (m_service.baseUrl() + "/sample").toUtf8());
        qputenv("CORRABEC_SAMPLE_POST_TOKEN", "placeholder");
        const int before = m_service.requests("/sample").size();
        post();
        QCOMPARE(m_service.requests("/sample").size(), before + 1);
        const FakeRequest r = m_service.requests("/sample").last();
        QCOMPARE(r.method, QString("POST"));
        QCOMPARE(r.header("token"), QByteArray("placeholder"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), QJsonObject({{"key", "k"}, {"data", "d"}}));
    }

    // Three outcomes are covered with debug output on for every category: success, a 500 whose
    // body is not JSON, and a hang cut off by the 500 ms timeout.
    void tokenNeverReachesTheDebugOutput()
    {
        const QString token = "token-7f3a9c-do-not-log";
        writeIni("user", "token", token);
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "500");
        capturedMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        QLoggingCategory::setFilterRules("*.debug=true");
        for (const QJsonObject &answer : {QJsonObject{{"body", QJsonObject{{"code", 0}}}},
                                          QJsonObject{{"status", 500}, {"body", "no"}}, QJsonObject{{"hang", true}}}) {
            m_service.setRoute("/v1/report/recording", answer);
            CommonNetRequest recording;
            recording.SetParams(webServiceHttpBase() + "/v1/report/recording?duration=5", "10002", "c", QString());
            const int before = m_service.requests().size();
            recording.start();
            QTRY_COMPARE_WITH_TIMEOUT(m_service.requests().size(), before + 1, 10000);
            recording.wait();
            // After the hang, the extra wait lets messages from the timed-out transfer arrive
            // before the handler is removed.
            QTest::qWait(answer.contains("hang") ? 1500 : 100);
        }
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        m_service.setRoute("/v1/report/recording", QJsonObject{{"body", QJsonObject{{"code", 0}}}});
        // The token really was sent in the header, so its absence from the captured messages means
        // it was not logged, not that it went unused.
        QCOMPARE(m_service.requests().last().header("Authorization"), token.toUtf8());
        for (const QString &message : capturedMessages)
            QVERIFY2(!message.contains(token), qPrintable(message));
    }

    // With both base variables unset, webServiceHttpBase yields an empty string, because no
    // address is built in. The shipped service.ini must then name https bases for both keys, each
    // at the start of a line.
    void deploymentFileNamesBothBases()
    {
        qunsetenv("CORRABEC_HTTP_BASE");
        qunsetenv("CORRABEC_HTTPS_BASE");
        // Here the program folder is the test's; the shipped file is checked as text.
        {
            QFile shipped(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + "/service.ini");
            QVERIFY(shipped.open(QIODevice::ReadOnly));
            const QByteArray text = shipped.readAll();
            QVERIFY(text.contains("\nHttpBase=https://"));
            QVERIFY(text.contains("\nHttpsBase=https://"));
        }
        QCOMPARE(webServiceHttpBase(), QString()); // nothing built in
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestNetRequest)
#include "tst_netrequest.moc"
