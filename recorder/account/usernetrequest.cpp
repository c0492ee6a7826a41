// The user-information request (see usernetrequest.h).
#include "account/usernetrequest.h"

#include "account/netcommon.h"
#include "store/settingsstore.h"

#include <QNetworkReply>

UserNetRequest::UserNetRequest() = default;

void UserNetRequest::SetParams(const QString &url, const QString &app_id, const QString &channel)
{
    this->url = url;
    appId = app_id;
    this->channel = channel;
}

void UserNetRequest::ResetUserInfo()
{
    userInfo = UserInfo();
}

void UserNetRequest::StartSlot()
{
    GetRequest(NetCommon::requestUrl(url), appId, channel, deviceId(), readIni(QStringLiteral("user/token")));
}

void UserNetRequest::GetRequest(const QUrl &url, const QString &app_id, const QString &channel,
                                const QString &device_id, const QString &authorization)
{
    NetCommon::sendAndWait(NetCommon::authorizedRequest(url, app_id, channel, device_id, authorization), this,
                           SLOT(NetFinished(QNetworkReply *)));
}

void UserNetRequest::NetFinished(QNetworkReply *reply)
{
    const bool result = readUserInfoReply(reply, userInfo);
    reply->deleteLater();
    emit GetUserInfoResultSignal(result);
}

void UserNetRequest::PostSample(const QString &key, const QString &data)
{
    NetCommon::postSample(key, data, this, SLOT(NetFinished(QNetworkReply *)));
}
