// The user-information manager (see userinfomanage.h).
#include "account/userinfomanage.h"

#include "account/netcommon.h"
#include "account/usernetrequest.h"
#include "account/webservice.h"
#include "store/settingsstore.h"

UserInfoManage *UserInfoManage::GetInstance()
{
    // A function-local static is built on the first call and destroyed at program exit.
    static UserInfoManage instance;
    return &instance;
}

UserInfoManage::UserInfoManage()
    : request(new UserNetRequest)
{
    // The address is built once here. The base is read only when the manager is built, so a later
    // change to the deployment file does not reach this request.
    request->SetParams(webServiceHttpBase() + QStringLiteral("/v1/user/info"), NetCommon::kAppId, installChannel());
    connect(request, &UserNetRequest::GetUserInfoResultSignal, this, &UserInfoManage::GetUserInfoResultSlot);
    // The request goes out from the constructor, so the first GetInstance call already fetches the
    // user information.
    request->start();
}

UserInfoManage::~UserInfoManage()
{
    if (request) {
        request->quit();
        // Deleting the request runs NetRequestThread's destructor, which waits for the thread of
        // the last start to end.
        delete request;
        request = nullptr;
    }
}

void UserInfoManage::Refresh()
{
    if (request)
        request->start();
}

UserInfo UserInfoManage::GetUserInfo() const
{
    return request ? request->GetUserInfo() : UserInfo();
}

void UserInfoManage::Reset()
{
    if (request)
        request->ResetUserInfo();
}

void UserInfoManage::GetUserInfoResultSlot(bool result)
{
    emit GetUserInfoResultSignal(result);
}
