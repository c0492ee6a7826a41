// The user-information request (see usernetrequest.h).
#include "account/usernetrequest.h"

#include <QNetworkReply>

UserNetRequest::UserNetRequest() = default;

void UserNetRequest::ResetUserInfo()
{
    userInfo = UserInfo();
}

void UserNetRequest::NetFinished(QNetworkReply *reply)
{
    // The reply is read straight into the kept record; a failed read leaves the previous record,
    // which GetUserInfo still returns after a false signal.
    const bool result = readUserInfoReply(reply, userInfo);
    reply->deleteLater();
    emit GetUserInfoResultSignal(result);
}
