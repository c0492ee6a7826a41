// The account's requests against a real HTTP server on 127.0.0.1: the
// configuration, the user information (with its manager and its older form)
// and the QR-code login worker, each reply shape in a table of cases.

#include "account/helpurlrequest.h"
#include "account/qhttpnetrequest.h"
#include "account/startnetrequest.h"
#include "account/userinfomanage.h"
#include "account/usernetrequest.h"
#include "codeshapes.h"
#include "fakewebservice.h"
#include "store/settingsstore.h"
#include "store/utils.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList debugLines;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    debugLines.append(text);
}

QJsonObject answer(const QJsonValue &body, int status = 200)
{
    return QJsonObject{{"status", status}, {"body", body}};
}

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

const QJsonObject kSilent{{"hang", true}};

// Whether the worker's login poll is still timed (its timer is its child).
bool pollRunning(const QHttpNetRequest &worker)
{
    for (const QTimer *timer : worker.findChildren<QTimer *>())
        if (timer->isActive())
            return true;
    return false;
}

} // namespace

class TestAccountRequests : public QObject
{
    Q_OBJECT

private:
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
        QVERIFY(service.start());
        service.applyToThisProcess();
        // A silent service fails the request after this long.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "2500");
    }

    void init()
    {
        QFile::remove(appIniPath());
        debugLines.clear();
    }

    // Configuration.

    void configurationGivesTheHelpAddressThenFinishes_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("help");
        QTest::newRow("qqUrl") << answer(QJsonObject{{"qqUrl", "https://help.example/qq"}})
                               << "https://help.example/qq";
        QTest::newRow("qqUrl, code 1 (no code test)")
            << answer(QJsonObject{{"code", 1}, {"qqUrl", "https://help.example/x"}}) << "https://help.example/x";
        QTest::newRow("qqUrl missing") << answer(QJsonObject{{"other", "x"}}) << "";
        QTest::newRow("qqUrl a number") << answer(QJsonObject{{"qqUrl", 5}}) << "";
        QTest::newRow("qqUrl null") << answer(QJsonObject{{"qqUrl", QJsonValue::Null}}) << "";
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
        connect(&request, &HelpUrlRequest::GetHelpUrlSignal, this, [&](const QString &url) { order << "help:" + url; });
        connect(&request, &HelpUrlRequest::ConfigFinishedSignal, this, [&]() { order << "finished"; });
        request.start();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
        QCOMPARE(order, QStringList({"help:" + help, "finished"}));
    }

    void configurationCarriesTheStoredToken()
    {
        service.setRoute("/v1/config", answer(QJsonObject{{"qqUrl", "x"}}));
        for (const QString &token : {QString(), QString("T-1")}) {
            writeIni("user", "token", token);
            HelpUrlRequest request;
            request.SetParams(service.baseUrl() + "/v1/config", "10002", "merquon");
            QSignalSpy finished(&request, &HelpUrlRequest::ConfigFinishedSignal);
            request.start();
            QTRY_COMPARE(finished.count(), 1);
            const FakeRequest sent = service.requests("/v1/config").last();
            QCOMPARE(sent.ownHeaderNames(),
                     QList<QByteArray>({"Content-Type", "app_id", "channel", "device_id", "Authorization"}));
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/json;charset=utf-8"));
            QCOMPARE(sent.header("channel"), QByteArray("merquon"));
            QCOMPARE(sent.header("device_id"), deviceId().toLatin1());
            QCOMPARE(sent.header("Authorization"), token.toLatin1());
        }
    }

    // User information.

    void userInformationReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nickname");
        auto data = [](const QJsonValue &d) { return answer(QJsonObject{{"code", 0}, {"data", d}}); };
        // The record holds "7"/"old" before each reply.
        QTest::newRow("full") << data(QJsonObject{{"id", 12345}, {"nickname", "小明"}}) << true << "12345"
                              << "小明";
        QTest::newRow("code 0.5") << answer(QJsonObject{{"code", 0.5}, {"data", QJsonObject{{"id", 1}}}}) << false
                                  << "7"
                                  << "old";
        QTest::newRow("id a string") << data(QJsonObject{{"id", "12345"}, {"nickname", "n"}}) << true << "7"
                                     << "n";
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
        QTest::newRow("data empty") << data(QJsonObject()) << true << "7"
                                    << "old";
        QTest::newRow("data null") << data(QJsonValue::Null) << false << "7"
                                   << "old";
        QTest::newRow("data a string") << data("x") << false << "7"
                                       << "old";
        QTest::newRow("data missing") << answer(QJsonObject{{"code", 0}}) << false << "7"
                                      << "old";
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
        for (UserNetRequest *request : QList<UserNetRequest *>{&current, &older}) {
            service.setRoute("/v1/user/info",
                             answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 7}, {"nickname", "old"}}}}));
            request->SetParams(service.baseUrl() + "/v1/user/info", "10002", "default");
            QSignalSpy results(request, &UserNetRequest::GetUserInfoResultSignal);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
            QCOMPARE(request->GetUserInfo().id, QString("7"));
            QTRY_VERIFY(request->isFinished());

            service.setRoute("/v1/user/info", reply);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 5000);
            QCOMPARE(results.at(1).at(0).toBool(), result);
            QCOMPARE(request->GetUserInfo().id, id);
            QCOMPARE(request->GetUserInfo().nickname, nickname);
            QCOMPARE(readIni("user/token"), QString()); // nothing stored by the request
        }
    }

    void codeShapesOfUserInformation_data() { addCodeShapes(); }
    void codeShapesOfUserInformation()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, zero);
        UserNetRequest current;
        StartNetRequest older;
        for (UserNetRequest *request : QList<UserNetRequest *>{&current, &older}) {
            service.setReply("/v1/user/info", 200, "{\"code\":" + code + ",\"data\":{\"id\":5,\"nickname\":\"n\"}}");
            request->SetParams(service.baseUrl() + "/v1/user/info", "10002", "default");
            QSignalSpy results(request, &UserNetRequest::GetUserInfoResultSignal);
            request->start();
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
            QCOMPARE(results.at(0).at(0).toBool(), zero);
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
        QVERIFY(QMetaObject::invokeMethod(&worker, "CheckLoginStateSlot"));
        QCOMPARE(service.requests("/v1/user/checkScene").size(), before + 1);
        QCOMPARE(logins.count(), zero ? 1 : 0);
        QTRY_VERIFY(worker.isFinished());
    }

    void managerSendsAtOnceAndRelaysEveryResult()
    {
        service.setRoute("/v1/user/info",
                         answer(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", 42}, {"nickname", "Ann"}}}}));
        const int before = service.requests("/v1/user/info").size();
        writeIni("user", "token", "");
        UserInfoManage *manager = UserInfoManage::GetInstance();
        QCOMPARE(UserInfoManage::GetInstance(), manager);
        QCOMPARE(manager->GetMainWindow(), nullptr);
        QSignalSpy results(manager, &UserInfoManage::GetUserInfoResultSignal);
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(service.requests("/v1/user/info").size(), before + 1);
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray());
        QCOMPARE(manager->GetUserInfo().nickname, QString("Ann"));

        manager->Reset();
        QCOMPARE(manager->GetUserInfo().id, QString());
        QCOMPARE(manager->GetUserInfo().nickname, QString());

        writeIni("user", "token", "T-2");
        manager->Refresh();
        QTRY_COMPARE(results.count(), 2);
        QCOMPARE(service.requests("/v1/user/info").last().header("Authorization"), QByteArray("T-2"));
        QCOMPARE(manager->GetUserInfo().id, QString("42"));
        QCOMPARE(readIni("user/token"), QString("T-2"));
    }

    // The QR-code login worker.

    void qrLoginFetchesThePictureAndPollsUntilTheToken()
    {
        qInstallMessageHandler(captureMessage);
        const int pollsBefore = service.requests("/v1/user/checkScene").size();
        const QByteArray picture = pngOf(120, Qt::black);
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 123.9}, {"url", service.baseUrl() + "/qr/1.png"}}));
        service.setBinaryReply("/qr/1.png", 200, picture, "image/png");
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
        QVERIFY(worker.ImagePath().startsWith(appTempDir()));
        QFile file(worker.ImagePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
        QCOMPARE(worker.SceneId(), qint64(123));

        QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 1, 8000);
        QCOMPARE(logins.at(0).at(0).toString(), QString("TOKEN-SECRET-1"));
        const QList<FakeRequest> polls = service.requests("/v1/user/checkScene");
        QCOMPARE(polls.size(), pollsBefore + 3);
        QCOMPARE(polls.last().query, QString("scene_id=123"));
        QCOMPARE(polls.last().ownHeaderNames(), QList<QByteArray>({"Content-Type"}));
        QCOMPARE(service.requests("/qr/1.png").last().ownHeaderNames(), QList<QByteArray>({"Content-Type"}));
        // The poll stopped with the login.
        QVERIFY(!pollRunning(worker));
        qInstallMessageHandler(nullptr);
        QVERIFY(!debugLines.isEmpty());
        QVERIFY(!debugLines.join('\n').contains("TOKEN-SECRET"));
    }

    void qrRefreshWritesTheNewPictureWhole()
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 5}, {"url", service.baseUrl() + "/qr/big.png"}}));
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
        QTest::newRow("http") << "BASE/qr/ok.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1:1/qr.png" << false;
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

    void qrDescriptionAndPictureFailures_data()
    {
        QTest::addColumn<QJsonObject>("description");
        QTest::addColumn<QJsonObject>("picture");
        QTest::addColumn<bool>("pictureAsked");
        const QJsonObject good{{"scene_id", 77}, {"url", "PICTURE"}};
        const QJsonObject png{{"status", 200}, {"body", "PNG"}};
        QTest::newRow("url missing") << answer(QJsonObject{{"scene_id", 77}}) << png << false;
        QTest::newRow("url a number") << answer(QJsonObject{{"scene_id", 77}, {"url", 3}}) << png << false;
        QTest::newRow("description 500") << answer(good, 500) << png << false;
        QTest::newRow("description not JSON") << answer("<html>") << png << false;
        QTest::newRow("description silent") << kSilent << png << false;
        QTest::newRow("picture 404") << answer(good) << answer("", 404) << true;
        QTest::newRow("picture silent") << answer(good) << kSilent << true;
    }

    void qrDescriptionAndPictureFailures()
    {
        QFETCH(QJsonObject, description);
        QFETCH(QJsonObject, picture);
        QFETCH(bool, pictureAsked);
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
        QCOMPARE(results.at(0).at(1).toString(), worker.ImagePath());
        QCOMPARE(service.requests("/qr/failing.png").size(), pictures + (pictureAsked ? 1 : 0));
        QVERIFY(!pollRunning(worker));
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
    }

    void qrPollWaitsForTheSlowReplyAndNeedsASceneAbove10_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("polls");
        QTest::newRow("scene 10") << 10 << 0;
        QTest::newRow("scene 11, silent poll") << 11 << 1;
    }

    void qrPollWaitsForTheSlowReplyAndNeedsASceneAbove10()
    {
        QFETCH(int, scene);
        QFETCH(int, polls);
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "6000");
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", scene}, {"url", service.baseUrl() + "/qr/p.png"}}));
        service.setBinaryReply("/qr/p.png", 200, pngOf(10, Qt::black), "image/png");
        service.setRoute("/v1/user/checkScene", kSilent);
        const int before = service.requests("/v1/user/checkScene").size();
        {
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

    void qrPollEndsWithTheWorker()
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 99}, {"url", service.baseUrl() + "/qr/e.png"}}));
        service.setBinaryReply("/qr/e.png", 200, pngOf(10, Qt::black), "image/png");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
        auto *worker = new QHttpNetRequest;
        worker->SetParams(service.baseUrl() + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(worker, &QHttpNetRequest::DownloadResultSignal);
        worker->start();
        QTRY_COMPARE(downloads.count(), 1);
        QTRY_VERIFY(service.requests("/v1/user/checkScene").size() > 0);
        QTest::qWait(100);
        delete worker;
        const int polls = service.requests("/v1/user/checkScene").size();
        QTest::qWait(2200);
        QCOMPARE(service.requests("/v1/user/checkScene").size(), polls);
    }
};

QTEST_MAIN(TestAccountRequests)
#include "tst_accountrequests.moc"
