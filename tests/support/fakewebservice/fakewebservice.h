#pragma once

#include <QByteArray>
#include <QJsonArray>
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
    double time = 0; // arrival, seconds since the epoch

    bool hasHeader(const QByteArray &name) const; // names without regard to case
    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    // The names without those every HTTP client adds (Host, Connection,
    // Accept-Encoding, Accept-Language, User-Agent, Content-Length).
    QList<QByteArray> ownHeaderNames() const;
};

// A connection the client closed before the service had sent all its reply
// (a hostile or byte-by-byte answer).
struct FakeClosedConnection
{
    QString path;
    double time = 0; // seconds since the epoch
    qint64 sent = 0; // bytes of the reply sent by then
};

// Runs fake_web_service.py on 127.0.0.1 for one test and reads its log.
class FakeWebService
{
public:
    FakeWebService();
    ~FakeWebService();

    bool start();
    // Starts it speaking https only, with a new certificate for 127.0.0.1
    // (made by openssl) that caFile() names for the client to trust.
    bool startTls();
    void stop();

    QString baseUrl() const; // "http://127.0.0.1:<port>" ("https://" after startTls)
    QString caFile() const;
    quint16 port() const { return m_port; }

    // Answer for one path (or "*"): {"status": n, "body": ..., "delay_ms": n, "hang": true}, or a
    // hostile one: {"hostile": "status_line" | "header_line" | "header_lines"}, "byte_delay_ms": n
    // (see fake_web_service.py).
    void setRoute(const QString &path, const QJsonObject &answer);
    void setReply(const QString &path, int status, const QByteArray &body);
    // A file's bytes (read at each request) in pieces of chunkSize with
    // chunkDelayMs between them; cutAfter >= 0 announces the whole length
    // but sends only that many bytes.
    void setFileReply(const QString &path, const QString &file, int chunkSize = 65536, int chunkDelayMs = 0,
                      qint64 cutAfter = -1);
    // Raw bytes (a picture, say) with their content type.
    void setBinaryReply(const QString &path, int status, const QByteArray &body, const QByteArray &contentType);
    // Answers given one per request, the last one repeated.
    void setSequence(const QString &path, const QJsonArray &answers);

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString &path) const;
    QList<FakeClosedConnection> closedConnections(const QString &path) const;
    // Waits until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 10000) const;

    // Points both web-service bases at this fake.
    void applyTo(QProcessEnvironment &env) const;
    void applyToThisProcess() const;

private:
    void writeScript();
    QList<QJsonObject> logLines() const; // the log, one object a line
    bool launch(const QStringList &extraArgs);

    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_script;
    quint16 m_port = 0;
    bool m_tls = false;
};
