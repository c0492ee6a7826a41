// The user-centre pop-up (see membercenterdialog.h).
#include "account/membercenterdialog.h"

#include "account/accounthost.h"
#include "account/userinfomanage.h"
#include "store/settingsstore.h"
#include "ui_membercenterdialog.h"
#include "windowkit/messageboxdialog.h"

#include <QEvent>

// Shows the user information already held at once, then asks for a fresh copy; its outcome comes
// back through GetUserInfoResultSignal to GetUserInfoResultSlot.
MemberCenterDialog::MemberCenterDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::MemberCenterDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // As a Qt::Popup it takes the input while it is open and closes on a click outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    UserInfoManage *manager = UserInfoManage::GetInstance();
    connect(manager, &UserInfoManage::GetUserInfoResultSignal, this, &MemberCenterDialog::GetUserInfoResultSlot);
    if (manager) {
        ShowUserInfo(manager->GetUserInfo());
        manager->Refresh();
    }
}

MemberCenterDialog::~MemberCenterDialog()
{
    delete ui;
}

QWidget *MemberCenterDialog::dragWidget()
{
    return ui->widget;
}

void MemberCenterDialog::ShowUserInfo(const UserInfo &info)
{
    ui->label_username->setText(info.nickname);
    ui->label_userID->setText(QStringLiteral("ID：") + info.id);
}

void MemberCenterDialog::RefreshUserInfo()
{
    if (UserInfoManage *manager = UserInfoManage::GetInstance())
        manager->Refresh();
}

void MemberCenterDialog::GetUserInfoResultSlot(bool result)
{
    if (result) {
        if (UserInfoManage *manager = UserInfoManage::GetInstance())
            ShowUserInfo(manager->GetUserInfo());
    } else {
        // A failed refresh empties both stored login tokens, the recorder's and the partner's, so
        // they are not sent again; the labels keep what they showed.
        writeIni(QStringLiteral("user"), QStringLiteral("token"), QString());
        writeIni(QStringLiteral("user"), QStringLiteral("oxtideToken"), QString());
    }
}

void MemberCenterDialog::on_btn_exitlogin_clicked()
{
    UserInfoManage *manager = UserInfoManage::GetInstance();
    if (!manager)
        return;
    AccountHost *window = manager->GetMainWindow();
    // The shadow window is shown before the modal box runs and hidden after it closes, whatever
    // the answer; only an accepted box emits ExitLoginSignal and hides the pop-up.
    MessageBoxDialog box;
    if (window)
        window->showShadowWindow();
    box.setText(QStringLiteral("确定退出登录吗？"), QString());
    box.setFocus();
    box.raise();
    const bool accepted = box.exec() == QDialog::Accepted;
    if (window)
        window->hideShadowWindow();
    if (accepted) {
        emit ExitLoginSignal();
        hide();
    }
}

bool MemberCenterDialog::event(QEvent *event)
{
    // The pointer leaving the pop-up hides it; the event still goes on to BaseDialog.
    if (event->type() == QEvent::Leave)
        hide();
    return BaseDialog::event(event);
}
