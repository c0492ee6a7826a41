// Every request of the account against a hostile service on 127.0.0.1: a
// status line, a header line or header lines that never end, and a reply
// (or only its body) that comes one byte a second. Each request ends, by its caps or by its
// deadline, and the service sees its connection closed then; the QR dialog
// shows its failure and retries against a healthy service, and closing the
// dialog ends the request it waits for.

#include "account/commonnetrequest.h"
#include "account/curlreply.h"
#include "account/helpurlrequest.h"
#include "account/qhttpnetrequest.h"
#include "account/startnetrequestformain.h"
#include "account/usernetrequest.h"
#include "account/wechatlogindialog.h"
#include "fakewebservice.h"
#include "formchild.h"
#include "pictures.h"
#include "store/settingsstore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QJsonObject answer(const QJsonValue &body, int status = 200)
{
    return QJsonObject{{"status", status}, {"body", body}};
}

QByteArray png(int side)
{
    return pictures::encoded(QSize(side, side), "PNG");
}

double now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// The hostile answers: those that pass the caps at once, and the one that
// stays within them and only the deadline ends.
struct Hostility
{
    const char *name;
    QJsonObject route;
    bool endsByDeadline;
};

const QList<Hostility> &hostilities()
{
    static const QList<Hostility> list = {
        {"endless status line", QJsonObject{{"hostile", "status_line"}}, false},
        {"endless header line", QJsonObject{{"hostile", "header_line"}}, false},
        {"endless header lines", QJsonObject{{"hostile", "header_lines"}}, false},
        {"a byte a second", QJsonObject{{"byte_delay_ms", 1000}, {"body", QJsonObject{{"code", 0}}}}, true},
        // Headers at once, then a body that never falls silent.
        {"a body byte a second",
         QJsonObject{{"byte_delay_ms", 1000},
                     {"head_first", true},
                     {"body", QJsonObject{{"code", 0}, {"pad", QString(100, 'x')}}}},
         true},
    };
    return list;
}

const Hostility &hostility(const char *name)
{
    for (const Hostility &h : hostilities()) {
        if (qstrcmp(h.name, name) == 0)
            return h;
    }
    qFatal("no hostility %s", name);
}

// A deadline that only a trickle reaches, and one that nothing reaches in a
// test: what ends the others must be their caps.
constexpr int kShortDeadlineMs = 2000;
constexpr int kLongDeadlineMs = 60000;

} // namespace

class TestHostileService : public QObject
{
    Q_OBJECT

private:
    FakeWebService service;

    void setDeadline(int ms) { qputenv("CORRABEC_REQUEST_DEADLINE_MS", QByteArray::number(ms)); }

    // A healthy QR code: its description names the picture at picturePath.
    void serveHealthyCode(const QString &picturePath = "/qr/ok.png")
    {
        service.setRoute("/v1/user/getVxLoginQrcode",
                         answer(QJsonObject{{"scene_id", 321}, {"url", service.baseUrl() + picturePath}}));
        service.setBinaryReply("/qr/ok.png", 200, png(40), "image/png");
        service.setRoute("/v1/user/checkScene", answer(QJsonObject{{"code", 1}}));
    }

    // One request of the kind, as its owner sends it; true when it counted.
    bool send(const QString &kind)
    {
        const QString base = service.baseUrl();
        if (kind == "configuration") {
            HelpUrlRequest request;
            request.SetParams(base + "/v1/config", "10002", "default");
            QSignalSpy help(&request, &HelpUrlRequest::GetHelpUrlSignal);
            request.start();
            if (!help.wait(kLongDeadlineMs))
                return true; // never ended: fails the caller's checks
            return !help.at(0).at(0).toString().isEmpty();
        }
        if (kind == "user information") {
            UserNetRequest request;
            request.SetParams(base + "/v1/user/info", "10002", "default");
            QSignalSpy results(&request, &UserNetRequest::GetUserInfoResultSignal);
            request.start();
            return !results.wait(kLongDeadlineMs) || results.at(0).at(0).toBool();
        }
        if (kind == "start-up report") {
            StartNetRequestForMain request;
            request.SetParams(base + "/v1/report/start", "10002", "default");
            request.StartRequest(0);
            return request.LastSucceeded();
        }
        if (kind == "recording report") {
            CommonNetRequest request;
            request.GetRequest(QUrl(base + "/v1/report/recording?duration=1"), "10002", "default", "d", "");
            return request.LastSucceeded();
        }
        // The QR worker: the description, the picture, then the poll.
        QHttpNetRequest worker;
        worker.SetParams(base + "/v1/user/getVxLoginQrcode", "10002", "default");
        QSignalSpy downloads(&worker, &QHttpNetRequest::DownloadResultSignal);
        QSignalSpy logins(&worker, &QHttpNetRequest::LoginSuccessSignal);
        worker.start();
        if (!downloads.wait(kLongDeadlineMs))
            return true;
        if (kind != "login poll")
            return downloads.at(0).at(0).toBool();
        // The first poll goes a second after the picture; wait for its end.
        const int closed = service.closedConnections("/v1/user/checkScene").size();
        QElapsedTimer waited;
        waited.start();
        while (service.closedConnections("/v1/user/checkScene").size() == closed && waited.elapsed() < kLongDeadlineMs)
            QTest::qWait(20);
        return !logins.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        service.applyToThisProcess();
        // Silence alone never ends a request here.
        qputenv("CORRABEC_TRANSFER_TIMEOUT_MS", "120000");
    }

    void init()
    {
        QFile::remove(appIniPath());
        serveHealthyCode();
    }

    void everyRequestEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<bool>("endsByDeadline");
        const QList<QPair<QString, QString>> kinds = {
            {"configuration", "/v1/config"},
            {"user information", "/v1/user/info"},
            {"start-up report", "/v1/report/start"},
            {"recording report", "/v1/report/recording"},
            {"QR description", "/v1/user/getVxLoginQrcode"},
            {"QR picture", "/qr/ok.png"},
            {"login poll", "/v1/user/checkScene"},
        };
        for (const auto &kind : kinds) {
            for (const Hostility &h : hostilities()) {
                QTest::newRow(qPrintable(kind.first + ", " + h.name))
                    << kind.first << kind.second << h.route << h.endsByDeadline;
            }
        }
    }

    // The service sees each connection closed: at once where the reply
    // passes a cap, at the deadline where it trickles within them. No
    // transfer's thread is left behind.
    void everyRequestEnds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QJsonObject, route);
        QFETCH(bool, endsByDeadline);
        setDeadline(endsByDeadline ? kShortDeadlineMs : kLongDeadlineMs);
        service.setRoute(path, route);
        const int requestsBefore = service.requests(path).size();
        const int closedBefore = service.closedConnections(path).size();

        QVERIFY(!send(kind));

        QTRY_VERIFY_WITH_TIMEOUT(service.closedConnections(path).size() > closedBefore, 20000);
        const double arrived = service.requests(path).at(requestsBefore).time;
        const double open = service.closedConnections(path).at(closedBefore).time - arrived;
        if (endsByDeadline) {
            QVERIFY2(open >= kShortDeadlineMs / 1000.0 * 0.9, qPrintable(QString::number(open)));
            QVERIFY2(open < kShortDeadlineMs / 1000.0 + 6, qPrintable(QString::number(open)));
        } else {
            QVERIFY2(open < 6, qPrintable(QString::number(open)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(CurlReply::runningTransfers(), 0, 10000);
    }

    // A QR step that a hostile service holds or fills shows the failure with
    // its retry, and the retry (icon or text) shows a code from a healthy
    // service.
    void qrDialogShowsTheFailureAndRetries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<QString>("retry");
        int row = 0;
        for (const char *step : {"/v1/user/getVxLoginQrcode", "/qr/ok.png"}) {
            for (const Hostility &h : hostilities()) {
                QTest::newRow(qPrintable(QString(step) + ", " + h.name))
                    << step << h.route << (row++ % 2 ? "btn_retry" : "label_failed");
            }
        }
        const QByteArray icon = pictures::iconHolding(pictures::blackPng(20000));
        QTest::newRow("/qr/ok.png, icon holding 20000 px")
            << "/qr/ok.png"
            << QJsonObject{{"status", 200},
                           {"body_base64", QString::fromLatin1(icon.toBase64())},
                           {"content_type", "image/png"}}
            << "btn_retry";
    }

    void qrDialogShowsTheFailureAndRetries()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, route);
        QFETCH(QString, retry);
        setDeadline(kShortDeadlineMs);
        service.setRoute(path, route);
        QElapsedTimer shown;
        shown.start();
        WechatLoginDialog dialog;
        dialog.show();
        auto *failed = formChild<QWidget>(&dialog, "widget_failed");
        auto *loading = formChild<QWidget>(&dialog, "widget_login");
        auto *code = formChild<QLabel>(&dialog, "img_qrcode");
        QTRY_VERIFY_WITH_TIMEOUT(failed->isVisible(), kShortDeadlineMs + 15000);
        // Measured too: a request waiting in a nested loop holds the wait above.
        QVERIFY2(shown.elapsed() < kShortDeadlineMs + 10000, qPrintable(QString::number(shown.elapsed())));
        QVERIFY(!loading->isVisible());
        QVERIFY(code->pixmap(Qt::ReturnByValue).isNull());

        serveHealthyCode();
        QTest::mouseClick(formChild<QWidget>(&dialog, qPrintable(retry)), Qt::LeftButton);
        QVERIFY(!failed->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!code->pixmap(Qt::ReturnByValue).isNull(), 15000);
        QVERIFY(!failed->isVisible());
        QVERIFY(!loading->isVisible());
    }

    // Esc or the close button ends the dialog's modal run at once, and with
    // it the request it was waiting for, long before that request's deadline.
    void closingTheDialogEndsItsRequest_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("how");
        for (const char *step : {"/v1/user/getVxLoginQrcode", "/qr/ok.png", "/v1/user/checkScene"}) {
            for (const char *how : {"Esc", "close button"})
                QTest::newRow(qPrintable(QString(step) + ", " + how)) << step << how;
        }
    }

    void closingTheDialogEndsItsRequest()
    {
        QFETCH(QString, path);
        QFETCH(QString, how);
        setDeadline(kLongDeadlineMs);
        service.setRoute(path, hostility("a byte a second").route);
        const int requestsBefore = service.requests(path).size();
        const int closedBefore = service.closedConnections(path).size();
        WechatLoginDialog dialog;
        QElapsedTimer sinceClose;
        double closedAt = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &dialog, [&] {
            if (sinceClose.isValid() || service.requests(path).size() <= requestsBefore)
                return;
            sinceClose.start();
            closedAt = now();
            if (how == "Esc")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(formChild<QPushButton>(&dialog, "btn_close"), Qt::LeftButton);
        });
        watch.start(20);
        // Only so that a failing test ends.
        QTimer::singleShot(kLongDeadlineMs / 2, &dialog, [&] { dialog.hide(); });
        const int result = dialog.exec();
        watch.stop();
        QVERIFY(sinceClose.isValid());
        const qint64 closing = sinceClose.elapsed();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY2(closing < 5000, qPrintable(QString::number(closing)));
        QTRY_VERIFY_WITH_TIMEOUT(service.closedConnections(path).size() > closedBefore, 10000);
        QVERIFY(service.closedConnections(path).at(closedBefore).time - closedAt < 5);
        QTRY_COMPARE_WITH_TIMEOUT(CurlReply::runningTransfers(), 0, 10000);
    }
};

QTEST_MAIN(TestHostileService)
#include "tst_hostileservice.moc"
