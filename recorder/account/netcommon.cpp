#include "account/netcommon.h"

#include "account/curlreply.h"
#include "account/webservice.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace NetCommon {

const char kAppId[] = "10002";
const char kVersion[] = "12.5.0.0";
const char kContentType[] = "application/json;charset=utf-8";

QByteArray headerBytes(const QString &text)
{
    QByteArray bytes = text.toLocal8Bit();
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
    // Never null: Qt drops a raw header whose value is null, and an empty
    // value (nobody logged in) is still sent.
    return bytes.isNull() ? QByteArray("") : bytes;
}

QUrl requestUrl(const QString &address)
{
    return QUrl(address, QUrl::TolerantMode);
}

QNetworkRequest jsonRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kContentType));
    // A service that accepts and never answers must not hold the recorder.
    request.setTransferTimeout(webServiceTransferTimeoutMs());
    // Qt inflates a compressed body it asked for itself before the cap can
    // count it (10 MB of gzip became a gigabyte at once): ask for the body as
    // it is, so the bytes counted are the bytes held.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

void addServiceHeaders(QNetworkRequest &request, const QString &appId, const QString &channel, const QString &deviceId)
{
    request.setRawHeader("app_id", headerBytes(appId));
    request.setRawHeader("channel", headerBytes(channel));
    request.setRawHeader("device_id", headerBytes(deviceId));
}

void addOxtideToken(QNetworkRequest &request, const QString &token)
{
    request.setRawHeader("oxtide_token", headerBytes(token));
}

void addAuthorization(QNetworkRequest &request, const QString &token)
{
    request.setRawHeader("Authorization", headerBytes(token));
}

void addVersion(QNetworkRequest &request)
{
    request.setRawHeader("version", kVersion);
}

QNetworkRequest authorizedRequest(const QUrl &url, const QString &appId, const QString &channel,
                                  const QString &deviceId, const QString &authorization)
{
    QNetworkRequest request = jsonRequest(url);
    addServiceHeaders(request, appId, channel, deviceId);
    addAuthorization(request, authorization);
    return request;
}

namespace {

// The requests that sendAndWait waits for on this thread, with their receivers.
struct Waiting
{
    QObject *receiver;
    QNetworkReply *reply; // identifies the entry
    QPointer<QNetworkReply> alive;
};
thread_local std::vector<Waiting> waiting;

} // namespace

bool sendAndWait(const QNetworkRequest &request, QObject *receiver, const ReplyHandler &finished,
                 const QByteArray &postBody, const QDeadlineTimer &deadline, qint64 maxReplyBytes)
{
    const QDeadlineTimer serviceDeadline(webServiceRequestDeadlineMs());
    CurlReply::Limits limits;
    limits.deadline = deadline < serviceDeadline ? deadline : serviceDeadline;
    if (limits.deadline.hasExpired())
        return true;
    limits.maxBodyBytes = maxReplyBytes;
    limits.maxHeaderBytes = kMaxHeaderBytes;
    limits.silenceMs = request.transferTimeout();
    auto *reply = new CurlReply(request, postBody, limits);
    const QPointer<QNetworkReply> pending(reply);
    QEventLoop loop;
    bool ended = false;
    bool receiverGone = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&]() {
        ended = true;
        if (!receiverGone)
            finished(reply);
        loop.quit();
    });
    // The owner may destroy the receiver from an event this loop handles. Its
    // handler must not run on a half-destroyed object, and the wait must not
    // outlive it: mark it gone, then abort (which ends the loop). In a nested
    // wait the reply may have been handled already.
    QObject::connect(receiver, &QObject::destroyed, &loop, [&]() {
        receiverGone = true;
        if (pending)
            pending->abort();
        loop.quit();
    });
    waiting.push_back({receiver, reply, pending});
    if (!ended)
        loop.exec();
    waiting.erase(std::find_if(waiting.begin(), waiting.end(), [&](const Waiting &w) { return w.reply == reply; }));
    delete pending.data();
    return !receiverGone;
}

void abortRequests(QObject *receiver)
{
    // Copied: each abort runs its handler, which may send or end others.
    QList<QPointer<QNetworkReply>> replies;
    for (const Waiting &w : waiting) {
        if (w.receiver == receiver)
            replies.append(w.alive);
    }
    for (const QPointer<QNetworkReply> &reply : qAsConst(replies)) {
        if (reply)
            reply->abort();
    }
}

bool boundedString(const QJsonValue &value, int maxBytes, QString &text)
{
    if (!value.isString())
        return false;
    const QString s = value.toString();
    // Three bytes at most per UTF-16 unit: most texts pass without encoding.
    if (s.size() > maxBytes || (s.size() * 3 > maxBytes && s.toUtf8().size() > maxBytes))
        return false;
    text = s;
    return true;
}

bool replyObject(QNetworkReply *reply, QJsonObject &object)
{
    if (!reply)
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.isNull() || doc.isEmpty())
        return false;
    object = doc.object();
    return !object.isEmpty();
}

bool codeIsZero(const QJsonObject &object)
{
    // Exactly 0: Qt's toInt(0) also gives 0 for 0.5, 1e300 or 2^32.
    const QJsonValue code = object.value(QStringLiteral("code"));
    return code.isDouble() && code.toDouble() == 0.0;
}

bool replySucceeded(QNetworkReply *reply)
{
    QJsonObject object;
    return replyObject(reply, object) && codeIsZero(object);
}

void postSample(const QString &key, const QString &data, QObject *receiver, const ReplyHandler &finished)
{
    QJsonObject body;
    body.insert(QStringLiteral("key"), key);
    body.insert(QStringLiteral("data"), data);
    QNetworkRequest request = jsonRequest(requestUrl(webServiceSamplePostUrl()));
    request.setRawHeader("token", headerBytes(webServiceSamplePostToken()));
    sendAndWait(request, receiver, finished, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace NetCommon
