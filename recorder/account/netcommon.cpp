#include "account/netcommon.h"

#include "account/webservice.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <climits>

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

bool sendAndWait(const QNetworkRequest &request, QObject *receiver, const ReplyHandler &finished,
                 const QByteArray &postBody, const QDeadlineTimer &deadline, qint64 maxReplyBytes)
{
    if (deadline.hasExpired())
        return true;
    QNetworkAccessManager manager;
    const QMetaObject::Connection handler =
        QObject::connect(&manager, &QNetworkAccessManager::finished, receiver, finished);
    QNetworkReply *reply = postBody.isEmpty() ? manager.get(request) : manager.post(request, postBody);
    // Room for a little more than the cap, so the check below sees it
    // passed, and no more: Qt's network thread then stops reading instead of
    // reading a body that never ends in one go (the manager's end would wait
    // 5 s for that thread, holding the GUI).
    reply->setReadBufferSize(2 * maxReplyBytes);
    // Connected after the manager's own connection, so the receiver has
    // handled the reply by the time the loop ends.
    QEventLoop loop;
    bool ended = false;
    bool receiverGone = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&]() {
        ended = true;
        loop.quit();
    });
    // The owner may destroy the receiver from an event this loop handles. Its
    // slot must not run on a half-destroyed object, and the wait must not
    // outlive it: cut the slot off, then abort (which ends the loop). In a
    // nested wait the reply may have been handled, and freed, already.
    const QPointer<QNetworkReply> pending(reply);
    QObject::connect(receiver, &QObject::destroyed, &loop, [&]() {
        receiverGone = true;
        QObject::disconnect(handler);
        if (pending)
            pending->abort();
        loop.quit();
    });
    // Refused as soon as the length announced or the bytes received pass the
    // cap, before the body can pile up in memory.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxReplyBytes]() {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > maxReplyBytes)
            reply->abort();
    });
    // Every piece that arrives is seen (downloadProgress comes at most every
    // 150 ms, by which time a fast service has sent hundreds of megabytes);
    // the body is read only at the end, so what is available is all received.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxReplyBytes]() {
        if (reply->bytesAvailable() > maxReplyBytes)
            reply->abort();
    });
    // The transfer time-out counts only silence; a deadline bounds the whole
    // exchange, whatever the service trickles.
    QTimer deadlineTimer;
    if (!deadline.isForever()) {
        deadlineTimer.setSingleShot(true);
        QObject::connect(&deadlineTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadlineTimer.start(int(qBound<qint64>(0, deadline.remainingTime(), INT_MAX)));
    }
    if (!ended)
        loop.exec();
    return !receiverGone;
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
