// The account's windows: the QR-code login dialog while its code loads and
// once it failed to come, and the user-centre pop-up with a user's record.
#include "shots.h"

#include "account/membercenterdialog.h"
#include "account/userinfo.h"
#include "account/wechatlogindialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace {

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The dialog while its code loads. Its request would run whole inside the
// renderer's wait (a local event loop) and end loaded or failed before the
// picture is taken, so its start, queued by the worker's own thread before
// that thread ends, is dropped: the request is never sent.
QWidget *loadingLogin()
{
    const int before = threadCount();
    auto *dialog = new WechatLoginDialog;
    QElapsedTimer waited;
    waited.start();
    while (threadCount() > before && waited.elapsed() < 10000)
        QThread::msleep(5);
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    return dialog;
}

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

CORRABEC_SHOT("account_wechatlogin_loading", [] { return loadingLogin(); });
// The tests' default address refuses the connection.
CORRABEC_SHOT("account_wechatlogin_failed", [] { return new WechatLoginDialog; });
CORRABEC_SHOT("account_usercentre", [] { return userCentre(); });
