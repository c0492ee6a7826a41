#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// One request as the fake web service received it.
struct FakeRequest
{
    QString method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;

    bool hasHeader(const QByteArray &name) const; // names without regard to case
    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    // The names without those every HTTP client adds (Host, Connection,
    // Accept-Encoding, Accept-Language, User-Agent, Content-Length).
    QList<QByteArray> ownHeaderNames() const;
};

// Runs fake_web_service.py on 127.0.0.1 for one test and reads its log.
class FakeWebService
{
public:
    FakeWebService();
    ~FakeWebService();

    bool start();
    void stop();

    QString baseUrl() const; // "http://127.0.0.1:<port>"
    quint16 port() const { return m_port; }

    // Answer for one path (or "*"): {"status": n, "body": ..., "delay_ms": n, "hang": true}.
    void setRoute(const QString &path, const QJsonObject &answer);
    void setReply(const QString &path, int status, const QByteArray &body);

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString &path) const;
    // Waits until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 10000) const;

    // Points both web-service bases at this fake.
    void applyTo(QProcessEnvironment &env) const;
    void applyToThisProcess() const;

private:
    void writeScript();

    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_script;
    quint16 m_port = 0;
};
