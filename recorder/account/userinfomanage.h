// The process-wide user-information manager: one UserNetRequest, the copy of
// its record, a refresh on demand, the reset at logout, the relay of every
// result, and the main window that the user-centre pop-up shades.
// GUI thread only.
#pragma once

#include "account/userinfo.h"

#include <QObject>

class AccountHost;
class UserNetRequest;

class UserInfoManage : public QObject
{
    Q_OBJECT

public:
    // Made on the first call, which sends the first request.
    static UserInfoManage *GetInstance();

    void Refresh();
    UserInfo GetUserInfo() const;
    void Reset();
    void SetMainWindow(AccountHost *window) { mainWindow = window; }
    AccountHost *GetMainWindow() const { return mainWindow; }

signals:
    void GetUserInfoResultSignal(bool result);

private slots:
    void GetUserInfoResultSlot(bool result);

private:
    UserInfoManage();
    ~UserInfoManage() override;

    UserNetRequest *request = nullptr;
    AccountHost *mainWindow = nullptr;
};
