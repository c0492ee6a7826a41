// The user-information request ("/v1/user/info"), owned by UserInfoManage.
// It keeps the record of the last successful reply. GUI thread; its own
// thread only emits StartSignal (NetRequestThread).
#ifndef CORRABEC_USERNETREQUEST_H
#define CORRABEC_USERNETREQUEST_H

#include "account/netrequestthread.h"
#include "account/userinfo.h"

#include <QUrl>

class QNetworkReply;

class UserNetRequest : public NetRequestThread
{
    Q_OBJECT

public:
    UserNetRequest();

    void SetParams(const QString &url, const QString &app_id, const QString &channel);
    void ResetUserInfo();
    UserInfo GetUserInfo() const { return userInfo; }

    void PostSample(const QString &key, const QString &data);

signals:
    void GetUserInfoResultSignal(bool result);

public slots:
    void GetRequest(const QUrl &url, const QString &app_id, const QString &channel, const QString &device_id,
                    const QString &authorization);
    void NetFinished(QNetworkReply *reply);

protected slots:
    void StartSlot() override;

private:
    QString url;
    QString channel;
    QString appId;
    UserInfo userInfo;
};

#endif
