/*
 * Runs the Python fake web service as a child process on a loopback port, steers it through a JSON
 * script file and reads back what it logged. Routes go into m_script, and every change rewrites
 * the script file whole, so routes can be set before or after start. launch() writes the script,
 * starts python3 with port 0, and polls a port file until the service reports the port it bound.
 * Requests and closed connections are parsed afresh from the JSON-lines log on every call, so each
 * query sees everything logged so far.
 */
#include "fakewebservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // Names match without regard to case, and any one match is enough.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Gives the first match in the order sent, so later values of a repeated header are not returned.
// An absent header gives an empty array, just like an empty value, so use hasHeader to tell them
// apart.
QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QList<QByteArray> FakeRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names.append(h.first);
    return names;
}

QList<QByteArray> FakeRequest::ownHeaderNames() const
{
    // Names are lower-cased before the lookup, so "Host" and "HOST" are both dropped; the list
    // must stay lower-case.
    static const QList<QByteArray> transport = {"host",       "connection",    "accept-encoding", "accept-language",
                                                "user-agent", "content-length"};
    QList<QByteArray> names;
    for (const QByteArray &name : headerNames()) {
        if (!transport.contains(name.toLower()))
            names.append(name);
    }
    return names;
}

FakeWebService::FakeWebService() = default;

FakeWebService::~FakeWebService()
{
    stop();
}

bool FakeWebService::start()
{
    return launch({});
}

bool FakeWebService::startTls()
{
    // The key and certificate live in the temporary directory and go when it does.
    const QString key = m_dir.filePath("tls-key.pem");
    const QStringList args = {"req",
                              "-x509",
                              "-newkey",
                              "rsa:2048",
                              "-nodes",
                              "-days",
                              "2",
                              "-subj",
                              "/CN=127.0.0.1",
                              "-addext",
                              "subjectAltName=IP:127.0.0.1",
                              "-keyout",
                              key,
                              "-out",
                              caFile()};
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.start("openssl", args);
    // An openssl run that fails or passes the 30 s bound returns false before launch; m_tls is set
    // only after success, so baseUrl() stays "http" on failure.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    m_tls = true;
    return launch({"--tls-cert", caFile(), "--tls-key", key});
}

QString FakeWebService::caFile() const
{
    return m_dir.filePath("tls-cert.pem");
}

bool FakeWebService::launch(const QStringList &extraArgs)
{
    // Written before the start so the service finds the current routes, possibly none, at its
    // first read.
    writeScript();
    const QString portFile = m_dir.filePath("port");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice of a free port to the system; the service reports the port it got
    // through portFile, which is polled below.
    m_process.start("python3",
                    QStringList{FAKE_WEB_SERVICE_SCRIPT, "--port", "0", "--port-file", portFile, "--log",
                                m_dir.filePath("requests.jsonl"), "--script", m_dir.filePath("script.json")}
                        + extraArgs);
    if (!m_process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Python's start-up on a loaded machine, with many tests starting their
    // own service at once, has taken over 15 s; the bound only ends a hang.
    while (timer.elapsed() < 60000) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            // A port file that exists but is still empty gives 0, and the loop reads it again 20
            // ms later.
            m_port = quint16(file.readAll().trimmed().toUInt());
            if (m_port)
                return true;
        }
        // A service that already exited returns false at once instead of waiting out the 60 s
        // bound.
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

void FakeWebService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate() comes first so the service can end on its own; kill() follows after 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString FakeWebService::baseUrl() const
{
    // Before a successful start m_port is 0, so the URL ends in ":0".
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_port);
}

void FakeWebService::setRoute(const QString &path, const QJsonObject &answer)
{
    // Replaces any earlier answer for the same path; because the whole file is rewritten, the
    // change holds from the service's next read of it.
    m_script.insert(path, answer);
    writeScript();
}

void FakeWebService::setReply(const QString &path, int status, const QByteArray &body)
{
    // The body travels as JSON text, so bytes that are not valid UTF-8 do not survive;
    // setBinaryReply carries raw bytes through base64.
    setRoute(path, QJsonObject{{"status", status}, {"body", QString::fromUtf8(body)}});
}

void FakeWebService::setBinaryReply(const QString &path, int status, const QByteArray &body,
                                    const QByteArray &contentType)
{
    setRoute(path,
             QJsonObject{{"status", status},
                         {"body_base64", QString::fromLatin1(body.toBase64())},
                         {"content_type", QString::fromLatin1(contentType)}});
}

void FakeWebService::setFileReply(const QString &path, const QString &file, int chunkSize, int chunkDelayMs,
                                  qint64 cutAfter)
{
    QJsonObject answer{
        {"status", 200}, {"body_file", file}, {"chunk_size", chunkSize}, {"chunk_delay_ms", chunkDelayMs}};
    // Stored as a double because JSON numbers are doubles; a negative cutAfter leaves the key out,
    // and the whole file is sent.
    if (cutAfter >= 0)
        answer.insert("cut_after", double(cutAfter));
    setRoute(path, answer);
}

void FakeWebService::setSequence(const QString &path, const QJsonArray &answers)
{
    setRoute(path, QJsonObject{{"sequence", answers}});
}

void FakeWebService::writeScript()
{
    // Written whole and renamed over the old one, so the service never reads
    // half a script nor finds none between two versions.
    QSaveFile file(m_dir.filePath("script.json"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_script).toJson());
        file.commit();
    }
}

QList<QJsonObject> FakeWebService::logLines() const
{
    QList<QJsonObject> lines;
    QFile file(m_dir.filePath("requests.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The trailing newline leaves an empty last piece, and a line still being written does not
    // parse; both give an empty object and are skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            lines.append(o);
    }
    return lines;
}

QList<FakeRequest> FakeWebService::requests() const
{
    QList<FakeRequest> list;
    for (const QJsonObject &o : logLines()) {
        // Lines with an "event" key record connection events, not requests.
        if (o.contains("event"))
            continue;
        FakeRequest r;
        r.method = o.value("method").toString();
        r.path = o.value("path").toString();
        r.query = o.value("query").toString();
        r.body = o.value("body").toString().toUtf8();
        r.time = o.value("time").toDouble();
        for (const QJsonValue &h : o.value("headers").toArray()) {
            const QJsonArray pair = h.toArray();
            // Each header is a two-element [name, value] array, turned into Latin-1 bytes.
            r.headers.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toLatin1()});
        }
        list.append(r);
    }
    return list;
}

QList<FakeClosedConnection> FakeWebService::closedConnections(const QString &path) const
{
    QList<FakeClosedConnection> list;
    for (const QJsonObject &o : logLines()) {
        if (o.value("event") == "client_closed" && o.value("path") == path)
            list.append({path, o.value("time").toDouble(), qint64(o.value("sent").toDouble())});
    }
    return list;
}

QList<FakeRequest> FakeWebService::requests(const QString &path) const
{
    QList<FakeRequest> list;
    // Filters the full parse, so each call reads the whole log again.
    for (const FakeRequest &r : requests()) {
        if (r.path == path)
            list.append(r);
    }
    return list;
}

bool FakeWebService::waitForRequests(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // Counts requests to every path and re-parses the whole log on each 20 ms poll.
    while (requests().size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void FakeWebService::applyTo(QProcessEnvironment &env) const
{
    // Both bases get the same URL, so after startTls() "http" traffic goes to the https service as
    // well.
    env.insert("CORRABEC_HTTP_BASE", baseUrl());
    env.insert("CORRABEC_HTTPS_BASE", baseUrl());
}

void FakeWebService::applyToThisProcess() const
{
    qputenv("CORRABEC_HTTP_BASE", baseUrl().toUtf8());
    qputenv("CORRABEC_HTTPS_BASE", baseUrl().toUtf8());
}
