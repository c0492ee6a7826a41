// The QR-code login worker (see qhttpnetrequest.h).
#include "account/qhttpnetrequest.h"

#include "account/netcommon.h"
#include "account/webservice.h"
#include "store/settingsstore.h"
#include "store/utils.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

QHttpNetRequest::QHttpNetRequest()
    : imagePath(appTempDir() + newUuidHex())
    , pollTimer(new QTimer(this))
{
    connect(pollTimer, &QTimer::timeout, this, &QHttpNetRequest::CheckLoginStateSlot);
}

QHttpNetRequest::~QHttpNetRequest()
{
    pollTimer->stop();
}

void QHttpNetRequest::Stop()
{
    pollTimer->stop();
    NetCommon::abortRequests(this);
}

void QHttpNetRequest::StartSlot()
{
    GetRequest(NetCommon::requestUrl(url), appId, channel, deviceId());
}

void QHttpNetRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                 const QString &device_id)
{
    QNetworkRequest request = NetCommon::jsonRequest(url);
    NetCommon::addServiceHeaders(request, app_id, channel, device_id);
    NetCommon::sendAndWait(request, this, &QHttpNetRequest::NetFinished);
}

void QHttpNetRequest::NetFinished(QNetworkReply *reply)
{
    qDebug() << "NetFinished";
    qDebug() << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The picture's reply reports the start; the worker may be gone once
    // that reply has come (its owner went during the wait).
    bool pictureAsked = false;
    QJsonObject object;
    if (NetCommon::replyObject(reply, object)) {
        qDebug() << QJsonDocument(object).toJson(QJsonDocument::Compact);
        const QJsonValue scene = object.value(QStringLiteral("scene_id"));
        if (scene.isDouble())
            sceneId = qint64(scene.toDouble());
        const QJsonValue picture = object.value(QStringLiteral("url"));
        qDebug() << picture.toString();
        if (picture.isString()) {
            // Only a picture from the web: no local files, no other schemes.
            const QUrl address = NetCommon::requestUrl(picture.toString());
            const QString scheme = address.scheme().toLower();
            if (address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                pictureAsked = true;
                GetImageRequest(address);
            }
        }
    }
    reply->deleteLater();
    // No picture comes: the start ends as a failed picture does, so the
    // dialog can say so rather than wait for ever.
    if (!pictureAsked)
        emit DownloadResultSignal(false, imagePath);
}

void QHttpNetRequest::GetImageRequest(const QUrl &url)
{
    NetCommon::sendAndWait(NetCommon::jsonRequest(url), this, &QHttpNetRequest::DownLoadFinished, QByteArray(),
                           QDeadlineTimer(QDeadlineTimer::Forever), NetCommon::kMaxPictureReplyBytes);
}

void QHttpNetRequest::DownLoadFinished(QNetworkReply *reply)
{
    qDebug() << "get netmessage";
    bool result = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        qDebug() << imagePath;
        // Truncated: a shorter picture must not keep the tail of the last one.
        QFile file(imagePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QByteArray body = reply->readAll();
            result = file.write(body) == body.size() && file.flush();
            file.close();
        } else {
            qDebug() << "open failed";
        }
        qDebug() << "wirte file";
    }
    reply->deleteLater();
    qDebug() << "sent signal";
    emit DownloadResultSignal(result, imagePath);
    if (result) {
        pollTimer->stop();
        pollTimer->start(1000);
        lastPollAnswer.start();
    }
}

void QHttpNetRequest::CheckLoginStateSlot()
{
    // A slow reply must not let the next ticks stack polls inside its wait.
    if (sceneId <= 10 || pollWaiting)
        return;
    GetLoginStateRequest(NetCommon::requestUrl(webServiceHttpBase() + QStringLiteral("/v1/user/checkScene?scene_id=")
                                               + QString::number(sceneId)));
}

void QHttpNetRequest::GetLoginStateRequest(const QUrl &url)
{
    pollWaiting = true;
    if (NetCommon::sendAndWait(NetCommon::jsonRequest(url), this, &QHttpNetRequest::CheckLoginStateFinished))
        pollWaiting = false;
}

void QHttpNetRequest::CheckLoginStateFinished(QNetworkReply *reply)
{
    QJsonObject object;
    if (NetCommon::replyObject(reply, object)) {
        lastPollAnswer.start();
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (NetCommon::codeIsZero(object) && NetCommon::boundedString(data, NetCommon::kMaxTokenBytes, loginToken)) {
            pollTimer->stop();
            emit LoginSuccessSignal(loginToken);
        }
    } else if (pollTimer->isActive() && lastPollAnswer.hasExpired(kPollFailureWindowMs)) {
        // A service that went (or hangs) would leave a code on screen that
        // can never log anyone in.
        pollTimer->stop();
        emit PollFailedSignal();
    }
    reply->deleteLater();
}
