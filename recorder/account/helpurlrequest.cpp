// The configuration request (see helpurlrequest.h).
#include "account/helpurlrequest.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

#include <QJsonObject>
#include <QNetworkReply>

HelpUrlRequest::HelpUrlRequest() = default;

void HelpUrlRequest::SetParams(const QString &url, const QString &app_id, const QString &channel)
{
    this->url = url;
    appId = app_id;
    this->channel = channel;
}

void HelpUrlRequest::StartSlot()
{
    GetRequest(NetCommon::requestUrl(url), appId, channel, deviceId(), readIni(QStringLiteral("user/token")));
}

void HelpUrlRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                const QString &device_id, const QString &authorization)
{
    NetCommon::sendAndWait(NetCommon::authorizedRequest(url, app_id, channel, device_id, authorization), this,
                           SLOT(NetFinished(QNetworkReply *)));
}

void HelpUrlRequest::NetFinished(QNetworkReply *reply)
{
    QString help;
    QJsonObject object;
    if (NetCommon::replyObject(reply, object)) {
        // An address too long to be one is not taken (nor stored).
        NetCommon::boundedString(object.value(QStringLiteral("qqUrl")), NetCommon::kMaxStoredTextBytes, help);
    }
    reply->deleteLater();
    emit GetHelpUrlSignal(help);
    emit ConfigFinishedSignal();
}

void HelpUrlRequest::PostSample(const QString &key, const QString &data)
{
    NetCommon::postSample(key, data, this, SLOT(NetFinished(QNetworkReply *)));
}
