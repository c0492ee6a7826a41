// The account's windows: the QR-code login dialog while its code loads, and
// the user-centre pop-up with a user's record.
#include "shots.h"

#include "account/membercenterdialog.h"
#include "account/userinfo.h"
#include "account/wechatlogindialog.h"

namespace {

QWidget *userCentre()
{
    auto *popup = new MemberCenterDialog;
    UserInfo info;
    info.id = QStringLiteral("9001");
    info.nickname = QStringLiteral("扫码用户");
    popup->ShowUserInfo(info);
    return popup;
}

} // namespace

CORRABEC_SHOT("account_wechatlogin_loading", [] { return new WechatLoginDialog; });
CORRABEC_SHOT("account_usercentre", [] { return userCentre(); });
