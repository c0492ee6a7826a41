// The recording report (see commonnetrequest.h).
#include "account/commonnetrequest.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {

// Builds the authorized request and adds the recorder's version, so the GET and POST reports carry
// the same headers.
QNetworkRequest reportRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                              const QString &authorization)
{
    QNetworkRequest request = NetCommon::authorizedRequest(url, app_id, channel, device_id, authorization);
    NetCommon::addVersion(request);
    return request;
}

} // namespace

CommonNetRequest::CommonNetRequest() = default;

// Hands the URL, app id and channel to the inherited overload and keeps the duration for the POST
// body.
void CommonNetRequest::SetParams(const QString &url, const QString &app_id, const QString &channel,
                                 const QString &duration)
{
    SetParams(url, app_id, channel);
    this->duration = duration;
}

void CommonNetRequest::SetPostMode(bool post)
{
    postMode = post;
}

void CommonNetRequest::StartSlot()
{
    // Cleared at each start, so LastSucceeded reads false until this start's reply passes
    // NetFinished's test.
    m_succeeded = false;
    if (!postMode) {
        AuthorizedNetRequest::StartSlot();
        return;
    }
    // Read at each start, so a POST carries the token saved at that moment.
    const QString token = readIni(QStringLiteral("user/token"));
    PostRequest(NetCommon::requestUrl(url), appId, channel, deviceId(), token, duration);
}

void CommonNetRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                  const QString &device_id, const QString &authorization)
{
    NetCommon::sendAndWait(reportRequest(url, app_id, channel, device_id, authorization), this,
                           &CommonNetRequest::NetFinished);
}

void CommonNetRequest::PostRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                   const QString &device_id, const QString &authorization, const QString &duration)
{
    // An empty duration sends "{}". "90" sends {"duration":90}, and a non-numeric "abc" sends
    // {"duration":0}.
    QJsonObject body;
    if (!duration.isEmpty()) {
        bool ok = false;
        const int seconds = duration.toInt(&ok, 10);
        body.insert(QStringLiteral("duration"), ok ? seconds : 0);
    }
    NetCommon::sendAndWait(reportRequest(url, app_id, channel, device_id, authorization), this,
                           &CommonNetRequest::NetFinished, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void CommonNetRequest::NetFinished(QNetworkReply *reply)
{
    // The reply is released with deleteLater rather than deleted here, inside its own finished
    // handling.
    m_succeeded = NetCommon::replySucceeded(reply);
    reply->deleteLater();
}
