#include "account/commonnetrequest.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {

QNetworkRequest reportRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                              const QString &authorization)
{
    QNetworkRequest request = NetCommon::jsonRequest(url);
    NetCommon::addServiceHeaders(request, app_id, channel, device_id);
    NetCommon::addAuthorization(request, authorization);
    NetCommon::addVersion(request);
    return request;
}

} // namespace

CommonNetRequest::CommonNetRequest() = default;

void CommonNetRequest::SetParams(const QString &url, const QString &app_id, const QString &channel,
                                 const QString &duration)
{
    this->url = url;
    appId = app_id;
    this->channel = channel;
    this->duration = duration;
}

void CommonNetRequest::SetPostMode(bool post)
{
    postMode = post;
}

void CommonNetRequest::StartSlot()
{
    const QString token = readIni(QStringLiteral("user/token"));
    const QString device = deviceId();
    const QUrl address = NetCommon::requestUrl(url);
    m_succeeded = false;
    if (postMode)
        PostRequest(address, appId, channel, device, token, duration);
    else
        GetRequest(address, appId, channel, device, token);
}

void CommonNetRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                  const QString &device_id, const QString &authorization)
{
    NetCommon::sendAndWait(reportRequest(url, app_id, channel, device_id, authorization), this,
                           SLOT(NetFinished(QNetworkReply *)));
}

void CommonNetRequest::PostRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                   const QString &device_id, const QString &authorization, const QString &duration)
{
    QJsonObject body;
    if (!duration.isEmpty()) {
        bool ok = false;
        const int seconds = duration.toInt(&ok, 10);
        body.insert(QStringLiteral("duration"), ok ? seconds : 0);
    }
    NetCommon::sendAndWait(reportRequest(url, app_id, channel, device_id, authorization), this,
                           SLOT(NetFinished(QNetworkReply *)), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void CommonNetRequest::NetFinished(QNetworkReply *reply)
{
    m_succeeded = NetCommon::replySucceeded(reply);
    reply->deleteLater();
}

void CommonNetRequest::PostSample(const QString &key, const QString &data)
{
    NetCommon::postSample(key, data, this, SLOT(NetFinished(QNetworkReply *)));
}
