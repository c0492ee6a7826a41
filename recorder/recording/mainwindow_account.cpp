// MainWindow, account hooks: the configuration request, the login button and
// the user name, the user-centre pop-up, and what the window shows for a
// logged-in user. The login windows themselves live in account/. GUI thread.

#include "recording/mainwindow.h"

#include "account/helpurlrequest.h"
#include "account/membercenterdialog.h"
#include "account/merquonlogin.h"
#include "account/netcommon.h"
#include "account/userinfomanage.h"
#include "account/webservice.h"
#include "account/wechatlogindialog.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QEvent>

// Adopted by topLevels, so the destructor frees the request; its GetHelpUrlSignal and
// ConfigFinishedSignal drive the two slots below, and ConfigFinishedSlot is where the rest of the
// account state first gets bound.
void MainWindow::startConfigRequest()
{
    helpUrlRequest = topLevels.adopt(new HelpUrlRequest);
    helpUrlRequest->SetParams(webServiceHttpsBase() + QStringLiteral("/v1/config"), NetCommon::kAppId,
                              installChannel());
    connect(helpUrlRequest, &HelpUrlRequest::GetHelpUrlSignal, this, &MainWindow::GetHelpUrlSlot);
    connect(helpUrlRequest, &HelpUrlRequest::ConfigFinishedSignal, this, &MainWindow::ConfigFinishedSlot);
    helpUrlRequest->start();
}

// Detaches the shared manager only while it still points at this window, so a manager already
// bound to another window keeps that binding.
void MainWindow::endAccount()
{
    // The request and the pop-up go with the other parentless objects.
    if (userInfoManager && userInfoManager->GetMainWindow() == this)
        userInfoManager->SetMainWindow(nullptr);
}

bool MainWindow::isLoggedIn() const
{
    // Login state lives only in the button text: LoginSuccessSlot empties it and ExitLoginSlot
    // sets it. After the destructor nulls ui this returns false.
    return ui && ui->btn_login->text().isEmpty();
}

void MainWindow::GetHelpUrlSlot(const QString &url)
{
    helpUrl = url;
    // An empty reply keeps whatever help address was stored before.
    if (!url.isEmpty())
        writeIni(QStringLiteral("user"), QStringLiteral("help"), url);
}

void MainWindow::ConfigFinishedSlot()
{
    // The manager is bound only here, so until the configuration reply arrives userInfoManager is
    // null and GetUserInfoResultSlot returns early; UniqueConnection keeps one connection if this
    // slot runs again.
    userInfoManager = UserInfoManage::GetInstance();
    userInfoManager->SetMainWindow(this);
    connect(userInfoManager, &UserInfoManage::GetUserInfoResultSignal, this, &MainWindow::GetUserInfoResultSlot,
            Qt::UniqueConnection);
    deviceId();
    // A stored token counts as a login: the portrait shows at once and Refresh fetches the
    // nickname, which arrives in GetUserInfoResultSlot.
    if (!readIni(QStringLiteral("user/token")).isEmpty()) {
        LoginSuccessSlot();
        userInfoManager->Refresh();
    } else {
        ExitLoginSlot();
    }
}

void MainWindow::GetUserInfoResultSlot(bool result)
{
    // A failed fetch leaves the name label as it was.
    if (!result || !userInfoManager)
        return;
    const QString nickname = userInfoManager->GetUserInfo().nickname;
    ui->label_username->setText(nickname);
    writeIni(QStringLiteral("user"), QStringLiteral("username"), nickname);
    updateTimerButton();
}

void MainWindow::LoginSuccessSlot()
{
    ui->label_username->show();
    ui->label_username->repaint();
    ui->label_username->update();
    // The empty text is what isLoggedIn reads as logged in.
    ui->btn_login->setText(QString());
    ui->btn_login->setStyleSheet(
        QStringLiteral("#btn_login{border-image: url(:/Resources/table/table_head_portrait_small.png);}"));
    ui->btn_login->repaint();
    ui->btn_login->update();
}

void MainWindow::ExitLoginSlot()
{
    if (userInfoManager)
        userInfoManager->Reset();
    ui->label_username->hide();
    ui->btn_login->setText(QStringLiteral("登录"));
    ui->btn_login->setStyleSheet(
        QStringLiteral("#btn_login{background:transparent;font: 14px \"Microsoft YaHei UI\";color: #FFFFFF;}"
                       "#btn_login:hover{color:#389BFD;}#btn_login:pressed{color:#2C7CCA;}"));
    // With both tokens cleared, the next configuration reply takes the ExitLoginSlot branch.
    writeIni(QStringLiteral("user"), QStringLiteral("token"), QString());
    writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), QString());
    if (MerquonLogin *partner = MerquonLogin::Instance())
        partner->Logout();
}

void MainWindow::on_btn_login_clicked()
{
    // A logged-in user gets the user-centre pop-up by hovering (accountPointerEntered) rather than
    // by clicking.
    if (isLoggedIn())
        return;
    WechatLoginDialog dialog(this);
    connect(&dialog, &WechatLoginDialog::LoginSuccessSignal, this, &MainWindow::LoginSuccessSlot);
    connect(&dialog, &WechatLoginDialog::ShowOxtideSignal, this, &MainWindow::ShowOxtideSlot);
    centerWidget(&dialog, this, true);
    dialog.setFocus();
    dialog.raise();
    // Modal; the dialog is on the stack, so its connections end when exec returns.
    dialog.exec();
}

void MainWindow::ShowOxtideSlot()
{
    MerquonLogin *partner = MerquonLogin::Instance();
    if (!partner) {
        // Created on first use and kept as the shared instance; it is not adopted by topLevels.
        partner = new MerquonLogin(nullptr, QStringLiteral("1.0.0.0"));
        MerquonLogin::SetInstance(partner);
    }
    // Disconnecting first keeps exactly one connection to LoginSuccessSlot however many times this
    // runs.
    disconnect(partner, &MerquonLogin::LoginSuccessSignal, this, &MainWindow::LoginSuccessSlot);
    connect(partner, &MerquonLogin::LoginSuccessSignal, this, &MainWindow::LoginSuccessSlot);
    // The partner road has no user-information request of its own: without
    // this the window would show the name of whoever was shown before.
    connect(partner, &MerquonLogin::LoginSuccessSignal, UserInfoManage::GetInstance(), &UserInfoManage::Refresh,
            Qt::UniqueConnection);
    partner->Login();
}

void MainWindow::accountPointerEntered(QObject *watched)
{
    // Reacts only to the two watched account widgets, and only while logged in.
    if ((watched != ui->btn_login && watched != ui->label_username) || !isLoggedIn())
        return;
    // Built once, on the first hover, and adopted so the destructor frees it.
    if (!memberCenterDialog) {
        memberCenterDialog = topLevels.adopt(new MemberCenterDialog);
        connect(memberCenterDialog, &MemberCenterDialog::ExitLoginSignal, this, &MainWindow::ExitLoginSlot);
    }
    // Hovering again while it shows does not move or refresh it.
    if (memberCenterDialog->isVisible())
        return;
    qDebug() << "enter";
    memberCenterDialog->RefreshUserInfo();
    memberCenterDialog->move(ui->btn_login->mapToGlobal(QPoint(0, 0)) + QPoint(-80, 30));
    memberCenterDialog->setFocus();
    memberCenterDialog->raise();
    memberCenterDialog->show();
}
