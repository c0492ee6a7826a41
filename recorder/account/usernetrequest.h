// The user-information request ("/v1/user/info"), owned by UserInfoManage.
// It keeps the record of the last successful reply. GUI thread; its own
// thread only emits StartSignal (NetRequestThread).
#pragma once

#include "account/netrequestthread.h"
#include "account/userinfo.h"

class QNetworkReply;

class UserNetRequest : public AuthorizedNetRequest
{
    Q_OBJECT

public:
    UserNetRequest();

    void ResetUserInfo();
    UserInfo GetUserInfo() const { return userInfo; }

signals:
    void GetUserInfoResultSignal(bool result);

public slots:
    void NetFinished(QNetworkReply *reply) override;

private:
    UserInfo userInfo;
};
