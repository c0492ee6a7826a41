// The account's requests against a real HTTP server on 127.0.0.1: the
// configuration, the user information (with its manager and its older form)
// and the QR-code login worker, each reply shape in a table of cases.

#include "account/commonnetrequest.h"
#include "account/helpurlrequest.h"
#include "account/qhttpnetrequest.h"
#include "account/startnetrequest.h"
#include "account/startnetrequestformain.h"
#include "account/userinfomanage.h"
#include "account/usernetrequest.h"
#include "codeshapes.h"
#include "fakewebservice.h"
#include "store/settingsstore.h"
#include "store/utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives the account requests against the local FakeWebService and checks both the signals they
// emit and the exact HTTP traffic the service records. Each test sets routes on the one shared
// service, starts a request, waits with QTRY macros for its signals or for isFinished, and then
// compares signal arguments, the stored record and the logged requests for that path. The service
// and its request log live for the whole run, so tests take a request count as a baseline before
// starting and compare differences. init removes the settings file and clears captured log lines,
// so no stored token or log text carries over between tests. The transfer time-out set in
// initTestCase is raised in one test and put back at its end.
QStringList debugLines;
// Message handler installed only by the QR login test; it keeps every logged text in debugLines so
// the test can search the log afterwards.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    debugLines.append(text);
}

// Builds a route description for the fake service: an HTTP status (200 unless given) and the body
// to send, e.g. answer("", 204) yields {"status":204,"body":""}.
QJsonObject answer(const QJsonValue &body, int status = 200)
{
    return QJsonObject{{"status", status}, {"body", body}};
}

// Encodes a square RGB32 image of one colour as PNG bytes in memory. Different sizes give bodies
// of different lengths, which lets tests tell one picture file from another.
QByteArray pngOf(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Route description used in every "silent service" row; together with the transfer time-out set in
// initTestCase it is what makes those requests fail.
const QJsonObject kSilent{{"hang", true}};

// Returns false if the file cannot be opened or if fewer bytes are written than given, so callers
// can QVERIFY the setup step.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether the worker's login poll is still timed (its timer is its child).
bool pollRunning(const QHttpNetRequest &worker)
{
    // findChildren searches recursively by default, so a timer anywhere under the worker counts;
    // any active one means the poll is still scheduled.
    for (const QTimer *timer : worker.findChildren<QTimer *>())
        if (timer->isActive())
            return true;
    return false;
}

} // namespace

// Each private slot is a test run by QTest in order; the _data slots fill tables whose rows run
// their test once each.
class TestAccountRequests : public QObject
{
    Q_OBJECT

private:
    // Shared by every test and never reset, so routes and the request log persist; tests therefore
    // overwrite the routes they need and count requests relative to a baseline.
    FakeWebService service;

    // Replies that every request's success test must turn away.
    static void addFailingReplies()
    {
        QTest::newRow("status 500") << answer(QJsonObject{{"code", 0}}, 500);
        QTest::newRow("status 204") << answer("", 204);
        QTest::newRow("not JSON") << answer("<html>");
        QTest::newRow("array") << answer(QJsonArray{1, 2});
        QTest::newRow("empty object") << answer(QJsonObject());
        QTest::newRow("silent service") << kSilent;
    }

private slots:
    void initTestCase()
    {
        // Every later test addresses the service by baseUrl(), so the run stops here if it cannot
        // start.
        QVERIFY(service.start());
        service.applyToThisProcess();
        // A silent service fails the request after this long.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
    }

    void init()
    {
        // Removing the settings file gives each test an empty stored token, which the token and
        // header checks depend on.
        QFile::remove(appIniPath());
        debugLines.clear();
    }

    // Configuration.

    void configurationGivesTheHelpAddressThenFinishes_data()
    {
        // reply is the route given to /v1/config; help is the text GetHelpUrlSignal must carry,
        // empty for every failure.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("help");
        QTest::newRow("qqUrl") << answer(QJsonObject{{"qqUrl", "https://help.example/qq"}})
                               << "https://help.example/qq";
        // A non-zero code still yields the address, so the configuration reply is not judged by
        // its code field.
        QTest::newRow("qqUrl, code 1 (no code test)")
            << answer(QJsonObject{{"code", 1}, {"qqUrl", "https://help.example/x"}}) << "https://help.example/x";
        QTest::newRow("qqUrl missing") << answer(QJsonObject{{"other", "x"}}) << "";
        QTest::newRow("qqUrl a number") << answer(QJsonObject{{"qqUrl", 5}}) << "";
        QTest::newRow("qqUrl null") << answer(QJsonObject{{"qqUrl", QJsonValue::Null}}) << "";
        // A 500 status yields an empty address even though the body holds a valid qqUrl.
        QTest::newRow("status 500") << answer(QJsonObject{{"qqUrl", "https://help.example/qq"}}, 500) << "";
        QTest::newRow("not JSON") << answer("qqUrl=https://help.example/") << "";
        QTest::newRow("silent service") << kSilent << "";
    }

    void configurationGivesTheHelpAddressThenFinishes()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, help);
        service.setRoute("/v1/config", reply);
        HelpUrlRequest request;
        request.SetParams(service.baseUrl() + "/v1/config", "10002", "default");
        QStringList order;
        // Both handlers append to one list so the test checks the order as well as the values: the
        // help signal first, then the finished signal.
        connect(&request, &HelpUrlRequest::GetHelpUrlSignal, this, [&](const QString &url) { order << "help:" + url; });
        connect(&request, &HelpUrlRequest::ConfigFinishedSignal, this, [&]() { order << "finished"; });
        request.start();
        // Waiting for two entries covers failure rows too, where the help signal still comes, with
        // an empty string, before the finished one.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
        QCOMPARE(order, QStringList({"help:" + help, "finished"}));
    }

    void configurationCarriesTheStoredToken()
    {
        service.setRoute("/v1/config", answer(QJsonObject{{"qqUrl", "x"}}));
        // Runs once without a stored token and once with "T-1"; the Authorization header must
        // equal the stored token, and be empty when none is stored.
        for (const QString &token : {QString(), QString("T-1")}) {
            writeIni("user", "token", token);
            HelpUrlRequest request;
            request.SetParams(service.baseUrl() + "/v1/config", "10002", "merquon");
            QSignalSpy finished(&request, &HelpUrlRequest::ConfigFinishedSignal);
            request.start();
            QTRY_COMPARE(finished.count(), 1);
            const FakeRequest sent = service.requests("/v1/config").last();
            // Exactly these five own headers, in this order; any extra or reordered header fails
            // the comparison.
            QCOMPARE(sent.ownHeaderNames(),
                     QList<QByteArray>({"Content-Type", "app_id", "channel", "device_id", "Authorization"}));
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
            QCOMPARE(sent.header("channel"), QByteArray("merquon"));
            // The device_id header must match deviceId(), compared as Latin-1 bytes.
            QCOMPARE(sent.header("device_id"), deviceId().toLatin1());
            QCOMPARE(sent.header("Authorization"), token.toLatin1());
        }
    }

    // A service that trickles its reply never falls silent for the transfer
    // time-out; the configuration still ends, by its deadline, as a failure.
    void configurationEndsByItsDeadline()
    {
        QTemporaryDir dir;
        const QString body = dir.filePath("config.json");
        // The body is about 1040 bytes, a valid JSON object padded with spaces. At one byte every
        // 500 ms it would take over eight minutes to arrive, and it never pauses long enough for
        // the 2500 ms transfer time-out.
        QVERIFY(writeFile(body, "{\"qqUrl\":\"https://help.example/late\"," + QByteArray(1000, ' ') + "}"));
        service.setFileReply("/v1/config", body, 1, 500); // a byte every half second
        HelpUrlRequest request;
        request.SetParams(service.baseUrl() + "/v1/config", "10002", "default");
        QStringList order;
        connect(&request, &HelpUrlRequest::GetHelpUrlSignal, this, [&](const QString &url) { order << "help:" + url; });
        connect(&request, &HelpUrlRequest::ConfigFinishedSignal, this, [&]() { order << "finished"; });
        QElapsedTimer clock;
        clock.start();
        request.start();
        // The wait allows 20 s beyond the deadline, and the expected order is an empty help
        // address followed by finished, so the late body is never used.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, HelpUrlRequest::kConfigDeadlineMs + 20000);
        QCOMPARE(order, QStringList({"help:", "finished"}));
        // Ended by the deadline (a timer may fire a little early), not sooner.
        QVERIFY2(clock.elapsed() >= HelpUrlRequest::kConfigDeadlineMs * 9 / 10,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // User information.

    void userInformationReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nickname");
        // Wraps a data value in a reply whose code is 0, so only the data part varies in those
        // rows.
        auto data = [](const QJsonValue &d) { return answer(QJsonObject{{"code", 0}, {"data", d}}); };
        // The record holds "7"/"old" before each reply.
        QTest::newRow("full") << data(QJsonObject{{"id", 12345}, {"nickname", "小明"}}) << true << "12345"
                              << "小明";
        // A fractional code fails and leaves both fields at "7"/"old".
        QTest::newRow("code 0.5") << answer(QJsonObject{{"code", 0.5}, {"data", QJsonObject{{"id", 1}}}}) << false
                                  << "7"
                                  << "old";
        // A string id is not taken (id stays "7") while the nickname in the same reply is, so the
        // fields are read independently.
        QTest::newRow("id a string") << data(QJsonObject{{"id", "12345"}, {"nickname", "n"}}) << true << "7"
                                     << "n";
        // Rows for a fractional id and for an id beyond 32 bits both expect the id "0", unlike a
        // null or string id, which leaves "7".
        QTest::newRow("id not whole") << data(QJsonObject{{"id", 2.5}}) << true << "0"
                                      << "old";
        QTest::newRow("id past 32 bits") << data(QJsonObject{{"id", 3000000000.0}}) << true << "0"
                                         << "old";
        QTest::newRow("id null") << data(QJsonObject{{"id", QJsonValue::Null}}) << true << "7"
                                 << "old";
        QTest::newRow("nickname a number") << data(QJsonObject{{"nickname", 5}}) << true << "7"
                                           << "old";
        QTest::newRow("nickname missing") << data(QJsonObject{{"id", 9}}) << true << "9"
                                          << "old";
        // An empty data object still succeeds but changes nothing.
        QTest::newRow("data empty") << data(QJsonObject()) << true << "7"
                                    << "old";
        // Data that is null or a string fails, while an object, even an empty one, succeeds.
        QTest::newRow("data null") << data(QJsonValue::Null) << false << "7"
                                   << "old";
        QTest::newRow("data a string") << data("x") << false << "7"
                                       << "old";
        QTest::newRow("data missing") << answer(QJsonObject{{"code", 0}}) << false << "7"
                                      << "old";
        // A missing, string, non-zero or null code fails even with valid data.
        QTest::newRow("code missing") << answer(QJsonObject{{"data", QJsonObject{{"id", 1}}}}) << false << "7"
                                      << "old";
        QTest::newRow("code a string") << answer(QJsonObject{{"code", "0"}, {"data", QJsonObject{{"id", 1}}}}) << false
                                       << "7"
                                       << "old";
        QTest::newRow("code 1") << answer(QJsonObject{{"code", 1}, {"data", QJsonObject{{"id", 1}}}}) << false << "7"
                                << "old";
        QTest::newRow("code null") << answer(QJsonObject{{"code", QJsonValue::Null}, {"data", QJsonObject()}}) << false
                                   << "7"
                                   << "old";
        QTest::newRow("status 500") << answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 1}}}}, 500) << false
                                    << "7"
                                    << "old";
        QTest::newRow("not JSON") << answer("{\"code\":0,") << false << "7"
                                  << "old";
        QTest::newRow("silent service") << kSilent << false << "7"
                                        << "old";
    }

    void userInformationReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, result);
        QFETCH(QString, id);
        QFETCH(QString, nickname);
        // Both the request and its older form read replies alike.
        UserNetRequest current;
        StartNetRequest older;
        // Both objects pass through a UserNetRequest pointer, so StartNetRequest derives from
        // UserNetRequest and the same steps test both.
        for (UserNetRequest *request : QList<UserNetRequest *>{&current, &older}) {
            // First run primes the record with id 7 and nickname "old", the baseline every row's
            // expected values refer to.
            service.setRoute("/v1/user/info",
                             answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 7}, {"nickname", "old"}}}}));
            request->SetParams(service.baseUrl() + "/v1/user/info", "10002", "default");
            QSignalSpy results(request, &UserNetRequest::GetUserInfoResultSignal);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
            QCOMPARE(request->GetUserInfo().id, QString("7"));
            // Waits for the first run to end before the second start(), so the reply under test
            // comes from a fresh run on the same object.
            QTRY_VERIFY(request->isFinished());

            service.setRoute("/v1/user/info", reply);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 5000);
            // Signal index 1 is the second result; its bool argument is the success flag.
            QCOMPARE(results.at(1).at(0).toBool(), result);
            QCOMPARE(request->GetUserInfo().id, id);
            QCOMPARE(request->GetUserInfo().nickname, nickname);
            // init removed the settings, so an empty value shows that reading user information
            // stored no token.
            QCOMPARE(readIni("user/token"), QString()); // nothing stored by the request
        }
    }

    // Rows come from addCodeShapes, with a code column of raw JSON text and a zero column saying
    // whether that code should count as success.
    void codeShapesOfUserInformation_data() { addCodeShapes(); }
    void codeShapesOfUserInformation()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, zero);
        UserNetRequest current;
        StartNetRequest older;
        for (UserNetRequest *request : QList<UserNetRequest *>{&current, &older}) {
            // setReply takes the body as raw text, so the code appears exactly as spelled in the
            // row rather than as QJsonObject would write it.
            service.setReply("/v1/user/info", 200, "{\"code\":" + code + ",\"data\":{\"id\":5,\"nickname\":\"n\"}}");
            request->SetParams(service.baseUrl() + "/v1/user/info", "10002", "default");
            QSignalSpy results(request, &UserNetRequest::GetUserInfoResultSignal);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
            QCOMPARE(results.at(0).at(0).toBool(), zero);
            // These are fresh objects with no earlier record, so a rejected code leaves both
            // fields empty.
            QCOMPARE(request->GetUserInfo().id, zero ? QString("5") : QString());
            QCOMPARE(request->GetUserInfo().nickname, zero ? QString("n") : QString());
        }
    }

    void codeShapesOfTheLoginPoll_data() { addCodeShapes(); }
    void codeShapesOfTheLoginPoll()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, zero);
        // A description without a picture sets the scene and leaves the
        // timer off; the tick is then driven by hand.
        service.setRoute("/v1/user/getVxLoginQrcode", answer(QJsonObject{{"scene_id", 77}}));
        service.setReply("/v1/user/checkScene", 200, "{\"code\":" + code + ",\"data\":\"T\"}");
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy logins(&worker, &QHttpNetRequest::LoginSuccessSignal);
        worker.start();
        QTRY_COMPARE(worker.SceneId(), qint64(77));
        const int before = service.requests("/v1/user/checkScene").size();
        // The poll count and login signal are checked right after this returns, so the test relies
        // on the slot's check request completing within the call.
        QVERIFY(QMetaObject::invokeMethod(&worker, "CheckLoginStateSlot"));
        QCOMPARE(service.requests("/v1/user/checkScene").size(), before + 1);
        QCOMPARE(logins.count(), zero ? 1 : 0);
        // Waits for the run to end so the worker is not destroyed mid-run when the test returns.
        QTRY_VERIFY(worker.isFinished());
    }

    void managerSendsAtOnceAndRelaysEveryResult()
    {
        service.setRoute("/v1/user/info",
                         answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 42}, {"nickname", "Ann"}}}}));
        const int before = service.requests("/v1/user/info").size();
        writeIni("user", "token", "");
        // The second call must return the same pointer, so the manager is a single shared
        // instance.
        UserInfoManage *manager = UserInfoManage::GetInstance();
        QCOMPARE(UserInfoManage::GetInstance(), manager);
        QCOMPARE(manager->GetMainWindow(), nullptr);
        QSignalSpy results(manager, &UserInfoManage::GetUserInfoResultSignal);
        // The spy is attached after GetInstance, yet a result still arrives, so the request
        // started by creating the manager completes later through the event loop.
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(service.requests("/v1/user/info").size(), before + 1);
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray());
        QCOMPARE(manager->GetUserInfo().nickname, QString("Ann"));

        // Reset clears the record, and Refresh sends a new request carrying the token stored at
        // that moment, here "T-2".
        manager->Reset();
        QCOMPARE(manager->GetUserInfo().id, QString());
        QCOMPARE(manager->GetUserInfo().nickname, QString());

        writeIni("user", "token", "T-2");
        manager->Refresh();
        QTRY_COMPARE(results.count(), 2);
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray("T-2"));
        QCOMPARE(manager->GetUserInfo().id, QString("42"));
        // The stored token is left as written; the manager does not clear it.
        QCOMPARE(readIni("user/token"), QString("T-2"));
    }

    // The QR-code login worker.

    void qrLoginFetchesThePictureAndPollsUntilTheToken()
    {
        // Captures every log line until the handler is removed near the end of the test.
        qInstallMessageHandler(captureMessage);
        const int pollsBefore = service.requests("/v1/user/checkScene").size();
        const QByteArray picture = pngOf(120, Qt::black);
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 123.9}, {"url", service.baseUrl() + "/qr/1.png"}}));
        service.setBinaryReply("/qr/1.png", 200, picture, "image/png");
        // Three poll replies in turn: a non-zero code (not yet), code 0 with a number as data (not
        // taken as a token), then code 0 with the token string, so exactly three polls reach
        // login.
        service.setSequence("/v1/user/checkScene",
                            QJsonArray{QJsonObject{{"body", QJsonObject{{"code", 1}}}},
                                       QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", 5}}}},
                                       QJsonObject{{"body", QJsonObject{{"code", 0}, {"data", "TOKEN-SECRET-1"}}}}});
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
        QSignalSpy logins(&worker, &QHttpNetRequest::LoginSuccessSignal);
        worker.start();
        QTRY_COMPARE(downloads.count(), 1);
        QCOMPARE(downloads.at(0).at(0).toBool(), true);
        QCOMPARE(downloads.at(0).at(1).toString(), worker.ImagePath());
        // The picture is saved under the application's temporary directory, and the signal's path
        // argument equals ImagePath().
        QVERIFY(worker.ImagePath().startsWith(appTempDir()));
        QFile file(worker.ImagePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
        QCOMPARE(worker.SceneId(), qint64(123));

        // Up to 8 s allowed for the three poll ticks to run.
        QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 1, 8000);
        QCOMPARE(logins.at(0).at(0).toString(), QString("TOKEN-SECRET-1"));
        const QList<FakeRequest> polls = service.requests("/v1/user/checkScene");
        QCOMPARE(polls.size(), pollsBefore + 3);
        QCOMPARE(polls.last().query, QString("scene_id=123"));
        // Poll and picture requests carry only Content-Type, none of the app_id, channel,
        // device_id or Authorization headers of the configuration request.
        QCOMPARE(polls.last().ownHeaderNames(), QList<QByteArray>({"Content-Type"}));
        QCOMPARE(service.requests("/qr/1.png").last().ownHeaderNames(), QList<QByteArray>({"Content-Type"}));
        // The poll stopped with the login.
        QVERIFY(!pollRunning(worker));
        qInstallMessageHandler(nullptr);
        // The log must be non-empty so the next check, that no line contains the token, is not
        // passed vacuously.
        QVERIFY(!debugLines.isEmpty());
        QVERIFY(!debugLines.join('\n').contains("TOKEN-SECRET"));
    }

    void qrRefreshWritesTheNewPictureWhole()
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 5}, {"url", service.baseUrl() + "/qr/big.png"}}));
        // The first picture is a larger PNG followed by 4000 junk bytes. If the second, much
        // smaller picture were written over it without truncating, part of the old tail would
        // remain and the final comparison would fail.
        const QByteArray big = pngOf(300, Qt::blue) + QByteArray(4000, 'x');
        const QByteArray small = pngOf(40, Qt::red);
        service.setBinaryReply("/qr/big.png", 200, big, "image/png");
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
        worker.start();
        QTRY_COMPARE(downloads.count(), 1);
        QTRY_VERIFY(worker.isFinished());
        service.setBinaryReply("/qr/big.png", 200, small, "image/png");
        // Same worker and same URL started again, with the route now serving the small picture.
        worker.start();
        QTRY_COMPARE(downloads.count(), 2);
        QFile file(worker.ImagePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), small);
    }

    void qrPictureComesOnlyFromTheWeb_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        // "BASE" is replaced with the running server's address before use, so only this row points
        // at an http URL the service serves.
        QTest::newRow("http") << "BASE/qr/ok.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1:1/qr.png" << false;
        // A bare path with no scheme is refused like file, data and ftp addresses.
        QTest::newRow("relative") << "/qr/ok.png" << false;
    }

    void qrPictureComesOnlyFromTheWeb()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        address.replace("BASE", service.baseUrl());
        service.setRoute("/v1/user/getVxLoginQrcode", answer(QJsonObject{{"scene_id", 50}, {"url", address}}));
        service.setBinaryReply("/qr/ok.png", 200, pngOf(20, Qt::black), "image/png");
        const int before = service.requests("/qr/ok.png").size();
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
        const int descriptions = service.requests("/v1/user/getVxLoginQrcode").size();
        worker.start();
        // The description is always fetched; only the picture address decides whether a second
        // request follows.
        QTRY_COMPARE(service.requests("/v1/user/getVxLoginQrcode").size(), descriptions + 1);
        QTRY_VERIFY(worker.isFinished());
        // Its start was queued to this thread before the thread ended, and
        // it runs whole (description, then picture) within one event pass.
        QCoreApplication::processEvents();
        // Every start ends with one result; a refused address with false.
        QCOMPARE(downloads.count(), 1);
        QCOMPARE(downloads.at(0).at(0).toBool(), fetched);
        QCOMPARE(service.requests("/qr/ok.png").size(), before + (fetched ? 1 : 0));
        QVERIFY(!QFile::exists(worker.ImagePath()) || fetched);
    }

    // A start that gets no picture ends with the result false, whichever
    // step failed, so its dialog can show the failure; the poll stays off.
    void qrDescriptionAndPictureFailures_data()
    {
        QTest::addColumn<QJsonObject>("description");
        QTest::addColumn<QJsonObject>("picture");
        QTest::addColumn<bool>("pictureAsked");
        // The "PICTURE" url and the "PNG" body are replaced in the test: the first with the
        // server's /qr/failing.png address, the second with a real PNG reply.
        const QJsonObject good{{"scene_id", 77}, {"url", "PICTURE"}};
        const QJsonObject png{{"status", 200}, {"body", "PNG"}};
        QTest::newRow("url missing") << answer(QJsonObject{{"scene_id", 77}}) << png << false;
        QTest::newRow("url a number") << answer(QJsonObject{{"scene_id", 77}, {"url", 3}}) << png << false;
        QTest::newRow("description 500") << answer(good, 500) << png << false;
        QTest::newRow("description not JSON") << answer("<html>") << png << false;
        QTest::newRow("description silent") << kSilent << png << false;
        // The last two rows give a good description, so the picture request is sent and must be
        // counted once.
        QTest::newRow("picture 404") << answer(good) << answer("", 404) << true;
        QTest::newRow("picture silent") << answer(good) << kSilent << true;
    }

    void qrDescriptionAndPictureFailures()
    {
        QFETCH(QJsonObject, description);
        QFETCH(QJsonObject, picture);
        QFETCH(bool, pictureAsked);
        // Only rows whose description url is "PICTURE" get the real picture address; the others
        // keep their missing, numeric or unreachable url.
        if (description.value("body").toObject().value("url") == "PICTURE") {
            QJsonObject body = description.value("body").toObject();
            body.insert("url", service.baseUrl() + "/qr/failing.png");
            description.insert("body", body);
        }
        service.setRoute("/v1/user/getVxLoginQrcode", description);
        if (picture.value("body") == "PNG")
            service.setBinaryReply("/qr/failing.png", 200, pngOf(10, Qt::black), "image/png");
        else
            service.setRoute("/qr/failing.png", picture);
        const int polls = service.requests("/v1/user/checkScene").size();
        const int pictures = service.requests("/qr/failing.png").size();
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy results(&worker, &QHttpNetRequest::DownloadResultSignal);
        worker.start();
        QTRY_VERIFY(worker.isFinished());
        QCoreApplication::processEvents(); // the queued start, run whole
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.at(0).at(0).toBool(), false);
        // Even on failure the signal carries ImagePath() as its second argument.
        QCOMPARE(results.at(0).at(1).toString(), worker.ImagePath());
        QCOMPARE(service.requests("/qr/failing.png").size(), pictures + (pictureAsked ? 1 : 0));
        QVERIFY(!pollRunning(worker));
        // With no picture the poll never starts, so no check request is sent.
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
    }

    void qrPollWaitsForTheSlowReplyAndNeedsASceneAbove10_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("polls");
        // Scene 10 sends no poll at all; scene 11 sends exactly one, which never gets a reply.
        QTest::newRow("scene 10") << 10 << 0;
        QTest::newRow("scene 11, silent poll") << 11 << 1;
    }

    void qrPollWaitsForTheSlowReplyAndNeedsASceneAbove10()
    {
        QFETCH(int, scene);
        QFETCH(int, polls);
        // A 6000 ms transfer time-out keeps the silent poll pending for the whole 3500 ms wait, so
        // later ticks find it still outstanding and send nothing.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "6000");
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", scene}, {"url", service.baseUrl() + "/qr/p.png"}}));
        service.setBinaryReply("/qr/p.png", 200, pngOf(10, Qt::black), "image/png");
        service.setRoute("/v1/user/checkScene", kSilent);
        const int before = service.requests("/v1/user/checkScene").size();
        {
            // Scoped so the worker and its spy are destroyed at the closing brace, before the
            // time-out is set back to 2500.
            QHttpNetRequest worker;
            worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
            QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
            worker.start();
            QTRY_COMPARE(downloads.count(), 1);
            // Three ticks pass while the first poll waits for its reply.
            QTest::qWait(3500);
            QCOMPARE(service.requests("/v1/user/checkScene").size(), before + polls);
        }
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
    }

    // Every kind of reply is read up to its cap and refused past it, with or
    // without an announced length, and one just under the cap still counts.
    // The bodies are valid, so only their size can turn them away.
    void repliesAreReadUpToTheirCap_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // 10,000,000 bytes, above both the 1 MiB JSON cap (1,048,576) and the 4 MiB picture cap
        // (4,194,304).
        const qint64 tenMB = 10 * 1000 * 1000;
        for (const char *kind : {"configuration", "user information", "start-up report", "recording report",
                                 "QR description", "QR picture"}) {
            // 4 << 20 = 4,194,304 for the picture and 1 << 20 = 1,048,576 for every JSON reply;
            // the "just under" rows use cap - 100, e.g. 1,048,476.
            const qint64 cap = QByteArray(kind) == "QR picture" ? 4 << 20 : 1 << 20;
            const QString name(kind);
            QTest::newRow(qPrintable(name + ", just under the cap")) << name << "length" << cap - 100 << true;
            QTest::newRow(qPrintable(name + ", 10 MB announced")) << name << "length" << tenMB << false;
            QTest::newRow(qPrintable(name + ", 10 MB unannounced")) << name << "no length" << tenMB << false;
            // Endless rows use a route with no body file, so their size column of 0 is never used
            // for the reply.
            QTest::newRow(qPrintable(name + ", endless")) << name << "endless" << qint64(0) << false;
        }
        // A picture has a cap of its own, past that of JSON replies.
        QTest::newRow("QR picture, 1.5 MiB") << "QR picture"
                                             << "no length" << qint64(3 << 19) << true;
    }

    void repliesAreReadUpToTheirCap()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shape);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        const bool picture = kind == "QR picture";
        // The body: what the kind needs to count, padded to the size.
        QByteArray body;
        if (picture) {
            body = pngOf(32, Qt::black);
            // qMax keeps the pad from going negative when size is smaller than the PNG, as in the
            // endless rows with size 0.
            body += QByteArray(qMax<qint64>(0, size - body.size()), 'x'); // ignored after the picture's end
        } else {
            QByteArray head;
            if (kind == "configuration")
                head = "{\"qqUrl\":\"https://help.example/cap\"";
            else if (kind == "user information")
                head = "{\"code\":0,\"data\":{\"id\":31,\"nickname\":\"cap\"}";
            else if (kind == "QR description")
                head = "{\"scene_id\":77,\"url\":\"" + service.baseUrl().toUtf8() + "/qr/cap-small.png\"";
            else
                head = "{\"code\":0";
            head += ",\"pad\":\"";
            // The 2 accounts for the closing quote and brace, so the body is exactly size bytes;
            // the "pad" field keeps it valid JSON at any length.
            body = head + QByteArray(qMax<qint64>(0, size - head.size() - 2), 'x') + "\"}";
        }
        QTemporaryDir dir;
        const QString file = dir.filePath("body");
        QVERIFY(writeFile(file, body));
        QJsonObject route{{"status", 200}, {"body_file", file}};
        // "no length" asks the service to send the same file without an announced length;
        // "endless" replaces the route completely.
        if (shape == "no length")
            route.insert("no_length", true);
        if (shape == "endless")
            route = QJsonObject{{"status", 200}, {"endless", true}};
        const QString path = kind == "configuration" ? "/v1/config"
            : kind == "user information"             ? "/v1/user/info"
            : kind == "start-up report"              ? "/v1/report/start"
            : kind == "recording report"             ? "/v1/report/recording"
            : kind == "QR description"               ? "/v1/user/getVxLoginQrcode"
                                                     : "/qr/cap.png";
        service.setRoute(path, route);
        // For the picture kind the description route points at the capped picture; other kinds
        // leave /qr/cap-small.png as the small picture their description refers to.
        if (picture)
            service.setRoute("/v1/user/getVxLoginQrcode",
                             answer(QJsonObject{{"scene_id", 77}, {"url", service.baseUrl() + "/qr/cap.png"}}));
        service.setBinaryReply("/qr/cap-small.png", 200, pngOf(16, Qt::black), "image/png");
        const int before = service.requests(path).size();

        bool taken = false;
        if (kind == "configuration") {
            HelpUrlRequest request;
            request.SetParams(service.baseUrl() + path, "10002", "default");
            QSignalSpy help(&request, &HelpUrlRequest::GetHelpUrlSignal);
            request.start();
            QTRY_COMPARE_WITH_TIMEOUT(help.count(), 1, 15000);
            taken = help.at(0).at(0).toString() == "https://help.example/cap";
        } else if (kind == "user information") {
            UserNetRequest request;
            request.SetParams(service.baseUrl() + path, "10002", "default");
            QSignalSpy results(&request, &UserNetRequest::GetUserInfoResultSignal);
            request.start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 15000);
            taken = results.at(0).at(0).toBool() && request.GetUserInfo().nickname == "cap";
        } else if (kind == "start-up report") {
            StartNetRequestForMain request;
            request.SetParams(service.baseUrl() + path, "10002", "default");
            // The start-up and recording reports are checked right after the call, so StartRequest
            // and GetRequest finish their request before returning.
            request.StartRequest(0);
            taken = request.LastSucceeded();
        } else if (kind == "recording report") {
            CommonNetRequest request;
            request.GetRequest(QUrl(service.baseUrl() + path + "?duration=1"), "10002", "default", "d", "");
            taken = request.LastSucceeded();
        } else {
            QHttpNetRequest worker;
            worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
            QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
            worker.start();
            QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 15000);
            taken = downloads.at(0).at(0).toBool();
            if (taken && picture) {
                QFile saved(worker.ImagePath());
                QVERIFY(saved.open(QIODevice::ReadOnly));
                // An accepted picture is saved byte for byte, including the padding after the PNG
                // data.
                QCOMPARE(saved.readAll(), body);
            }
        }
        // Each kind sends exactly one request to its path, whether its reply was accepted or
        // refused.
        QCOMPARE(service.requests(path).size(), before + 1);
        QCOMPARE(taken, accepted);
    }

    // Polls that fail (an error status here) for the worker's window end the
    // poll with PollFailedSignal; an answered poll, even one saying "not yet",
    // starts that window again.
    void qrPollFailureWindowStartsAgainWithEveryAnswer()
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 98}, {"url", service.baseUrl() + "/qr/w.png"}}));
        service.setBinaryReply("/qr/w.png", 200, pngOf(10, Qt::black), "image/png");
        const QJsonObject failing = answer(QJsonObject{{"code", 0}, {"data", "T"}}, 500);
        service.setSequence("/v1/user/checkScene",
                            QJsonArray{failing, failing, failing, failing, answer(QJsonObject{{"code", 1}}), failing});
        const int before = service.requests("/v1/user/checkScene").size();
        QHttpNetRequest worker;
        worker.SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy failed(&worker, &QHttpNetRequest::PollFailedSignal);
        QSignalSpy logins(&worker, &QHttpNetRequest::LoginSuccessSignal);
        worker.start();
        // Allows the whole window plus 30 s for the failure signal.
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, QHttpNetRequest::kPollFailureWindowMs + 30000);
        const double failedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        const QList<FakeRequest> polls = service.requests("/v1/user/checkScene");
        QVERIFY(polls.size() >= before + 6);
        // Index before + 4 is the fifth poll, the answered one; its time is in seconds, matching
        // failedAt.
        const double answered = polls.at(before + 4).time;
        // The 0.5 s allowance absorbs timer and logging slack.
        QVERIFY2(failedAt - answered >= QHttpNetRequest::kPollFailureWindowMs / 1000.0 - 0.5,
                 qPrintable(QString::number(failedAt - answered)));
        QCOMPARE(logins.count(), 0);
        // The poll has ended.
        QVERIFY(!pollRunning(worker));
        // No further polls are sent and no second failure signal is emitted in the following 2.5
        // s.
        QTest::qWait(2500);
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls.size());
        QCOMPARE(failed.count(), 1);
    }

    void qrPollEndsWithTheWorker()
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 99}, {"url", service.baseUrl() + "/qr/e.png"}}));
        service.setBinaryReply("/qr/e.png", 200, pngOf(10, Qt::black), "image/png");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        // Allocated on the heap so it can be deleted while its poll is active.
        auto *worker = new QHttpNetRequest;
        worker->SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(worker, &QHttpNetRequest::DownloadResultSignal);
        worker->start();
        QTRY_COMPARE(downloads.count(), 1);
        // At least one poll has gone out before the worker is deleted, so the poll was already
        // running.
        QTRY_VERIFY(service.requests("/v1/user/checkScene").size() > 0);
        QTest::qWait(100);
        delete worker;
        const int polls = service.requests("/v1/user/checkScene").size();
        // A 2.2 s wait that gives any poll still scheduled after deletion time to show up in the
        // request count.
        QTest::qWait(2200);
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
    }
};

QTEST_MAIN(TestAccountRequests)
#include "tst_accountrequests.moc"
